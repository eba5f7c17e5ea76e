#include "shell/Processor.h"
#include "shell/StateTextGuards.h"
#include "state/StateFormat.h"

#include <cmath>

namespace vorn
{
namespace
{
    // Which circuit a saved project runs. States written before the 245F phase network existed
    // carry no revision and must keep sounding as they did.
    const juce::Identifier circuitRevisionId (state::circuitRevisionProperty);
    const juce::Identifier parameterIdId (state::parameterIdProperty);
    const juce::Identifier parameterValueId (state::parameterValueProperty);
} // namespace

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    auto tree = parameters.copyState();
    tree.setProperty (circuitRevisionId, revisionOf (requestedCircuit()), nullptr);

    if (auto xml = tree.createXml())
        copyXmlToBinary (*xml, destData);
}

void Processor::setStateInformation (const void* data, int sizeInBytes)
{
    if (! storedTextIsReadable (data, sizeInBytes))
        return;

    const auto xml = getXmlFromBinary (data, sizeInBytes);

    // The tag is compared without regard to letter case.
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()) || ! treeIsWithinBounds (*xml))
        return;

    auto tree = treeWithoutWhatNoStateHolds (*xml);

    const int revision = tree.getProperty (circuitRevisionId, state::revisionOfAStateWithoutOne);

    // A damaged number must not reach the audio: a value that reads as not-a-number, or whose
    // exponent runs beyond any number's, counts as missing, which gives the parameter its default.
    // (Infinite values are limited to the range.) JUCE hands a parameter the value of any child
    // that carries its id, whatever the child's tag, so every child is looked at.
    for (auto child : tree)
    {
        if (! child.hasProperty (parameterValueId))
            continue;

        const auto& value = child.getProperty (parameterValueId);
        if ((value.isString() && hasRunawayExponent (value.toString())) || std::isnan ((double) value))
            child.removeProperty (parameterValueId, nullptr);
    }

    // What JUCE's parameter state will do with the tree, done to the tree first, so that it is the
    // tree the next save writes. Each parameter takes the value of the last child that carries
    // its id, whatever the child's tag, or its default when that child has none: the default is
    // written into the child, as a save would write it. A state that lists fewer parameters (one
    // saved before a parameter existed) leaves the others where they are: their present values go
    // into the tree, where JUCE would reset them to their defaults and a save right after the
    // load would lose them.
    for (auto* parameter : getParameters())
    {
        auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        if (withId == nullptr)
            continue;

        juce::ValueTree last;
        for (auto child : tree)
            if (child.getProperty (parameterIdId).toString() == withId->paramID)
                last = child;

        if (! last.isValid())
        {
            juce::ValueTree child (state::parameterTag);
            child.setProperty (parameterIdId, withId->paramID, nullptr);
            child.setProperty (parameterValueId, withId->convertFrom0to1 (withId->getValue()), nullptr);
            tree.appendChild (child, nullptr);
        }
        else if (! last.hasProperty (parameterValueId))
        {
            last.setProperty (parameterValueId, withId->convertFrom0to1 (withId->getDefaultValue()), nullptr);
        }
    }

    // What is accepted must save so that it loads again: the tree, written as a save writes it,
    // must pass the same guards, with room for what the save adds to the text. A value whose
    // characters a save escapes (a quote, an ampersand, a line break) may grow past the size a
    // state may have, the parameters the state does not name add an element each, and the
    // circuit's revision an attribute where the state has none.
    const auto circuit = circuitOfRevision (revision);
    const auto written = tree.createXml();
    if (written == nullptr)
        return;
    written->setAttribute (circuitRevisionId, revisionOf (circuit));
    if (! treeIsWithinBounds (*written))
        return;
    juce::MemoryBlock asSaved;
    copyXmlToBinary (*written, asSaved);
    if (! storedTextIsReadable (asSaved.getData(), (int) asSaved.getSize(), maxStoredTextBytes - roomForWhatASaveWrites))
        return;

    useLegacyCircuit.exchange (circuit == Circuit::legacyNetwork);
    parameters.replaceState (tree);
}

} // namespace vorn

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
    if (xml == nullptr || ! xml->getTagName().equalsIgnoreCase (parameters.state.getType().toString()))
        return;

    removeWhatNoStateHolds (*xml);
    auto tree = juce::ValueTree::fromXml (*xml);

    const int revision = tree.getProperty (circuitRevisionId, state::revisionOfAStateWithoutOne);
    useLegacyCircuit.exchange (circuitOfRevision (revision) == Circuit::legacyNetwork);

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

    // A state that lists fewer parameters (one saved before a parameter existed) leaves the
    // others where they are. Their present values go into the tree explicitly: JUCE would
    // otherwise reset them to their defaults, and a save right after the load would lose them.
    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (! tree.getChildWithProperty (parameterIdId, withId->paramID).isValid())
            {
                juce::ValueTree child (state::parameterTag);
                child.setProperty (parameterIdId, withId->paramID, nullptr);
                child.setProperty (parameterValueId, withId->convertFrom0to1 (withId->getValue()), nullptr);
                tree.appendChild (child, nullptr);
            }
        }
    }

    parameters.replaceState (tree);
}

} // namespace vorn

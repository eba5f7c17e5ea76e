#include "shell/Processor.h"
#include "shell/StateTextGuards.h"

#include <cmath>

namespace vorn
{
namespace
{
    // Which circuit a saved project runs. States written before the 245F phase network existed
    // carry no revision and must keep sounding as they did: they load as revision 1.
    const juce::Identifier circuitRevisionId ("circuitRevision");
    constexpr int legacyCircuitRevision = 1;
    constexpr int phaseNetworkRevision = 2;
} // namespace

void Processor::getStateInformation (juce::MemoryBlock& destData)
{
    auto state = parameters.copyState();
    state.setProperty (circuitRevisionId,
                       useLegacyCircuit.load() ? legacyCircuitRevision : phaseNetworkRevision,
                       nullptr);

    if (auto xml = state.createXml())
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

    const int revision = tree.getProperty (circuitRevisionId, legacyCircuitRevision);
    useLegacyCircuit.exchange (revision == legacyCircuitRevision);

    // A damaged number must not reach the audio: a value that reads as not-a-number, or whose
    // exponent runs beyond any number's, counts as missing, which gives the parameter its default.
    // (Infinite values are limited to the range.) JUCE hands a parameter the value of any child
    // that carries its id, whatever the child's tag, so every child is looked at.
    for (auto child : tree)
    {
        if (! child.hasProperty ("value"))
            continue;

        const auto& value = child.getProperty ("value");
        if ((value.isString() && hasRunawayExponent (value.toString())) || std::isnan ((double) value))
            child.removeProperty ("value", nullptr);
    }

    // A state that lists fewer parameters (one saved before a parameter existed) leaves the
    // others where they are. Their present values go into the tree explicitly: JUCE would
    // otherwise reset them to their defaults, and a save right after the load would lose them.
    for (auto* parameter : getParameters())
    {
        if (auto* withId = dynamic_cast<juce::RangedAudioParameter*> (parameter))
        {
            if (! tree.getChildWithProperty ("id", withId->paramID).isValid())
            {
                juce::ValueTree child ("PARAM");
                child.setProperty ("id", withId->paramID, nullptr);
                child.setProperty ("value", withId->convertFrom0to1 (withId->getValue()), nullptr);
                tree.appendChild (child, nullptr);
            }
        }
    }

    parameters.replaceState (tree);
}

} // namespace vorn

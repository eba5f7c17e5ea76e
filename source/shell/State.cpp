#include "shell/Processor.h"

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
    const auto xml = getXmlFromBinary (data, sizeInBytes);

    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    auto tree = juce::ValueTree::fromXml (*xml);
    const int revision = tree.getProperty (circuitRevisionId, legacyCircuitRevision);
    useLegacyCircuit.exchange (revision == legacyCircuitRevision);

    // A damaged number must not reach the audio: a value that reads as not-a-number counts as
    // missing, which gives the parameter its default. (Infinite values are limited to the range.)
    for (auto child : tree)
        if (child.hasType ("PARAM") && child.hasProperty ("value") && std::isnan ((double) child.getProperty ("value")))
            child.removeProperty ("value", nullptr);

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

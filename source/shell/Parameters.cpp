/*
 * Turns each parameter table row into a host parameter, a bool for switches and a float otherwise,
 * while the processor constructs its value tree.
 */
#include "shell/Processor.h"

namespace vorn
{

juce::AudioProcessorValueTreeState::ParameterLayout Processor::createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;

    for (const auto& info : parameterTable)
    {
        const juce::ParameterID id { info.id, info.idVersion };

        if (info.isSwitch)
        {
            // Defaults are stored as floats: 1.0 becomes true, 0.0 false.
            layout.add (std::make_unique<juce::AudioParameterBool> (id, info.name, info.defaultValue > 0.5f));
            continue;
        }

        auto attributes = juce::AudioParameterFloatAttributes().withLabel (info.unit);
        // JUCE also passes a maximum text length, ignored here; a null converter leaves JUCE's own
        // formatting.
        if (info.valueToText != nullptr)
            attributes = attributes.withStringFromValueFunction ([toText = info.valueToText] (float value, int) { return toText (value); });
        if (info.textToValue != nullptr)
            attributes = attributes.withValueFromStringFunction (info.textToValue);

        layout.add (std::make_unique<juce::AudioParameterFloat> (id, info.name, info.normalisableRange(), info.defaultValue, attributes));
    }

    return layout;
}

} // namespace vorn

#include "shell/ParameterRanges.h"
#include "shell/Processor.h"

#include <cmath>

namespace vorn
{
namespace
{
    using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

    constexpr double twoPi = 6.283185307179586;

    /** The circuit knobs are abstract 0..10 positions. Low and High Dimension stand for an RC
        stage's resistance, 27200 ohms at 0 down to 2200 ohms at 10, and read as that stage's
        corner frequency; Separation reads as a percentage; Gain as the bare position. */
    const ParameterRange& rangeOf (const char* id)
    {
        const auto* range = findParameterRange (id);
        jassert (range != nullptr);
        return *range;
    }

    void addCircuitKnob (Layout& layout, const juce::String& id, const juce::String& name, float defaultValue)
    {
        const bool isFrequency = id == "low" || id == "high";
        const bool isPercent = id == "separation";
        const double capacitance = id == "low" ? 4.7e-8 : 4.7e-9;
        const double frequencyScale = 1.0 / (twoPi * capacitance);

        const juce::String label = isFrequency ? "Hz" : (isPercent ? "%" : "");

        auto valueToText = [isFrequency, isPercent, frequencyScale] (float value, int /*maximumLength*/)
        {
            if (isFrequency)
                return juce::String (frequencyScale / (27200.0 - 2500.0 * (double) value), 1);

            if (isPercent)
                return juce::String (value * 10.0f, 1);

            return juce::String (value, 2);
        };

        auto textToValue = [isFrequency, isPercent, frequencyScale] (const juce::String& text)
        {
            // Accept a decimal comma as well as a full stop.
            const double x = text.replaceCharacter (',', '.').getDoubleValue();

            if (isFrequency)
            {
                const double knob = (27200.0 - frequencyScale / std::max (x, 1.0)) / 2500.0;
                return (float) juce::jlimit (0.0, 10.0, knob);
            }

            if (isPercent)
                return (float) (x / 10.0);

            return (float) x;
        };

        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, 2 }, name, rangeOf (id.toRawUTF8()).normalisableRange(), defaultValue,
            juce::AudioParameterFloatAttributes()
                .withLabel (label)
                .withStringFromValueFunction (std::move (valueToText))
                .withValueFromStringFunction (std::move (textToValue))));
    }
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout Processor::createParameterLayout()
{
    Layout layout;

    const auto widthAttributes = juce::AudioParameterFloatAttributes()
                                     .withLabel ("%")
                                     .withStringFromValueFunction ([] (float value, int) { return juce::String (value, 1); });

    const auto rangeAttributes = juce::AudioParameterFloatAttributes()
                                     .withLabel ("Hz")
                                     .withStringFromValueFunction ([] (float value, int) { return juce::String (value, 0); });

    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "width", 1 }, "Width", rangeOf ("width").normalisableRange(), 100.0f, widthAttributes));

    // Skewed so that 630 Hz, the legacy circuit's factory range, is at the middle of the travel.
    layout.add (std::make_unique<juce::AudioParameterFloat> (
        juce::ParameterID { "range", 1 }, "Range", rangeOf ("range").normalisableRange(), 630.0f, rangeAttributes));

    addCircuitKnob (layout, "gain", "Gain", unityGainKnobPosition);
    addCircuitKnob (layout, "separation", "Separation", 8.0f);
    addCircuitKnob (layout, "low", "Low Dimension", 3.0f);
    addCircuitKnob (layout, "high", "High Dimension", 7.5f);

    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "mono", 2 }, "Mono", false));
    layout.add (std::make_unique<juce::AudioParameterBool> (juce::ParameterID { "headroom", 3 }, "Analog Headroom", true));

    return layout;
}

} // namespace vorn

#pragma once

#include "circuits/Circuit245F.h"
#include "dsp/ExactComparison.h"
#include "state/Circuit.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cmath>
#include <optional>

namespace vorn
{

/** The eight parameters, in host order: each one's place in the table below and in every list
    made from it. */
enum class Parameter
{
    width,
    range,
    gain,
    separation,
    low,
    high,
    mono,
    headroom
};

inline constexpr int numParameters = 8;

constexpr int indexOf (Parameter parameter) noexcept { return static_cast<int> (parameter); }

/** Where a control sits on the panel: in the row of knobs or in the row of switches below it,
    in a column counted from the left. The two circuits' knobs share the row; the legacy
    network's sit in its middle two columns. */
struct PanelPlace
{
    enum class Row
    {
        knobs,
        switches
    };

    Row row;
    int column;
};

/** How values read as text in the parameters' own units, and back. */
namespace parameterText
{
    /** A text that reads as not-a-number ("nan", which is also what a value that is not a number
        reads as) counts as no number: 0, as for any other text that holds none. A host that turns
        it back into a value gets a number. */
    inline double numberOrZero (double value) { return std::isnan (value) ? 0.0 : value; }

    /** A typed number, with a decimal comma as well as a full stop. */
    inline double typedNumber (const juce::String& text) { return numberOrZero (text.replaceCharacter (',', '.').getDoubleValue()); }

    /** A number as JUCE reads one for a parameter by itself. */
    inline float plainNumber (const juce::String& text) { return (float) numberOrZero (text.getFloatValue()); }

    inline juce::String oneDecimal (float value) { return juce::String (value, 1); }
    inline juce::String wholeNumber (float value) { return juce::String (value, 0); }
    inline juce::String twoDecimals (float value) { return juce::String (value, 2); }

    /** Separation, a knob position of 0 to 10, reads as a percentage. */
    inline juce::String separationPercent (float value) { return juce::String (value * 10.0f, 1); }
    inline float separationFromPercent (const juce::String& text) { return (float) (typedNumber (text) / 10.0); }

    inline float knobPosition (const juce::String& text) { return (float) typedNumber (text); }

    /** The Dimension knobs read as the corner frequency of their RC stage. */
    inline juce::String lowCorner (float value) { return juce::String (rcStageCornerFrequency ((double) value, lowStageCapacitance), 1); }
    inline juce::String highCorner (float value) { return juce::String (rcStageCornerFrequency ((double) value, highStageCapacitance), 1); }

    inline float lowFromCorner (const juce::String& text)
    {
        return (float) juce::jlimit (0.0, 10.0, rcStageKnobForCorner (typedNumber (text), lowStageCapacitance));
    }

    inline float highFromCorner (const juce::String& text)
    {
        return (float) juce::jlimit (0.0, 10.0, rcStageKnobForCorner (typedNumber (text), highStageCapacitance));
    }
} // namespace parameterText

/** What a screen reader says of each control besides its name and value. */
namespace parameterDescription
{
    inline juce::String gain()
    {
        return "Level of the input into the 245F phase network; at " + parameterText::twoDecimals (unityGainKnobPosition) + " it passes unchanged.";
    }
    inline juce::String separation() { return "How far the 245F phase network sets left and right apart."; }
    inline juce::String low() { return "Corner frequency of the phase network's low stage."; }
    inline juce::String high() { return "Corner frequency of the phase network's high stage."; }
    inline juce::String width() { return "Width of the legacy network's stereo image."; }
    inline juce::String range() { return "Frequency of the legacy network's phase sections."; }
    inline juce::String mono() { return "Both outputs carry the mid: the stereo image is folded to mono."; }
    inline juce::String headroom() { return "Softens peaks as analog stages with a limited swing would."; }
} // namespace parameterDescription

/** Everything about one parameter. The plug-in's parameter layout, the processor's cached values,
    the editor's controls, the factory presets' checks and the tools that drive the plug-in from
    outside are all made from the table of these. */
struct ParameterInfo
{
    Parameter parameter;
    const char* id;   // what hosts and saved states know it by
    int idVersion;    // JUCE's version hint of the ID: the plug-in version that added it
    const char* name; // what hosts show
    const char* unit; // "%", "Hz" or nothing
    float start, end;
    float valueAtMidTravel; // the value at the middle of the knob's travel
    float defaultValue;
    bool isSwitch;                  // off (0) or on (1)
    std::optional<Circuit> circuit; // the one circuit it acts on; none: both
    PanelPlace panel;
    juce::String (*valueToText) (float);        // none: JUCE's own
    float (*textToValue) (const juce::String&); // none: JUCE's own
    juce::String (*description)();              // for screen readers

    /** Whether it acts on a circuit: the editor shows it with that circuit's controls. */
    constexpr bool actsOn (Circuit which) const noexcept { return ! circuit.has_value() || *circuit == which; }

    /** The range in the parameter's own units. Only the legacy Range knob is skewed: its factory
        setting, 630 Hz, sits in the middle of the travel. */
    juce::NormalisableRange<float> normalisableRange() const
    {
        if (isSwitch || exactlyEqual (valueAtMidTravel, 0.5f * (start + end)))
            return { start, end, 0.0f, 1.0f };

        const float midProportion = (valueAtMidTravel - start) / (end - start);
        return { start, end, 0.0f, std::log (0.5f) / std::log (midProportion) };
    }
};

/** The eight parameters in host order, a row each (laid out by hand: the formatter is off here). */
// clang-format off
inline constexpr ParameterInfo parameterTable[numParameters] = {
    { Parameter::width, "width", 1, "Width", "%", 0.0f, 150.0f, 75.0f, 100.0f, false, Circuit::legacyNetwork,
      { PanelPlace::Row::knobs, 1 }, parameterText::oneDecimal, parameterText::plainNumber, parameterDescription::width },
    { Parameter::range, "range", 1, "Range", "Hz", 300.0f, 1400.0f, 630.0f, 630.0f, false, Circuit::legacyNetwork,
      { PanelPlace::Row::knobs, 2 }, parameterText::wholeNumber, parameterText::plainNumber, parameterDescription::range },
    { Parameter::gain, "gain", 2, "Gain", "", 0.0f, 10.0f, 5.0f, unityGainKnobPosition, false, Circuit::phaseNetwork245F,
      { PanelPlace::Row::knobs, 0 }, parameterText::twoDecimals, parameterText::knobPosition, parameterDescription::gain },
    { Parameter::separation, "separation", 2, "Separation", "%", 0.0f, 10.0f, 5.0f, 8.0f, false, Circuit::phaseNetwork245F,
      { PanelPlace::Row::knobs, 1 }, parameterText::separationPercent, parameterText::separationFromPercent, parameterDescription::separation },
    { Parameter::low, "low", 2, "Low Dimension", "Hz", 0.0f, 10.0f, 5.0f, 3.0f, false, Circuit::phaseNetwork245F,
      { PanelPlace::Row::knobs, 2 }, parameterText::lowCorner, parameterText::lowFromCorner, parameterDescription::low },
    { Parameter::high, "high", 2, "High Dimension", "Hz", 0.0f, 10.0f, 5.0f, 7.5f, false, Circuit::phaseNetwork245F,
      { PanelPlace::Row::knobs, 3 }, parameterText::highCorner, parameterText::highFromCorner, parameterDescription::high },
    { Parameter::mono, "mono", 2, "Mono", "", 0.0f, 1.0f, 0.5f, 0.0f, true, std::nullopt,
      { PanelPlace::Row::switches, 1 }, nullptr, nullptr, parameterDescription::mono },
    { Parameter::headroom, "headroom", 3, "Analog Headroom", "", 0.0f, 1.0f, 0.5f, 1.0f, true, Circuit::phaseNetwork245F,
      { PanelPlace::Row::switches, 0 }, nullptr, nullptr, parameterDescription::headroom },
};
// clang-format on

constexpr const ParameterInfo& parameterInfo (Parameter parameter) noexcept { return parameterTable[indexOf (parameter)]; }

/** A parameter's factory setting, in its own units. */
constexpr float defaultValueOf (Parameter parameter) noexcept { return parameterInfo (parameter).defaultValue; }

/** The parameter of a host ID, or nothing. */
inline const ParameterInfo* findParameter (const juce::String& id)
{
    for (const auto& info : parameterTable)
        if (id == info.id)
            return &info;
    return nullptr;
}

/** The panel in reading order, the order the keyboard's focus follows: the row of knobs (the 245F
    phase network's left to right, then the legacy network's, which take places in the same row),
    then the row of switches left to right. The panel of a circuit shows those that act on it. */
constexpr std::array<Parameter, numParameters> panelOrder() noexcept
{
    auto readsBefore = [] (const ParameterInfo& a, const ParameterInfo& b)
    {
        if (a.panel.row != b.panel.row)
            return a.panel.row == PanelPlace::Row::knobs;
        const bool aLegacy = a.circuit == Circuit::legacyNetwork, bLegacy = b.circuit == Circuit::legacyNetwork;
        if (aLegacy != bLegacy)
            return bLegacy;
        return a.panel.column < b.panel.column;
    };

    std::array<Parameter, numParameters> order {};
    for (int i = 0; i < numParameters; ++i)
    {
        int at = i;
        while (at > 0 && readsBefore (parameterTable[i], parameterTable[indexOf (order[(size_t) at - 1])]))
        {
            order[(size_t) at] = order[(size_t) at - 1];
            --at;
        }
        order[(size_t) at] = parameterTable[i].parameter;
    }
    return order;
}

namespace detail
{
    constexpr bool tableIsInHostOrder()
    {
        for (int i = 0; i < numParameters; ++i)
            if (indexOf (parameterTable[i].parameter) != i)
                return false;
        return true;
    }
} // namespace detail

static_assert (detail::tableIsInHostOrder(), "the parameter table lists the parameters in host order, each once");

} // namespace vorn

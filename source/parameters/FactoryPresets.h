#pragma once

#include "parameters/ParameterTable.h"

#include <initializer_list>
#include <string>

namespace vorn
{

/** One value of a preset: the parameter it sets, in that parameter's own units, as the host
    shows them (knob positions 0 to 10, width in per cent, range in hertz, switches 0 or 1). */
struct PresetValue
{
    Parameter parameter;
    float value;
};

/** One factory preset: its name as hosts list it, one line on what it is for, its circuit, and
    the value of every parameter, in the table's order. A preset sets all eight, so that loading it
    gives the same sound whatever was set before. A legacy preset is stored as a state of the
    legacy network's revision, so that loading it runs that circuit from the first block, as any
    project saved with it does. */
struct FactoryPreset
{
    const char* name;
    const char* description;
    Circuit circuit;
    PresetValue values[numParameters];

    /** Where the preset's entry named a parameter a second time: that parameter's index, or -1. */
    int parameterSetTwice = -1;

    /** The value the preset gives a parameter. */
    constexpr float value (Parameter parameter) const noexcept
    {
        for (const auto& v : values)
            if (v.parameter == parameter)
                return v.value;
        return 0.0f;
    }
};

/** A preset from what it sets: each parameter it does not name takes its factory setting from the
    parameter table (the knobs of the other circuit among them). */
constexpr FactoryPreset preset (const char* name, const char* description, Circuit circuit, std::initializer_list<PresetValue> sets)
{
    FactoryPreset made { name, description, circuit, {} };

    for (int i = 0; i < numParameters; ++i)
        made.values[i] = { parameterTable[i].parameter, parameterTable[i].defaultValue };

    for (auto set = sets.begin(); set != sets.end(); ++set)
    {
        for (auto earlier = sets.begin(); earlier != set; ++earlier)
            if (earlier->parameter == set->parameter)
                made.parameterSetTwice = indexOf (set->parameter);

        made.values[indexOf (set->parameter)].value = set->value;
    }

    return made;
}

namespace presetValues
{
    // The switches' two positions.
    inline constexpr float off = 0.0f, on = 1.0f;
} // namespace presetValues

/** The factory presets, the one place they are written. The build makes every preset file from
    this table through the built plug-in (tools/presets): the VST3 presets and the LV2 presets
    inside the LV2 bundle.

    The values were chosen from renders of the demo signal (tevran-render's report: level,
    correlation of left and right, the mono sum) and from the phase responses: Separation sets
    how far left and right move apart (correlation 0.85 at 3, 0.23 at 8, 0 at 10); the two
    Dimension corners set where across the spectrum the image leans left or right; Gain above
    unity drives the input into Analog Headroom. None of them takes the demo signal above
    -1 dBFS, and the mono sum gives back the input's mid to within float arithmetic wherever the
    limiter does not act. */
inline constexpr FactoryPreset factoryPresets[] = {
    preset ("Subtle Width",
            "A touch of width for a finished mix or a group bus; left and right stay close (correlation 0.85).",
            Circuit::phaseNetwork245F,
            { { Parameter::separation, 3.0f } }),

    preset ("Classic Width",
            "The panel's factory setting: a broad image from a mono source, for guitars, keys and synths.",
            Circuit::phaseNetwork245F,
            {}),

    preset ("Centred Bass",
            "Moderate width with the low corner at its lowest, which keeps the low end closer to the centre than the factory corners: for bass-heavy "
            "sources.",
            Circuit::phaseNetwork245F,
            { { Parameter::separation, 5.0f }, { Parameter::low, 0.0f } }),

    preset ("Vocal Spread",
            "Widens a lead or backing vocal across its presence range while the voice stays in front.",
            Circuit::phaseNetwork245F,
            { { Parameter::separation, 6.0f }, { Parameter::low, 6.0f }, { Parameter::high, 9.0f } }),

    preset ("Wide Pads",
            "Full separation with the corners far apart: pads and ambiences spread from speaker to speaker.",
            Circuit::phaseNetwork245F,
            { { Parameter::separation, 10.0f }, { Parameter::low, 0.0f }, { Parameter::high, 5.0f } }),

    preset ("Drum Room",
            "Opens drums and percussion up at the top while the low end stays firm: both corners high.",
            Circuit::phaseNetwork245F,
            { { Parameter::separation, 6.0f }, { Parameter::low, 8.0f }, { Parameter::high, 10.0f } }),

    preset ("Maximum Separation",
            "Left and right as far apart as the network goes (correlation 0), still folding back to mono exactly.",
            Circuit::phaseNetwork245F,
            { { Parameter::separation, 10.0f } }),

    preset ("Clean, No Headroom",
            "The factory width with Analog Headroom off: nothing is limited, so loud sources can go over 0 dBFS.",
            Circuit::phaseNetwork245F,
            { { Parameter::headroom, presetValues::off } }),

    preset ("Analog Drive",
            "Gain into Analog Headroom for a denser, rounder sound; where it limits, the mono sum is no longer exact.",
            Circuit::phaseNetwork245F,
            { { Parameter::gain, 6.5f }, { Parameter::separation, 7.0f } }),

    preset ("Legacy Gentle",
            "The earlier circuit at half width: a light stereo image that leaves the low end centred.",
            Circuit::legacyNetwork,
            { { Parameter::width, 50.0f } }),

    preset ("Legacy Classic",
            "The earlier circuit as it left the factory, for projects that should sound as they did.",
            Circuit::legacyNetwork,
            {}),

    preset ("Legacy Wide Top",
            "The earlier circuit at full width with a high range: very wide highs over a centred low end.",
            Circuit::legacyNetwork,
            { { Parameter::width, 150.0f }, { Parameter::range, 990.0f } }),
};

namespace detail
{
    constexpr bool noPresetSetsAParameterTwice()
    {
        for (const auto& preset : factoryPresets)
            if (preset.parameterSetTwice >= 0)
                return false;
        return true;
    }
} // namespace detail

static_assert (detail::noPresetSetsAParameterTwice(), "a factory preset sets a parameter twice");

/** Why a preset of the table cannot be made, or nothing when it can: every value inside its
    parameter's range, every switch 0 or 1, no parameter set twice, a name and a description. The
    preset writer stops the build with this message. */
inline std::string presetTableError (const FactoryPreset& preset)
{
    const std::string name = preset.name == nullptr ? std::string ("(no name)") : preset.name;
    if (preset.name == nullptr || *preset.name == 0)
        return "a factory preset has no name";
    if (preset.description == nullptr || *preset.description == 0)
        return "factory preset '" + name + "' has no description";
    if (preset.parameterSetTwice >= 0)
        return "factory preset '" + name + "' sets " + parameterTable[preset.parameterSetTwice].id + " twice";

    for (const auto& info : parameterTable)
    {
        const float value = preset.value (info.parameter);
        const bool inside = info.isSwitch ? (exactlyEqual (value, 0.0f) || exactlyEqual (value, 1.0f)) : (value >= info.start && value <= info.end);
        if (! inside)
            return "factory preset '" + name + "': " + info.id + " = " + std::to_string (value) + " is outside "
                   + (info.isSwitch ? std::string ("0 (off) or 1 (on)") : std::to_string (info.start) + " to " + std::to_string (info.end));
    }

    return {};
}

/** The file name of a preset: its name, with the characters that file systems forbid in names
    (\ / : * ? " < > |, and control characters) replaced by '_', as Steinberg's guidelines for
    preset files ask. */
inline std::string presetFileName (const std::string& presetName)
{
    std::string fileName;
    for (const char c : presetName)
        fileName += (std::string ("\\/:*?\"<>|").find (c) != std::string::npos || (unsigned char) c < 0x20) ? '_' : c;
    return fileName;
}

} // namespace vorn

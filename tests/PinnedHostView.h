#pragma once

// The eight parameters as a host sees them, pinned once for every test that looks at them from
// one of the ways in: the processor in-process, JUCE's VST3 hosting, JUCE's LV2 hosting, the
// renderer's description, the module's VST3 controller and the editor's controls. Each of those
// tests compares what its way shows with this table, so that a deliberate change of a name, unit,
// range or default is one edit here, and an accidental one fails everywhere it shows.
//
// Written by hand, not from the plug-in's parameter table: it is what the product must show, and
// a test that read the table would agree with any change made to it. Plain C++, for the module
// tests too, which see the plug-in only as a host does.

#include <stdexcept>
#include <string>
#include <string_view>

namespace vorn::pinned
{

struct HostViewOfParameter
{
    const char* id; // the parameter's ID string, in host order
    const char* name;
    const char* unit;          // the label beside its value; empty for none
    float minimum, maximum;    // its range in its own units
    float defaultValue;        // in its own units
    int stepCount;             // as VST3 counts them: 0 for a continuous knob, 1 for a switch
    const char* textAtMinimum; // the plug-in's own text for a value, without the unit
    const char* textAtMaximum;
    const char* textAtDefault;

    bool isSwitch() const noexcept { return stepCount == 1; }
};

inline constexpr HostViewOfParameter hostView[] = {
    { "width", "Width", "%", 0.0f, 150.0f, 100.0f, 0, "0.0", "150.0", "100.0" },
    { "range", "Range", "Hz", 300.0f, 1400.0f, 630.0f, 0, "300", "1400", "630" },
    { "gain", "Gain", "", 0.0f, 10.0f, 3.5825028f, 0, "0.00", "10.00", "3.58" },
    { "separation", "Separation", "%", 0.0f, 10.0f, 8.0f, 0, "0.0", "100.0", "80.0" },
    { "low", "Low Dimension", "Hz", 0.0f, 10.0f, 3.0f, 0, "124.5", "1539.2", "171.9" },
    { "high", "High Dimension", "Hz", 0.0f, 10.0f, 7.5f, 0, "1245.0", "15392.2", "4007.4" },
    { "mono", "Mono", "", 0.0f, 1.0f, 0.0f, 1, "Off", "On", "Off" },
    { "headroom", "Analog Headroom", "", 0.0f, 1.0f, 1.0f, 1, "Off", "On", "On" },
};

inline constexpr int numPinnedParameters = (int) (sizeof (hostView) / sizeof (hostView[0]));

/** The pinned parameter of an ID string. */
inline const HostViewOfParameter& pinOf (std::string_view id)
{
    for (const auto& pin : hostView)
        if (id == pin.id)
            return pin;
    throw std::invalid_argument ("no pinned parameter has the ID " + std::string (id));
}

} // namespace vorn::pinned

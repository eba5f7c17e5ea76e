#pragma once

#include "dsp/ExactComparison.h"

#include <juce_core/juce_core.h>

#include <cmath>

namespace vorn
{

/** Where each parameter lives in its own units. The plug-in builds its parameters from this table,
    and tools that drive the plug-in through a host from the outside use it to turn values in
    these units into the host's normalised ones. */
struct ParameterRange
{
    const char* id;
    float start;
    float end;
    float defaultValue;
    bool isSwitch;

    /** The value at the middle of the knob's travel. Only the legacy Range knob is skewed: its
        factory setting, 630 Hz, sits in the middle. */
    float valueAtMidTravel;

    juce::NormalisableRange<float> normalisableRange() const
    {
        if (isSwitch || exactlyEqual (valueAtMidTravel, 0.5f * (start + end)))
            return { start, end, 0.0f, 1.0f };

        const float midProportion = (valueAtMidTravel - start) / (end - start);
        return { start, end, 0.0f, std::log (0.5f) / std::log (midProportion) };
    }
};

// The gain knob's default is the position at which the 245F network's gain stage is exactly unity.
inline constexpr float unityGainKnobPosition = (float) (1.0 / 0.2791344667697063);

/** The eight parameters in host order. */
inline constexpr ParameterRange parameterRanges[] = {
    { "width", 0.0f, 150.0f, 100.0f, false, 75.0f },
    { "range", 300.0f, 1400.0f, 630.0f, false, 630.0f },
    { "gain", 0.0f, 10.0f, unityGainKnobPosition, false, 5.0f },
    { "separation", 0.0f, 10.0f, 8.0f, false, 5.0f },
    { "low", 0.0f, 10.0f, 3.0f, false, 5.0f },
    { "high", 0.0f, 10.0f, 7.5f, false, 5.0f },
    { "mono", 0.0f, 1.0f, 0.0f, true, 0.5f },
    { "headroom", 0.0f, 1.0f, 1.0f, true, 0.5f },
};

inline const ParameterRange* findParameterRange (const juce::String& id)
{
    for (const auto& range : parameterRanges)
        if (id == range.id)
            return &range;
    return nullptr;
}

} // namespace vorn

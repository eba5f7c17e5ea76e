#include "processing/CircuitSwitch.h"

namespace vorn
{

void CircuitSwitch::prepare (double sampleRate, Circuit requested)
{
    // 8 ms each way: short enough to follow a click of the editor's button at once, long
    // enough that the fade itself makes no click.
    constexpr double fadeSeconds = 0.008;

    legacyCircuitActive = requested == Circuit::legacyNetwork;
    gain.reset (sampleRate, fadeSeconds);
    gain.setCurrentAndTargetValue (1.0f);
}

bool CircuitSwitch::gainIsExactly (float value) const noexcept
{
    // The linear ramp lands exactly on its target at its last step, so the ends of a fade are
    // recognised by exact comparison.
    return exactlyEqual (gain.getCurrentValue(), value);
}

void CircuitSwitch::applyFade (juce::AudioBuffer<float>& piece) noexcept
{
    auto* left = piece.getWritePointer (0);
    auto* right = piece.getWritePointer (1);

    for (int i = 0; i < piece.getNumSamples(); ++i)
    {
        const float g = gain.getNextValue();
        left[i] *= g;
        right[i] *= g;
    }
}

} // namespace vorn

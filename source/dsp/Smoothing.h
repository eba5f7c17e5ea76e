#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace vorn
{

/** Every control of the plug-in glides in a straight line to its new value over a fixed time at
    the host rate, one step per host sample. */
template <typename FloatType>
using LinearSmoothedValue = juce::SmoothedValue<FloatType, juce::ValueSmoothingTypes::Linear>;

/** Gives a smoother a new target only when it differs from the present one beyond rounding, so
    that a host resending the same value never restarts a ramp (the same rule on every JUCE
    version: newer ones compare approximately by themselves, older ones exactly). */
template <typename SmoothedValueType, typename FloatType>
void setTargetIfChanged (SmoothedValueType& smoother, FloatType newTarget) noexcept
{
    const auto current = smoother.getTargetValue();
    const auto difference = std::abs (newTarget - current);

    if (difference <= std::numeric_limits<FloatType>::min()
        || difference <= std::numeric_limits<FloatType>::epsilon() * std::max (std::abs (newTarget), std::abs (current)))
        return;

    smoother.setTargetValue (newTarget);
}

/** Moves a glide on by a number of samples without using its values, landing exactly where that
    many getNextValue() calls would. JUCE's own skip() adds the step times the count in one go,
    which rounds differently from adding it once per sample; here only the steps of a glide that
    is still moving are taken, one at a time, so a glide at rest costs one compare. */
template <typename FloatType>
void stepThrough (LinearSmoothedValue<FloatType>& smoother, int numSamples) noexcept
{
    for (int i = 0; i < numSamples && smoother.isSmoothing(); ++i)
        smoother.getNextValue();
}

} // namespace vorn

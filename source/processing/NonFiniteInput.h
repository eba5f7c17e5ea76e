#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cmath>
#include <limits>

namespace vorn
{

/** Input that is not a number (NaN, +Inf, -Inf) counts as silence.

    A broken plug-in upstream, or a division by zero in someone's filter, can hand such samples
    over. A recursive filter never forgets one: every later output would be NaN until the host
    prepared the plug-in again. So they become zeros before they reach the circuits; finite
    samples pass bit for bit. The check is one pass over the block that the compiler vectorises;
    a block is rewritten only when it holds such a sample. */
inline void silenceNonFiniteSamples (float* samples, int numSamples) noexcept
{
    constexpr float largest = std::numeric_limits<float>::max();
    bool allFinite = true;

    for (int i = 0; i < numSamples; ++i)
        allFinite &= std::abs (samples[i]) <= largest;   // false for NaN and both infinities

    if (allFinite)
        return;

    for (int i = 0; i < numSamples; ++i)
        if (! (std::abs (samples[i]) <= largest))
            samples[i] = 0.0f;
}

/** The same for channels 0 and 1 of a block. */
inline void silenceNonFiniteSamples (juce::AudioBuffer<float>& block) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
        silenceNonFiniteSamples (block.getWritePointer (channel), block.getNumSamples());
}

} // namespace vorn

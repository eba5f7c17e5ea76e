#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

namespace vorn
{

/** A sample that is not a number (infinite or NaN) has all its exponent bits set. Told by its
    bits, so that no compiler setting about special values can change the answer. */
constexpr std::uint32_t exponentBits = 0x7f800000u;

inline std::uint32_t isNotANumber (const float* sample) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, sample, sizeof (bits));
    return (bits & exponentBits) == exponentBits ? 1u : 0u;
}

/** Whether every sample is a number. Every block of every instance passes here, so the samples
    are looked at in runs of 64, which the compiler checks in vector registers (a shorter run it
    would unroll into single compares). */
inline bool allFinite (const float* samples, int numSamples) noexcept
{
    constexpr int run = 64;
    int i = 0;

    for (; i + run <= numSamples; i += run)
    {
        // Adding one to the lowest exponent bit of an exponent that has all its bits set carries
        // into the top bit, and into it only then: plain integer arithmetic, which the compiler
        // spreads over vector lanes.
        std::uint32_t carries = 0;

        for (int k = 0; k < run; ++k)
        {
            std::uint32_t bits;
            std::memcpy (&bits, samples + i + k, sizeof (bits));
            carries |= (bits & exponentBits) + 0x00800000u;
        }

        if ((carries & 0x80000000u) != 0)
            return false;
    }

    for (; i < numSamples; ++i)
        if (isNotANumber (samples + i) != 0)
            return false;

    return true;
}

/** Input that is not a number (NaN, +Inf, -Inf) counts as silence.

    A broken plug-in upstream, or a division by zero in someone's filter, can hand such samples
    over. A recursive filter never forgets one: every later output would be NaN until the host
    prepared the plug-in again. So they become zeros before they reach the circuits; finite
    samples pass bit for bit. A block is rewritten only when it holds such a sample. */
inline void silenceNonFiniteSamples (float* samples, int numSamples) noexcept
{
    if (allFinite (samples, numSamples))
        return;

    for (int i = 0; i < numSamples; ++i)
        if (isNotANumber (samples + i) != 0)
            samples[i] = 0.0f;
}

/** The same for channels 0 and 1 of a block. */
inline void silenceNonFiniteSamples (juce::AudioBuffer<float>& block) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
        silenceNonFiniteSamples (block.getWritePointer (channel), block.getNumSamples());
}

} // namespace vorn

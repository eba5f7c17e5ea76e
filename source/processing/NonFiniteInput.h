#pragma once

#include "dsp/SampleScan.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <cstring>

namespace vorn
{

/** A sample that is not a number (infinite or NaN) has all its exponent bits set. Told by its
    bits, so that no compiler setting about special values can change the answer. */
constexpr std::uint32_t floatExponentBits = 0x7f800000u;

inline bool isNotANumber (float sample) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &sample, sizeof (bits));
    return (bits & floatExponentBits) == floatExponentBits;
}

/** Whether every sample is a number. Audio keeps below 2.0, where the top exponent bit is clear:
    a block without it (a silent one too) is told by ORing its samples' bits. Otherwise each
    sample is looked at: adding one to the lowest exponent bit of an exponent whose bits are all
    set carries into the top bit, and into it only then. */
inline bool allFinite (const float* samples, int numSamples) noexcept
{
    constexpr std::uint32_t topExponentBit = 0x40000000u;

    return noSampleHasBits (samples, numSamples, topExponentBit)
           || noSampleHas (
               samples, numSamples, [] (std::uint32_t bits) { return (bits & floatExponentBits) + 0x00800000u; }, 0x80000000u);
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
        if (isNotANumber (samples[i]))
            samples[i] = 0.0f;
}

/** The same for channels 0 and 1 of a block. */
inline void silenceNonFiniteSamples (juce::AudioBuffer<float>& block) noexcept
{
    for (int channel = 0; channel < 2; ++channel)
        silenceNonFiniteSamples (block.getWritePointer (channel), block.getNumSamples());
}

} // namespace vorn

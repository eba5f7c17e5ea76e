#pragma once

#include "dsp/ExactComparison.h"

#include <cmath>
#include <cstdint>
#include <cstring>

namespace vorn
{

/** Whether every sample is exactly zero, of either sign.

    The samples are looked at in runs of 64, which the compiler checks in vector registers (a
    shorter run it would unroll into single compares): a block of music is told apart after its
    first run, a silent block costs a few compares per 64 samples. */
inline bool isSilent (const float* samples, int numSamples) noexcept
{
    constexpr int run = 64;
    int i = 0;

    for (; i + run <= numSamples; i += run)
    {
        std::uint32_t bits = 0;

        for (int k = 0; k < run; ++k)
        {
            std::uint32_t sample;
            std::memcpy (&sample, samples + i + k, sizeof (sample));
            bits |= sample << 1;   // all but the sign
        }

        if (bits != 0)
            return false;
    }

    for (; i < numSamples; ++i)
        if (! exactlyEqual (samples[i], 0.0f))
            return false;

    return true;
}

/** How small a filter state of double precision must be to count as silent.

    A recursive filter does not always decay to exact zero under the audio callbacks'
    flush-to-zero: near the smallest normal numbers one product of its recursion underflows to zero
    while another does not, and the state settles into a small cycle around 1e-307 for good. A
    state that small can never reach an output sample, now or later. Every signal the circuits
    carry is made from 32-bit samples, so whatever is not zero is larger than about 1e-60 even
    after the smallest glide values and filter taps have scaled it; a double sum rounds away
    anything 1e-16 times smaller than its other term, and a state below this bound is some 190
    orders of magnitude smaller still. Alone, it only feeds states as small as itself and outputs
    that round to a 32-bit zero. */
constexpr double negligibleState = 1.0e-250;

inline bool isNegligible (double state) noexcept { return std::abs (state) < negligibleState; }

} // namespace vorn

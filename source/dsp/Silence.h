#pragma once

#include "dsp/SampleScan.h"

#include <cmath>
#include <cstdint>

namespace vorn
{

/** Whether every sample is exactly zero, of either sign: no bit is set but the sign. */
inline bool isSilent (const float* samples, int numSamples) noexcept { return noSampleHasBits (samples, numSamples, 0x7fffffffu); }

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

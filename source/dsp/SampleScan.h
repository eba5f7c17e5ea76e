#pragma once

#include "dsp/SampleBits.h"

#include <cstdint>
#include <cstring>

namespace vorn
{

/** Whether no sample's bits, passed through `transform`, have a bit of `mask` set: for what the
    bits alone ORed together cannot tell (see noSampleHasBits for what they can). The samples are
    taken in runs of 64 whose transformed bits are ORed together: plain integer arithmetic, which
    the compiler spreads over vector lanes (a run much shorter it would unroll into single
    compares). A block is told apart at the end of the first run that holds such a sample. */
template <typename Transform>
bool noSampleHas (const float* samples, int numSamples, Transform&& transform, std::uint32_t mask) noexcept
{
    constexpr int run = 64;

    auto orOf = [&transform] (const float* first, int count) noexcept
    {
        std::uint32_t found = 0;

        for (int i = 0; i < count; ++i)
        {
            std::uint32_t bits;
            std::memcpy (&bits, first + i, sizeof (bits));
            found |= transform (bits);
        }

        return found;
    };

    // Whole runs with a count the compiler knows, then what is left.
    int start = 0;

    for (; start + run <= numSamples; start += run)
        if ((orOf (samples + start, run) & mask) != 0)
            return false;

    return (orOf (samples + start, numSamples - start) & mask) == 0;
}

/** Whether no sample has a bit of `mask` set: every sample's bits ORed together with the widest
    vector unit there is, in one sweep. A block is looked at whole: silence must be, and music
    costs the few nanoseconds of a sweep next to the microseconds of filtering it. */
inline bool noSampleHasBits (const float* samples, int numSamples, std::uint32_t mask) noexcept
{
    return (orOfSampleBits (samples, numSamples) & mask) == 0;
}

} // namespace vorn

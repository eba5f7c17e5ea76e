#pragma once

// Every sample's bits ORed together, with the widest vector unit the processor offers: how every
// block of every instance is looked at for silence and for numbers that are not numbers.
//
// The loop is written once; each instruction set's unit instantiates it with the vector type of
// its instruction set's header, defined inside that unit, so that the copy compiled for a wider
// instruction set is never the one the linker keeps for another unit.

#include <cstdint>
#include <cstring>

namespace vorn
{

/** The bits of samples [0, numSamples) ORed together. */
std::uint32_t orOfSampleBits (const float* samples, int numSamples) noexcept;

/** The units' loops; nullptr where the compiler does not target the instruction set. */
using SampleBitsLoop = std::uint32_t (*) (const float*, int) noexcept;
SampleBitsLoop avx2SampleBits() noexcept;
SampleBitsLoop avx512SampleBits() noexcept;

/** The loop for `Lanes::Vector`, a GCC vector of 32-bit lanes as wide as one register, with four
    registers taking samples in turn: as fast as the samples can be loaded. */
template <typename Lanes>
std::uint32_t orOfSampleBitsWith (const float* samples, int numSamples) noexcept
{
    using Vector = typename Lanes::Vector;
    constexpr int perVector = (int) (sizeof (Vector) / sizeof (std::uint32_t));

    auto load = [samples] (int i) noexcept
    {
        Vector bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        return bits;
    };

    Vector found0 {}, found1 {}, found2 {}, found3 {};
    int i = 0;

    for (; i + 4 * perVector <= numSamples; i += 4 * perVector)
    {
        found0 |= load (i);
        found1 |= load (i + perVector);
        found2 |= load (i + 2 * perVector);
        found3 |= load (i + 3 * perVector);
    }

    const Vector found = (found0 | found1) | (found2 | found3);
    std::uint32_t all = 0;
    for (int lane = 0; lane < perVector; ++lane)
        all |= found[lane];

    for (; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        all |= bits;
    }

    return all;
}

} // namespace vorn

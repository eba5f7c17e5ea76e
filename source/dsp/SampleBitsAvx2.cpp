// The samples' bits ORed with AVX2. This unit alone is compiled for AVX2; it is called only on a
// processor that has it.

#include "dsp/SampleBits.h"

namespace vorn
{
#if defined(__AVX2__)
namespace
{
    // Thirty-two samples a step, in four AVX2 registers.
    struct Lanes
    {
        using Vector = std::uint32_t __attribute__ ((vector_size (32)));
    };

    std::uint32_t loop (const float* samples, int numSamples) noexcept { return orOfSampleBitsWith<Lanes> (samples, numSamples); }
} // namespace

SampleBitsLoop avx2SampleBits() noexcept { return &loop; }
#else
SampleBitsLoop avx2SampleBits() noexcept { return nullptr; }
#endif

} // namespace vorn

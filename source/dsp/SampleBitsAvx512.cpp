// The samples' bits ORed with AVX-512. This unit alone is compiled for AVX-512; it is called only
// on a processor that has it.

#include "dsp/SampleBits.h"

namespace vorn
{
#if defined(__AVX512F__)
namespace
{
    // Sixty-four samples a step, in four AVX-512 registers.
    struct Lanes
    {
        using Vector = std::uint32_t __attribute__ ((vector_size (64)));
    };

    std::uint32_t loop (const float* samples, int numSamples) noexcept { return orOfSampleBitsWith<Lanes> (samples, numSamples); }
} // namespace

SampleBitsLoop avx512SampleBits() noexcept { return &loop; }
#else
SampleBitsLoop avx512SampleBits() noexcept { return nullptr; }
#endif

} // namespace vorn

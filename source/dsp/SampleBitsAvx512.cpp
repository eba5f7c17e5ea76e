// The samples' bits ORed with AVX-512. This unit alone is compiled for AVX-512; it is called only
// on a processor that has it.

#include "dsp/SampleBits.h"

#if defined(__AVX512F__)
#include "dsp/VectorAvx512.h"
#endif

namespace vorn
{
#if defined(__AVX512F__)
namespace
{
    std::uint32_t loop (const float* samples, int numSamples) noexcept { return orOfSampleBitsWith<Bits16> (samples, numSamples); }
} // namespace

SampleBitsLoop avx512SampleBits() noexcept { return &loop; }
#else
SampleBitsLoop avx512SampleBits() noexcept { return nullptr; }
#endif

} // namespace vorn

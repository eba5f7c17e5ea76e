// The samples' bits ORed with AVX2. This unit alone is compiled for AVX2; it is called only on a
// processor that has it.

#include "dsp/SampleBits.h"

#if defined(__AVX2__)
#include "dsp/VectorAvx2.h"
#endif

namespace vorn
{
#if defined(__AVX2__)
namespace
{
    std::uint32_t loop (const float* samples, int numSamples) noexcept { return orOfSampleBitsWith<Bits8> (samples, numSamples); }
} // namespace

SampleBitsLoop avx2SampleBits() noexcept { return &loop; }
#else
SampleBitsLoop avx2SampleBits() noexcept { return nullptr; }
#endif

} // namespace vorn

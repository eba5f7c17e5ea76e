// The half-band passes sixteen lanes at a time, with AVX-512. This unit alone is compiled for
// AVX-512 (the foundation instructions); the oversampler calls into it only on a processor that
// has them.

#include "dsp/HalfBandKernel.h"

#if defined(__AVX512F__)
#include "dsp/VectorAvx512.h"
#endif

namespace vorn
{
#if defined(__AVX512F__)
namespace
{
    // Four groups of sixteen: sixty-four outputs in flight.
    constexpr HalfBandKernel avx512 = HalfBandPasses<Float16, 4>::kernel();
} // namespace

const HalfBandKernel* avx512HalfBandKernel() noexcept { return &avx512; }
#else
const HalfBandKernel* avx512HalfBandKernel() noexcept { return nullptr; }
#endif

} // namespace vorn

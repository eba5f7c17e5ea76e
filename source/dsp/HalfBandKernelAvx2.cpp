// The half-band passes eight lanes at a time, with AVX2. This unit alone is compiled for AVX2; the
// oversampler calls into it only on a processor that has it.

#include "dsp/HalfBandKernel.h"

#if defined(__AVX2__)
#include "dsp/VectorAvx2.h"
#endif

namespace vorn
{
#if defined(__AVX2__)
namespace
{
    // Four groups of eight: thirty-two outputs in flight.
    constexpr HalfBandKernel avx2 = HalfBandPasses<Float8, 4>::kernel();
} // namespace

const HalfBandKernel* avx2HalfBandKernel() noexcept { return &avx2; }
#else
const HalfBandKernel* avx2HalfBandKernel() noexcept { return nullptr; }
#endif

} // namespace vorn

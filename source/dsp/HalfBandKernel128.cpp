// The half-band passes four lanes at a time, on the 128-bit vector unit that every processor the
// plug-in is built for has: SSE2 on 64-bit x86, NEON on 64-bit ARM. Built for the baseline
// instruction set like the rest of the plug-in.

#include "dsp/HalfBandKernel.h"

#include "dsp/Vector128.h"

namespace vorn
{
namespace
{
#if ! VORN_VECTOR_UNIT_SSE2 && ! VORN_VECTOR_UNIT_NEON
    using Float4 = PortableFloats<4>;
#endif

    // Four groups of four: sixteen outputs in flight.
    constexpr HalfBandKernel vector128 = HalfBandPasses<Float4, 4>::kernel();
} // namespace

const HalfBandKernel* vector128HalfBandKernel() noexcept { return &vector128; }

} // namespace vorn

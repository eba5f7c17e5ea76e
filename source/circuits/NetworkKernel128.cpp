// The 245F network at the oversampled rate, two doubles at a time, on the 128-bit vector unit that
// every processor the plug-in is built for has: SSE2 on 64-bit x86, NEON on 64-bit ARM. Built for the
// baseline instruction set like the rest of the plug-in.

#include "circuits/NetworkKernel.h"

#include "dsp/Vector128.h"

namespace vorn
{
namespace
{
    constexpr NetworkKernel vector128 = NetworkPasses<Double2>::kernel();
} // namespace

const NetworkKernel* vector128NetworkKernel() noexcept { return &vector128; }

} // namespace vorn

// The 245F network at the oversampled rate, four doubles at a time, with AVX2. This unit alone is
// compiled for AVX2; the network calls into it only on a processor that has it.

#include "circuits/NetworkKernel.h"

#if defined(__AVX2__)
#include "dsp/VectorAvx2.h"
#endif

namespace vorn
{
#if defined(__AVX2__)
namespace
{
    constexpr NetworkKernel avx2 = NetworkPasses<Double4>::kernel();
} // namespace

const NetworkKernel* avx2NetworkKernel() noexcept { return &avx2; }
#else
const NetworkKernel* avx2NetworkKernel() noexcept { return nullptr; }
#endif

} // namespace vorn

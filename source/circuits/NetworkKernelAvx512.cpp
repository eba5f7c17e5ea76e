// The 245F network at the oversampled rate, eight doubles (two host samples) at a time, with
// AVX-512. This unit alone is compiled for AVX-512; the network calls into it only on a processor
// that has it.

#include "circuits/NetworkKernel.h"

#if defined(__AVX512F__)
#include "dsp/VectorAvx2.h"
#include "dsp/VectorAvx512.h"
#endif

namespace vorn
{
#if defined(__AVX512F__)
namespace
{
    constexpr NetworkKernel avx512 = NetworkPasses<Double8, Double4>::kernel();
} // namespace

const NetworkKernel* avx512NetworkKernel() noexcept { return &avx512; }
#else
const NetworkKernel* avx512NetworkKernel() noexcept { return nullptr; }
#endif

} // namespace vorn

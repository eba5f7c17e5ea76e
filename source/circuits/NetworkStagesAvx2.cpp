// The network's stages four doubles at a time, with AVX2. This unit alone is compiled for AVX2; the
// network calls into it only on a processor that has it.

#include "circuits/NetworkStages.h"

#if defined(__AVX2__)
 #include "circuits/NetworkStagesAvx.h"
#endif

namespace vorn
{
#if defined(__AVX2__)
namespace
{
    constexpr NetworkStageKernel avx2 = stages::Stages<Double4>::kernel ("AVX2");
} // namespace

const NetworkStageKernel* avx2NetworkStages() noexcept { return &avx2; }
#else
const NetworkStageKernel* avx2NetworkStages() noexcept { return nullptr; }
#endif

} // namespace vorn

#include "dsp/SampleBits.h"

#include "dsp/InstructionSets.h"
#include "dsp/Vector128.h"

namespace vorn
{
namespace
{
    std::uint32_t baseline (const float* samples, int numSamples) noexcept { return orOfSampleBitsWith<Bits4> (samples, numSamples); }

    /** The widest loop this processor runs. */
    SampleBitsLoop widest() noexcept
    {
        if (processorRuns (InstructionSet::avx512) && avx512SampleBits() != nullptr)
            return avx512SampleBits();
        if (processorRuns (InstructionSet::avx2) && avx2SampleBits() != nullptr)
            return avx2SampleBits();
        return &baseline;
    }

    const SampleBitsLoop chosen = widest();
} // namespace

std::uint32_t orOfSampleBits (const float* samples, int numSamples) noexcept { return chosen (samples, numSamples); }

} // namespace vorn

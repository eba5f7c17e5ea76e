#include "dsp/SampleBits.h"

#include "dsp/HalfBandOversampler.h"

#include <algorithm>
#include <utility>

namespace vorn
{
namespace
{
    // Sixteen samples a step, in four SSE2 or NEON registers.
    struct Lanes
    {
        using Vector = std::uint32_t __attribute__ ((vector_size (16)));
    };

    std::uint32_t baseline (const float* samples, int numSamples) noexcept { return orOfSampleBitsWith<Lanes> (samples, numSamples); }

    /** The widest loop this processor runs: the instruction sets the oversampler's kernels find
        it offers. */
    SampleBitsLoop widest()
    {
        using Kernel = HalfBandOversampler::Kernel;
        const auto offered = HalfBandOversampler::availableKernels();

        for (auto [kernel, loop] : { std::pair { Kernel::avx512, avx512SampleBits() }, std::pair { Kernel::avx2, avx2SampleBits() } })
            if (loop != nullptr && std::find (offered.begin(), offered.end(), kernel) != offered.end())
                return loop;

        return &baseline;
    }

    const SampleBitsLoop chosen = widest();
} // namespace

std::uint32_t orOfSampleBits (const float* samples, int numSamples) noexcept { return chosen (samples, numSamples); }

} // namespace vorn

// The oversampler's kernels in the Windows build, run where they are meant to run: each kernel the
// processor offers (under Wine, the build machine's own) against juce::dsp::Oversampling with the
// same settings, sample for sample, up and after the round trip. Prints what it compared and exits
// with 1 on any difference.

#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <random>

namespace
{
    bool sameBits (float a, float b) { return std::memcmp (&a, &b, sizeof (float)) == 0; }

    /** Mismatching samples of one kernel over noise in host blocks of changing lengths. */
    long long mismatchesOf (vorn::HalfBandOversampler::Kernel kernel)
    {
        constexpr int maxBlockSize = 1024;
        const int blockSizes[] = { 1, 7, 16, 31, 32, 33, 64, 65, 512, 1024, 100 };

        juce::dsp::Oversampling<float> reference (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        reference.initProcessing (maxBlockSize);
        reference.reset();

        vorn::HalfBandOversampler oversampler;
        if (! oversampler.useKernel (kernel))
            return -1;
        oversampler.prepare (maxBlockSize);

        std::mt19937 generator (5);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        juce::AudioBuffer<float> juceBlock (2, maxBlockSize), ownBlock (2, maxBlockSize);
        long long mismatches = 0;

        for (int round = 0; round < 40; ++round)
        {
            const int count = blockSizes[round % (int) std::size (blockSizes)];
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    juceBlock.setSample (c, i, noise (generator));
            ownBlock.makeCopyOf (juceBlock);

            juce::dsp::AudioBlock<float> audio (juceBlock.getArrayOfWritePointers(), 2, (size_t) count);
            auto up = reference.processSamplesUp (audio);
            oversampler.processUp (ownBlock.getArrayOfReadPointers(), count);

            for (int c = 0; c < 2; ++c)
            {
                float* expected = up.getChannelPointer ((size_t) c);
                float* actual = oversampler.getOversampled (c);
                for (int k = 0; k < 4 * count; ++k)
                {
                    mismatches += sameBits (expected[k], actual[k]) ? 0 : 1;
                    // A clip between up and down, so the down filters see content high above the band.
                    expected[k] = juce::jlimit (-0.5f, 0.7f, 2.0f * expected[k]);
                    actual[k] = juce::jlimit (-0.5f, 0.7f, 2.0f * actual[k]);
                }
            }

            reference.processSamplesDown (audio);
            oversampler.processDown (ownBlock.getArrayOfWritePointers(), count);

            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < count; ++i)
                    mismatches += sameBits (juceBlock.getSample (c, i), ownBlock.getSample (c, i)) ? 0 : 1;
        }

        return mismatches;
    }
} // namespace

int main()
{
    using Kernel = vorn::HalfBandOversampler::Kernel;
    bool allEqual = true;

    std::printf ("new oversamplers take the %s kernel\n", vorn::HalfBandOversampler::getKernelName (vorn::HalfBandOversampler().getKernel()));

    for (auto kernel : { Kernel::sse2, Kernel::avx2, Kernel::avx512 })
    {
        const auto mismatches = mismatchesOf (kernel);
        if (mismatches < 0)
        {
            std::printf ("%-8s not offered by this processor\n", vorn::HalfBandOversampler::getKernelName (kernel));
            allEqual = allEqual && kernel != Kernel::sse2;
            continue;
        }

        std::printf ("%-8s %lld samples differ from juce::dsp::Oversampling\n", vorn::HalfBandOversampler::getKernelName (kernel), mismatches);
        allEqual = allEqual && mismatches == 0;
    }

    return allEqual ? 0 : 1;
}

// The plug-in's own 4x oversampler against juce::dsp::Oversampling with the same settings:
// equal sample for sample, up-sampled and after the round trip.

#include "TestSupport.h"

#include "dsp/HalfBandOversampler.h"

#include <juce_dsp/juce_dsp.h>

namespace vorn
{
namespace
{
    using JuceOversampling = juce::dsp::Oversampling<float>;

    std::unique_ptr<JuceOversampling> makeJuceOversampling (int maxBlockSize)
    {
        auto oversampling = std::make_unique<JuceOversampling> (2, 2, JuceOversampling::filterHalfBandFIREquiripple, true, false);
        oversampling->initProcessing ((size_t) maxBlockSize);
        oversampling->reset();
        return oversampling;
    }

    /** A nonlinearity between up and down, so that the down filters see content far above the
        host band: a hard-ish clip with a different curve per channel. */
    float shape (float x, int channel) { return channel == 0 ? std::clamp (3.0f * x, -0.7f, 0.9f) : x * std::abs (x) * 2.0f; }

    test::Stereo impulses (size_t length)
    {
        test::Stereo s (length);
        for (size_t n = 0; n < length; n += 1237)
        {
            s.left[n] = 1.0f;
            s.right[(n + 100) % length] = -0.5f;
        }
        return s;
    }
} // namespace

/** Equal to juce::dsp::Oversampling, up and after the round trip, for signals and host blockings
    of every kind, with the passes that `choosePasses` gives the oversampler. */
template <typename ChoosePasses>
void expectBitIdenticalToJuce (ChoosePasses&& choosePasses)
{
    struct Signal
    {
        const char* name;
        test::Stereo samples;
    };
    const Signal signals[] = { { "white noise", test::noise (20000, 1.0f, 77) }, { "impulses", impulses (20000) } };

    struct Blocks
    {
        const char* name;
        std::vector<int> sizes;
    };
    const Blocks blockings[] = {
        { "1", { 1 } },     { "7", { 7 } },       { "64", { 64 } },
        { "512", { 512 } }, { "4096", { 4096 } }, { "mixed", { 1, 4096, 7, 15, 16, 17, 31, 32, 33, 63, 64, 65, 333, 2, 512, 31 } },
    };

    for (const auto& signal : signals)
    {
        for (const auto& blocking : blockings)
        {
            SCOPED_TRACE (juce::String (signal.name) + ", blocks of " + blocking.name);
            constexpr int maxBlockSize = 4096;

            auto reference = makeJuceOversampling (maxBlockSize);
            HalfBandOversampler oversampler;
            choosePasses (oversampler);
            oversampler.prepare (maxBlockSize);
            ASSERT_EQ (oversampler.getLatencyInSamples(), reference->getLatencyInSamples());

            juce::AudioBuffer<float> juceBlock (2, maxBlockSize), ownBlock (2, maxBlockSize);
            size_t start = 0, upMismatches = 0, downMismatches = 0;

            for (size_t b = 0; start < signal.samples.size(); ++b)
            {
                const int count = (int) std::min ((size_t) blocking.sizes[b % blocking.sizes.size()], signal.samples.size() - start);
                for (auto* block : { &juceBlock, &ownBlock })
                {
                    std::copy_n (signal.samples.left.data() + start, count, block->getWritePointer (0));
                    std::copy_n (signal.samples.right.data() + start, count, block->getWritePointer (1));
                }

                juce::dsp::AudioBlock<float> audio (juceBlock.getArrayOfWritePointers(), 2, (size_t) count);
                auto up = reference->processSamplesUp (audio);
                oversampler.processUp (ownBlock.getArrayOfReadPointers(), count);

                for (int c = 0; c < 2; ++c)
                {
                    float* expected = up.getChannelPointer ((size_t) c);
                    float* actual = oversampler.getOversampled (c);
                    for (int k = 0; k < 4 * count; ++k)
                    {
                        upMismatches += test::floatBits (expected[k]) == test::floatBits (actual[k]) ? 0u : 1u;
                        expected[k] = shape (expected[k], c);
                        actual[k] = shape (actual[k], c);
                    }
                }

                reference->processSamplesDown (audio);
                oversampler.processDown (ownBlock.getArrayOfWritePointers(), count);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < count; ++i)
                        downMismatches += test::floatBits (juceBlock.getSample (c, i)) == test::floatBits (ownBlock.getSample (c, i)) ? 0u : 1u;

                start += (size_t) count;
            }

            EXPECT_EQ (upMismatches, 0u);
            EXPECT_EQ (downMismatches, 0u);
        }
    }
}

TEST (HalfBandOversampler, EveryKernelOfThisProcessorIsBitIdenticalToJuceOversampling)
{
    const auto kernels = availableInstructionSets();
    ASSERT_FALSE (kernels.empty());
    EXPECT_EQ (kernels.front(), InstructionSet::vector128);

    // The 128-bit kernel is named for the unit it runs on.
#if defined(__x86_64__) || defined(_M_X64)
    EXPECT_STREQ (instructionSetName (kernels.front()), "SSE2");
#elif defined(__aarch64__)
    EXPECT_STREQ (instructionSetName (kernels.front()), "NEON");
#endif

    // A new oversampler takes the widest kernel the processor runs.
    EXPECT_EQ (HalfBandOversampler().getKernel(), kernels.back());

    for (auto kernel : kernels)
    {
        SCOPED_TRACE (instructionSetName (kernel));
        std::printf ("    kernel %s\n", instructionSetName (kernel));
        expectBitIdenticalToJuce ([kernel] (HalfBandOversampler& o) { ASSERT_TRUE (o.useKernel (kernel)); });
    }

    // The kernels this processor lacks are refused, and a refusal changes nothing.
    for (auto kernel : { InstructionSet::avx2, InstructionSet::avx512 })
    {
        if (std::find (kernels.begin(), kernels.end(), kernel) != kernels.end())
            continue;

        HalfBandOversampler oversampler;
        const auto before = oversampler.getKernel();
        EXPECT_FALSE (oversampler.useKernel (kernel));
        EXPECT_FALSE (HalfBandOversampler::setDefaultKernel (kernel));
        EXPECT_EQ (oversampler.getKernel(), before);
        std::printf ("    kernel %s: not offered by this processor\n", instructionSetName (kernel));
    }
}

TEST (HalfBandOversampler, ThePassesAreBitIdenticalAtEveryWidth)
{
    // The wide kernels run the same passes on registers of 8 and 16 lanes. Here those widths run
    // in plain arrays, on any processor, with the groups of outputs of each kernel and with one.
    static constexpr auto lanes8 = HalfBandPasses<PortableFloats<8>, 4>::kernel();
    static constexpr auto lanes16 = HalfBandPasses<PortableFloats<16>, 4>::kernel();
    static constexpr auto lanes16Single = HalfBandPasses<PortableFloats<16>, 1>::kernel();

    for (const auto& entry : { std::pair { "8 lanes", &lanes8 }, std::pair { "16 lanes", &lanes16 }, std::pair { "16 lanes, one group", &lanes16Single } })
    {
        SCOPED_TRACE (entry.first);
        const auto* passes = entry.second;
        expectBitIdenticalToJuce ([passes] (HalfBandOversampler& o) { o.usePasses (*passes); });
    }
}

TEST (HalfBandOversampler, FiltersAreJucesDesignAndResetSilences)
{
    // The four filters have the lengths JUCE's design gives them at maximum quality, and the
    // round trip is 59.5 host samples late.
    HalfBandOversampler oversampler;
    EXPECT_EQ (oversampler.getLatencyInSamples(), 59.5f);

    const HalfBandOversampler::HalfBandFilter filters[] = { { 0.05f, -90.0f }, { 0.06f, -75.0f }, { 0.1f, -80.0f }, { 0.12f, -65.0f } };
    const int taps[] = { 119, 79, 51, 35 };
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ (filters[i].order + 1, taps[i]);
        EXPECT_EQ (filters[i].centreTap, 0.5f);
        EXPECT_EQ ((int) filters[i].pairTaps.size(), (taps[i] + 1) / 4);
    }

    // After a reset the filters give silence for silence, however loud they rang before.
    oversampler.prepare (256);
    juce::AudioBuffer<float> block (2, 256);
    const auto loud = test::noise (256, 10.0f, 3);
    std::copy (loud.left.begin(), loud.left.end(), block.getWritePointer (0));
    std::copy (loud.right.begin(), loud.right.end(), block.getWritePointer (1));
    oversampler.processUp (block.getArrayOfReadPointers(), 256);
    oversampler.processDown (block.getArrayOfWritePointers(), 256);

    oversampler.reset();
    block.clear();
    oversampler.processUp (block.getArrayOfReadPointers(), 256);
    for (int c = 0; c < 2; ++c)
        for (int k = 0; k < 4 * 256; ++k)
            ASSERT_EQ (oversampler.getOversampled (c)[k], 0.0f) << k;
    oversampler.processDown (block.getArrayOfWritePointers(), 256);
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
}

} // namespace vorn

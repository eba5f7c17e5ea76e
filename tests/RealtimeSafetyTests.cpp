#include "AllocationCounter.h"
#include "TestSupport.h"

#include <cmath>

namespace vorn
{
namespace
{
    // Where the counter's own test puts its block, seen from outside, so that the compiler cannot
    // leave out the allocation of a block nobody uses.
    float* volatile escapedBlock = nullptr;

    struct HostBlock
    {
        juce::AudioBuffer<float> buffer;
        juce::MidiBuffer midi;

        explicit HostBlock (int length) : buffer (2, length) {}

        void fill (unsigned seed, float level)
        {
            std::mt19937 generator (seed);
            std::uniform_real_distribution<float> distribution (-level, level);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, distribution (generator));
        }
    };
} // namespace

TEST (RealtimeSafety, CallbacksNeverAllocate)
{
    if (! test::allocationCountingAvailable())
        GTEST_SKIP() << "the sanitizer's runtime owns the allocator in this build";

    // Every path through the callbacks: both circuits, the fade between them, bypass, parameter
    // ramps, and host blocks shorter and longer than announced.
    auto p = test::makePrepared (48000.0, 256);
    HostBlock shortBlock (100), announced (256), longBlock (1500), empty (0);

    // The first calls may warm up nothing but the host's own buffers, which exist already.
    std::size_t allocations = 0;
    for (int round = 0; round < 4; ++round)
    {
        shortBlock.fill ((unsigned) round, 0.8f);
        announced.fill ((unsigned) round + 10, 2.5f);
        longBlock.fill ((unsigned) round + 20, 0.8f);

        test::setParameter (*p, "gain", round % 2 == 0 ? 8.0f : 2.0f);
        test::setParameter (*p, "low", (float) round);
        test::setParameter (*p, "range", round % 2 == 0 ? 1300.0f : 400.0f);
        test::setParameter (*p, "mono", round == 2 ? 1.0f : 0.0f);
        test::setParameter (*p, "headroom", round == 1 ? 0.0f : 1.0f);
        p->useLegacyCircuit = round % 2 == 1;

        test::ScopedAllocationCounter counter;
        p->processBlock (shortBlock.buffer, shortBlock.midi);
        p->processBlock (announced.buffer, announced.midi);
        p->processBlock (longBlock.buffer, longBlock.midi);
        p->processBlock (empty.buffer, empty.midi);
        p->processBlockBypassed (longBlock.buffer, longBlock.midi);
        p->processBlockBypassed (shortBlock.buffer, shortBlock.midi);
        p->processBlockBypassed (empty.buffer, empty.midi);
        p->processBlock (announced.buffer, announced.midi);
        allocations += counter.count();
    }

    EXPECT_EQ (allocations, 0u);

    // The counter itself works: allocations made under it are seen, through operator new and
    // through the C allocator that JUCE's buffers take their memory from.
    test::ScopedAllocationCounter counter;
    auto* probe = new std::vector<int> (100);
    delete probe;
    EXPECT_GE (counter.count(), 2u);

    test::ScopedAllocationCounter heapCounter;
    juce::HeapBlock<float> samples (100);
    samples.realloc (1000);
    escapedBlock = samples.get();
    EXPECT_GE (heapCounter.count(), 2u);
}

TEST (RealtimeSafety, SilenceAfterLoudInputIsCleanForBothCircuits)
{
    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (legacy ? "legacy" : "245F");
        auto p = std::make_unique<Processor>();
        p->useLegacyCircuit = legacy;
        p->prepareToPlay (44100.0, 512);

        test::process (*p, test::noise (44100, 8.0f, 2), 512);
        const auto out = test::process (*p, test::Stereo (10 * 44100), 512);

        size_t subnormals = 0, nonFinite = 0;
        for (size_t n = 0; n < out.size(); ++n)
        {
            for (float v : { out.left[n], out.right[n] })
            {
                nonFinite += std::isfinite (v) ? 0u : 1u;
                subnormals += std::fpclassify (v) == FP_SUBNORMAL ? 1u : 0u;
            }
        }

        EXPECT_EQ (nonFinite, 0u);
        EXPECT_EQ (subnormals, 0u);
        // The network has rung out well before the end.
        EXPECT_EQ (out.left.back(), 0.0f);
        EXPECT_EQ (out.right.back(), 0.0f);
    }

    // The circuits' own states, under the processor's flush-to-zero, never hold a subnormal
    // number either.
    juce::ScopedNoDenormals noDenormals;
    PhaseNetwork phaseNetwork;
    LegacyNetwork legacyNetwork { 60 };
    phaseNetwork.prepare ({ 44100.0, 512 }, test::factoryPhaseNetworkControls());
    legacyNetwork.prepare ({ 44100.0, 512 }, test::factoryLegacyControls());
    auto mono = test::steadyStereo();

    for (const auto& signal : { test::noise (44100, 8.0f, 2), test::Stereo (10 * 44100) })
    {
        test::processInBlocks (signal, 512,
                               [&] (juce::AudioBuffer<float>& b) { phaseNetwork.process (b, test::factoryPhaseNetworkControls(), mono); });
        test::processInBlocks (signal, 512, [&] (juce::AudioBuffer<float>& b) { legacyNetwork.process (b, test::factoryLegacyControls(), mono); });
    }

    const auto& state = phaseNetwork.getState();
    for (double value : { state.bandS1, state.bandS2, state.lowStageState, state.highStageState, legacyNetwork.getRangeSection().bandState,
                          legacyNetwork.getRangeSection().lowpassState, legacyNetwork.getUpperSection().allpassState })
        EXPECT_NE (std::fpclassify (value), FP_SUBNORMAL);
}

} // namespace vorn

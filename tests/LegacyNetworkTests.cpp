#include "TestSupport.h"

namespace vorn
{
namespace
{
    constexpr size_t latency = 60;

    std::unique_ptr<Processor> makeLegacy (double rate, int blockSize, float width = 100.0f, bool monoInput = false)
    {
        auto p = test::makeOnBus (monoInput);
        p->useLegacyCircuit = true;
        test::setParameter (*p, "width", width);
        p->prepareToPlay (rate, blockSize);
        return p;
    }
} // namespace

TEST (LegacyNetwork, SectionFrequenciesAndTheirLimit)
{
    // tan(pi f / rate) of the range section and of the upper one at 30/7 of the range, each held
    // below 0.42 of the rate.
    struct Case
    {
        double rate;
        float range;
        double rangeHz, upperHz;
    };
    const Case cases[] = {
        { 48000.0, 630.0f, 630.0, 2700.0 },
        { 48000.0, 1400.0f, 1400.0, 6000.0 },
        { 11025.0, 1400.0f, 1400.0, 0.42 * 11025.0 },
        { 3000.0, 1400.0f, 0.42 * 3000.0, 0.42 * 3000.0 },
        { 192000.0, 300.0f, 300.0, 300.0 * 30.0 / 7.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.rate) + " Hz, range " + juce::String (c.range));
        LegacyNetwork network { 60 };
        network.prepare ({ c.rate, 512 }, { 100.0f, c.range });

        const double pi = juce::MathConstants<double>::pi;
        EXPECT_NEAR (network.getRangeSection().tanWarp, std::tan (pi * c.rangeHz / c.rate), 1.0e-9);
        EXPECT_NEAR (network.getUpperSection().tanWarp, std::tan (pi * c.upperHz / c.rate), 1.0e-9);

        const double t = network.getRangeSection().tanWarp;
        EXPECT_DOUBLE_EQ (network.getRangeSection().svfScale, 1.0 / ((t + 1.25) * t + 1.0));
        EXPECT_DOUBLE_EQ (network.getRangeSection().allpassCoefficient, t / (t + 1.0));
    }

    // Reference values at 48 kHz and the default range.
    LegacyNetwork network { 60 };
    network.prepare ({ 48000.0, 512 }, test::factoryLegacyControls());
    EXPECT_NEAR (network.getRangeSection().tanWarp, 0.04125679, 5.0e-9);
    EXPECT_NEAR (network.getUpperSection().tanWarp, 0.1785773, 5.0e-8);

    // A reset puts both sections at rest: no cutoff until the next sample computes it.
    network.reset();
    EXPECT_EQ (network.getRangeSection().tanWarp, 0.0);
    EXPECT_EQ (network.getUpperSection().svfScale, 1.0);
}

TEST (LegacyNetwork, WidthZeroPassesEachChannelSixtySamplesLate)
{
    for (double rate : { 44100.0, 48000.0 })
    {
        auto p = makeLegacy (rate, 512, 0.0f);
        const auto input = test::noise (5000, 1.0f, 21);
        const auto out = test::process (*p, input, 512);

        for (size_t n = 0; n < input.size(); ++n)
        {
            ASSERT_EQ (out.left[n], n < latency ? 0.0f : input.left[n - latency]) << n;
            ASSERT_EQ (out.right[n], n < latency ? 0.0f : input.right[n - latency]) << n;
        }
    }
}

TEST (LegacyNetwork, MonoGivesTheMidOnBothSides)
{
    auto p = makeLegacy (48000.0, 512);
    test::setParameter (*p, "mono", 1.0f);
    const auto input = test::noise (6000, 1.0f, 22);
    const auto out = test::process (*p, input, 512);

    // After the 15 ms glide (720 samples) and the latency, both outputs are the mid.
    for (size_t n = 1000; n < input.size(); ++n)
    {
        const auto mid = (float) (((double) input.left[n - latency] + (double) input.right[n - latency]) * 0.5);
        ASSERT_EQ (out.left[n], mid) << n;
        ASSERT_EQ (out.right[n], mid) << n;
    }
}

TEST (LegacyNetwork, SingleInputChannelHasNoInputSide)
{
    const auto input = test::noise (4000, 0.7f, 23);
    test::Stereo garbageRight = input;
    std::fill (garbageRight.right.begin(), garbageRight.right.end(), 1.0e30f);
    test::Stereo doubledLeft = input;
    doubledLeft.right = doubledLeft.left;

    auto monoBus = makeLegacy (48000.0, 512, 100.0f, true);
    auto stereoBus = makeLegacy (48000.0, 512, 100.0f);
    const auto outMono = test::process (*monoBus, garbageRight, 512);
    const auto outStereo = test::process (*stereoBus, doubledLeft, 512);
    EXPECT_EQ (outMono.left, outStereo.left);
    EXPECT_EQ (outMono.right, outStereo.right);

    // The synthesised side is there: left and right differ, and their sum is twice the input.
    double difference = 0.0;
    for (size_t n = latency; n < input.size(); ++n)
    {
        difference = std::max (difference, (double) std::abs (outMono.left[n] - outMono.right[n]));
        ASSERT_NEAR (outMono.left[n] + outMono.right[n], 2.0f * input.left[n - latency], 1.0e-5f) << n;
    }
    EXPECT_GT (difference, 0.05);
}

TEST (LegacyNetwork, TheFiveCircuitKnobsOfThe245FNetworkChangeNothing)
{
    const auto input = test::noise (32 * 256, 0.9f, 24);
    auto reference = makeLegacy (48000.0, 256);
    const auto expected = test::process (*reference, input, 256);

    auto p = makeLegacy (48000.0, 256);
    test::Stereo out (input.size());
    for (size_t start = 0; start < input.size(); start += 256)
    {
        const float knob = (float) ((start / 256) % 11);
        test::setParameter (*p, "gain", knob);
        test::setParameter (*p, "separation", 10.0f - knob);
        test::setParameter (*p, "low", knob);
        test::setParameter (*p, "high", 10.0f - knob);
        test::setParameter (*p, "headroom", (start / 256) % 2 == 0 ? 0.0f : 1.0f);

        test::Stereo piece (256);
        std::copy_n (input.left.begin() + (long) start, 256, piece.left.begin());
        std::copy_n (input.right.begin() + (long) start, 256, piece.right.begin());
        const auto processed = test::process (*p, piece, 256);
        std::copy (processed.left.begin(), processed.left.end(), out.left.begin() + (long) start);
        std::copy (processed.right.begin(), processed.right.end(), out.right.begin() + (long) start);
    }

    EXPECT_EQ (out.left, expected.left);
    EXPECT_EQ (out.right, expected.right);
}

TEST (LegacyNetwork, RangeRampReachesTheFiltersEverySixteenSamples)
{
    LegacyNetwork network { 60 };
    network.prepare ({ 48000.0, 512 }, test::factoryLegacyControls());
    auto mono = test::steadyStereo();

    juce::AudioBuffer<float> block (2, 100);
    block.clear();
    network.process (block, test::factoryLegacyControls(), mono); // leaves the counter mid-cycle at 100 % 16 = 4

    const LegacyNetwork::Controls targets { 100.0f, 1200.0f };
    std::vector<double> tanWarpPerSample;
    block.setSize (2, 1);
    for (int n = 0; n < 1920 + 64; ++n)
    {
        block.clear();
        network.process (block, targets, mono);
        tanWarpPerSample.push_back (network.getRangeSection().tanWarp);
    }

    // Samples are counted from the last reset: 100 processed before, so refreshes fall on the
    // samples where (100 + n) is a multiple of 16.
    int changes = 0;
    for (size_t n = 1; n < tanWarpPerSample.size(); ++n)
    {
        if (! exactlyEqual (tanWarpPerSample[n], tanWarpPerSample[n - 1]))
        {
            ++changes;
            EXPECT_EQ ((100 + n) % 16, 0u) << n;
        }
    }

    // The 1920-step ramp is seen by the refreshes at samples 12, 28, ... 1932, the last of which
    // is the first after the ramp's end and takes its final value: 121 changes.
    EXPECT_EQ (changes, 121);
    EXPECT_NE (tanWarpPerSample[12], tanWarpPerSample[11]);
    EXPECT_NEAR (tanWarpPerSample.back(), std::tan (juce::MathConstants<double>::pi * 1200.0 / 48000.0), 1.0e-12);
}

} // namespace vorn

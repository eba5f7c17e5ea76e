#include "TestSupport.h"

namespace vorn
{
namespace
{
    constexpr size_t latency = 60;

    /** Both circuits set to pass a DC input through at exactly 1.0 (legacy: width 0; 245F:
        separation 0, headroom off, default gain), so that the output shows the switch gain. */
    std::unique_ptr<Processor> makeTransparent (double rate, int blockSize)
    {
        auto p = std::make_unique<Processor>();
        test::setParameter (*p, "width", 0.0f);
        test::setParameter (*p, "separation", 0.0f);
        test::setParameter (*p, "headroom", 0.0f);
        p->prepareToPlay (rate, blockSize);
        return p;
    }

    test::Stereo dc (size_t length, float value = 1.0f)
    {
        test::Stereo s (length);
        std::fill (s.left.begin(), s.left.end(), value);
        std::fill (s.right.begin(), s.right.end(), value);
        return s;
    }
} // namespace

TEST (CircuitSwitch, FadeOutSwapAndFadeInTiming)
{
    struct Case { double rate; int fade; size_t zeroFrom; size_t fadeInEndNextBlock; };
    const Case cases[] = {
        { 48000.0, 384, 383, 255 },
        { 44100.0, 352, 351, 223 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        auto p = makeTransparent (c.rate, 512);
        ProcessorInternals internals (*p);
        test::process (*p, dc (4096), 512);   // the latency line is full of the DC

        p->useLegacyCircuit = true;
        const auto first = test::process (*p, dc (512), 512);

        // Fade out from the first sample; silent from the ramp's last step to the piece end.
        for (size_t n = 0; n < c.zeroFrom; ++n)
            ASSERT_NEAR (first.left[n], 1.0f - (float) (n + 1) / (float) c.fade, 1.0e-5f) << n;
        for (size_t n = c.zeroFrom; n < 384; ++n)
        {
            ASSERT_EQ (first.left[n], 0.0f) << n;
            ASSERT_EQ (first.right[n], 0.0f) << n;
        }

        // The swap happens at sample 384, where the next 64-sample piece starts. The new circuit
        // starts from rest: its latency line gives silence for 60 samples, then the fade-in shows.
        EXPECT_TRUE (internals.legacyCircuitActive());
        for (size_t n = 384; n < 384 + latency; ++n)
            ASSERT_EQ (first.left[n], 0.0f) << n;
        for (size_t n = 384 + latency; n < 512; ++n)
            ASSERT_NEAR (first.left[n], (float) (n - 383) / (float) c.fade, 1.0e-5f) << n;

        const auto second = test::process (*p, dc (512), 512);
        for (size_t n = 0; n < c.fadeInEndNextBlock; ++n)
            ASSERT_NEAR (second.left[n], (float) (n + 512 - 383) / (float) c.fade, 1.0e-5f) << n;
        for (size_t n = c.fadeInEndNextBlock; n < 512; ++n)
            ASSERT_EQ (second.left[n], 1.0f) << n;
        EXPECT_EQ (internals.circuitSwitchGain().getCurrentValue(), 1.0f);

        EXPECT_EQ (test::process (*p, dc (512), 512).left, dc (512).left);
    }
}

TEST (CircuitSwitch, RevertedRequestRampsBackWithoutASwap)
{
    auto p = makeTransparent (48000.0, 512);
    ProcessorInternals internals (*p);
    test::process (*p, dc (4096), 512);

    p->useLegacyCircuit = true;
    const auto down = test::process (*p, dc (128), 128);
    EXPECT_NEAR (down.left[127], 1.0f - 128.0f / 384.0f, 1.0e-5f);

    p->useLegacyCircuit = false;
    const auto up = test::process (*p, dc (1024), 1024);
    EXPECT_FALSE (internals.legacyCircuitActive());

    // A new full-length ramp from the present gain: no restart, so no gap from an empty latency
    // line either.
    const float start = 1.0f - 128.0f / 384.0f;
    for (size_t n = 0; n < 384; ++n)
        ASSERT_NEAR (up.left[n], start + (1.0f - start) * (float) (n + 1) / 384.0f, 1.0e-5f) << n;
    for (size_t n = 384; n < up.size(); ++n)
        ASSERT_EQ (up.left[n], 1.0f) << n;
}

TEST (CircuitSwitch, SteadyOutputIsTheCircuitsOwnOutput)
{
    // No gain is applied once a switch is over, not even a gain of exactly 1.
    for (bool legacy : { false, true })
    {
        auto viaCallback = std::make_unique<Processor>();
        auto direct = std::make_unique<Processor>();
        viaCallback->useLegacyCircuit = legacy;
        direct->useLegacyCircuit = legacy;
        viaCallback->prepareToPlay (48000.0, 512);
        direct->prepareToPlay (48000.0, 512);

        const auto input = test::noise (2048, 1.5f, 31);
        const auto out = test::process (*viaCallback, input, 512);

        juce::AudioBuffer<float> buffer (2, 512);
        for (size_t start = 0; start < input.size(); start += 512)
        {
            std::copy_n (input.left.data() + start, 512, buffer.getWritePointer (0));
            std::copy_n (input.right.data() + start, 512, buffer.getWritePointer (1));
            ProcessorInternals (*direct).processCircuits (buffer);
            for (size_t i = 0; i < 512; ++i)
            {
                ASSERT_EQ (out.left[start + i], buffer.getSample (0, (int) i));
                ASSERT_EQ (out.right[start + i], buffer.getSample (1, (int) i));
            }
        }
    }
}

TEST (CircuitSwitch, RestartAtTheSwapClearsTheNewCircuitsState)
{
    auto p = test::makePrepared (48000.0, 512);
    ProcessorInternals internals (*p);
    test::process (*p, test::noise (4096, 1.0f, 33), 512);
    EXPECT_NE (internals.phaseNetwork().bandS1, 0.0);

    p->useLegacyCircuit = true;
    test::process (*p, test::Stereo (384), 384);   // fade to silence, no swap yet
    EXPECT_FALSE (internals.legacyCircuitActive());
    EXPECT_NE (internals.lastLow(), -1.0);

    test::process (*p, test::Stereo (1), 1);   // the swap, then one sample of the legacy circuit
    EXPECT_TRUE (internals.legacyCircuitActive());
    EXPECT_EQ (internals.phaseNetwork().bandS1, 0.0);
    EXPECT_EQ (internals.phaseNetwork().lowStageState, 0.0);
    EXPECT_EQ (internals.lastLow(), -1.0);
    EXPECT_EQ (internals.lastHigh(), -1.0);
    EXPECT_EQ (internals.legacyCounter(), 1);
    EXPECT_EQ (internals.latencyDelay().getMagnitude (0, internals.latencyDelay().getNumSamples()), 0.0f);
}

TEST (Bypass, OutputIsTheInputSixtySamplesLate)
{
    struct Case { int announced, hostBlock; bool monoInput; };
    for (auto c : { Case { 128, 50, false }, Case { 128, 128, false }, Case { 128, 300, false }, Case { 128, 1000, false },
                    Case { 1, 77, false }, Case { 512, 512, true }, Case { 64, 333, true } })
    {
        SCOPED_TRACE (juce::String (c.announced) + " / " + juce::String (c.hostBlock) + (c.monoInput ? " mono" : ""));
        auto p = test::makePrepared (48000.0, c.announced, c.monoInput);
        const auto input = test::noise (3000, 1.0f, 41);
        const auto out = test::process (*p, input, c.hostBlock, true);

        for (size_t n = 0; n < input.size(); ++n)
        {
            const float left = n < latency ? 0.0f : input.left[n - latency];
            const float right = n < latency ? 0.0f : (c.monoInput ? input.left : input.right)[n - latency];
            ASSERT_EQ (out.left[n], left) << n;
            ASSERT_EQ (out.right[n], right) << n;
        }
    }
}

TEST (Bypass, EnteringAndLeavingKeepsTheTimeline)
{
    // With the legacy circuit at width 0 the processed output is the input 60 samples late too,
    // so alternating blocks must splice into one unbroken delayed signal.
    auto p = std::make_unique<Processor>();
    p->useLegacyCircuit = true;
    test::setParameter (*p, "width", 0.0f);
    p->prepareToPlay (48000.0, 256);

    const auto input = test::noise (256 * 24, 1.0f, 42);
    test::Stereo out (input.size());
    for (size_t block = 0; block < 24; ++block)
    {
        test::Stereo piece (256);
        std::copy_n (input.left.begin() + (long) (block * 256), 256, piece.left.begin());
        std::copy_n (input.right.begin() + (long) (block * 256), 256, piece.right.begin());
        const bool bypassed = (block / 3) % 2 == 1;
        const auto processed = test::process (*p, piece, 256, bypassed);
        std::copy (processed.left.begin(), processed.left.end(), out.left.begin() + (long) (block * 256));
        std::copy (processed.right.begin(), processed.right.end(), out.right.begin() + (long) (block * 256));
    }

    for (size_t n = 0; n < input.size(); ++n)
    {
        ASSERT_EQ (out.left[n], n < latency ? 0.0f : input.left[n - latency]) << n;
        ASSERT_EQ (out.right[n], n < latency ? 0.0f : input.right[n - latency]) << n;
    }
}

TEST (Bypass, SwitchRequestedDuringBypassCompletesUnheard)
{
    auto p = makeTransparent (48000.0, 512);
    ProcessorInternals internals (*p);
    test::process (*p, dc (2048), 512);

    p->useLegacyCircuit = true;
    const auto input = test::noise (2 * 384 + 128 + 512, 0.5f, 43);
    const auto bypassed = test::process (*p, input, 512, true);
    for (size_t n = latency; n < input.size(); ++n)
        ASSERT_EQ (bypassed.left[n], input.left[n - latency]) << n;

    EXPECT_TRUE (internals.legacyCircuitActive());
    EXPECT_EQ (internals.circuitSwitchGain().getCurrentValue(), 1.0f);

    // Leaving bypass, the new circuit is heard at full level at once: its output continues the
    // delayed input without any fade.
    const auto after = test::process (*p, dc (512), 512);
    for (size_t n = 0; n < 512; ++n)
        ASSERT_EQ (after.left[n], n < latency ? input.left[input.size() - latency + n] : 1.0f) << n;
}

TEST (Bypass, DelayLineRecordingRules)
{
    auto p = test::makePrepared (48000.0, 1024);
    ProcessorInternals internals (*p);

    // An empty block changes nothing.
    test::process (*p, test::noise (10, 1.0f, 44), 10);
    const auto before = internals.bypassDelay().getReadPointer (0)[9];
    juce::AudioBuffer<float> empty (2, 0);
    juce::MidiBuffer midi;
    p->processBlock (empty, midi);
    EXPECT_EQ (internals.bypassDelayPos(), 10);
    EXPECT_EQ (internals.bypassDelay().getReadPointer (0)[9], before);

    // A block longer than the line leaves its last 60 samples there, the oldest at the write
    // position, which moves as if every sample had been written.
    const auto input = test::noise (512, 1.0f, 45);
    test::process (*p, input, 512);
    EXPECT_EQ (internals.bypassDelayPos(), (10 + 512) % 60);
    for (int k = 0; k < 60; ++k)
    {
        const int slot = (internals.bypassDelayPos() + k) % 60;
        EXPECT_EQ (internals.bypassDelay().getSample (0, slot), input.left[452 + (size_t) k]) << k;
        EXPECT_EQ (internals.bypassDelay().getSample (1, slot), input.right[452 + (size_t) k]) << k;
    }
}

TEST (CircuitState, RestoredLegacyStateRunsFromTheFirstBlockWithoutAFade)
{
    const auto legacyState = test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"0\"/></VORN_TEVRAN_STEREO>");

    // Loaded before preparation: the legacy network runs at once.
    auto p = std::make_unique<Processor>();
    test::load (*p, legacyState);
    p->prepareToPlay (48000.0, 512);
    ProcessorInternals internals (*p);
    EXPECT_TRUE (internals.legacyCircuitActive());
    const auto input = test::noise (1024, 1.0f, 51);
    const auto out = test::process (*p, input, 512);
    for (size_t n = latency; n < input.size(); ++n)
        ASSERT_EQ (out.left[n], input.left[n - latency]) << n;

    // Loaded while running: the output fades out and the swap waits for silence.
    auto running = makeTransparent (48000.0, 512);
    test::process (*running, dc (1024), 512);
    test::load (*running, legacyState);
    const auto faded = test::process (*running, dc (512), 512);
    EXPECT_NEAR (faded.left[191], 0.5f, 1.0e-5f);
    EXPECT_EQ (faded.left[383], 0.0f);
    EXPECT_TRUE (ProcessorInternals (*running).legacyCircuitActive());

    // Preparing again ends a fade at once.
    running->useLegacyCircuit = false;
    test::process (*running, dc (64), 64);
    running->prepareToPlay (48000.0, 512);
    EXPECT_FALSE (ProcessorInternals (*running).legacyCircuitActive());
    EXPECT_EQ (ProcessorInternals (*running).circuitSwitchGain().getCurrentValue(), 1.0f);
}

} // namespace vorn

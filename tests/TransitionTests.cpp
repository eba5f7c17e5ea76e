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

TEST (CircuitSwitchInTheProcessor, FadeOutRestartAtSilenceFadeIn)
{
    // At 48 kHz the fade is 384 samples each way. The circuits swap at sample 384, where the next
    // 64-sample piece starts, and the new one starts from rest: its latency line gives silence
    // for 60 samples before the fade-in shows.
    auto p = makeTransparent (48000.0, 512);
    test::process (*p, dc (4096), 512); // the latency line is full of the DC

    p->useLegacyCircuit = true;
    const auto first = test::process (*p, dc (512), 512);
    for (size_t n = 0; n < 383; ++n)
        ASSERT_NEAR (first.left[n], 1.0f - (float) (n + 1) / 384.0f, 1.0e-5f) << n;
    for (size_t n = 383; n < 384 + latency; ++n)
    {
        ASSERT_EQ (first.left[n], 0.0f) << n;
        ASSERT_EQ (first.right[n], 0.0f) << n;
    }
    for (size_t n = 384 + latency; n < 512; ++n)
        ASSERT_NEAR (first.left[n], (float) (n - 383) / 384.0f, 1.0e-5f) << n;
    EXPECT_EQ (p->runningCircuit(), Circuit::legacyNetwork);

    const auto second = test::process (*p, dc (512), 512);
    for (size_t n = 0; n < 255; ++n)
        ASSERT_NEAR (second.left[n], (float) (n + 512 - 383) / 384.0f, 1.0e-5f) << n;
    for (size_t n = 255; n < 512; ++n)
        ASSERT_EQ (second.left[n], 1.0f) << n;

    EXPECT_EQ (test::process (*p, dc (512), 512).left, dc (512).left);
}

TEST (CircuitSwitchInTheProcessor, OutputIsTheActiveCircuitsOwnOutput)
{
    // Once no switch is under way the processor adds nothing: its output is the circuit's, bit
    // for bit, not even multiplied by a gain of 1.
    const auto input = test::noise (2048, 1.5f, 31);

    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (legacy ? "legacy" : "245F");
        auto p = std::make_unique<Processor>();
        p->useLegacyCircuit = legacy;
        p->prepareToPlay (48000.0, 512);
        const auto out = test::process (*p, input, 512);

        PhaseNetwork phaseNetwork;
        LegacyNetwork legacyNetwork { (int) latency };
        phaseNetwork.prepare ({ 48000.0, 512 }, test::factoryPhaseNetworkControls());
        legacyNetwork.prepare ({ 48000.0, 512 }, test::factoryLegacyControls());
        auto mono = test::steadyStereo();

        const auto direct = test::processInBlocks (input, 512,
                                                   [&] (juce::AudioBuffer<float>& b)
                                                   {
                                                       if (legacy)
                                                           legacyNetwork.process (b, test::factoryLegacyControls(), mono);
                                                       else
                                                           phaseNetwork.process (b, test::factoryPhaseNetworkControls(), mono);
                                                   });

        EXPECT_EQ (out.left, direct.left);
        EXPECT_EQ (out.right, direct.right);
    }
}

TEST (Bypass, OutputIsTheInputSixtySamplesLate)
{
    struct Case
    {
        int announced, hostBlock;
        bool monoInput;
    };
    for (auto c : { Case { 128, 50, false }, Case { 128, 128, false }, Case { 128, 300, false }, Case { 128, 1000, false }, Case { 1, 77, false },
                    Case { 512, 512, true }, Case { 64, 333, true } })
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
    test::process (*p, dc (2048), 512);

    p->useLegacyCircuit = true;
    const auto input = test::noise (2 * 384 + 128 + 512, 0.5f, 43);
    const auto bypassed = test::process (*p, input, 512, true);
    for (size_t n = latency; n < input.size(); ++n)
        ASSERT_EQ (bypassed.left[n], input.left[n - latency]) << n;

    EXPECT_EQ (p->runningCircuit(), Circuit::legacyNetwork);

    // Leaving bypass, the new circuit is heard at full level at once: its output continues the
    // delayed input without any fade.
    const auto after = test::process (*p, dc (512), 512);
    for (size_t n = 0; n < 512; ++n)
        ASSERT_EQ (after.left[n], n < latency ? input.left[input.size() - latency + n] : 1.0f) << n;
}

TEST (CircuitState, RestoredLegacyStateRunsFromTheFirstBlockWithoutAFade)
{
    const auto legacyState = test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"1\"><PARAM id=\"width\" value=\"0\"/></VORN_TEVRAN_STEREO>");

    // Loaded before preparation: the legacy network runs at once.
    auto p = std::make_unique<Processor>();
    test::load (*p, legacyState);
    p->prepareToPlay (48000.0, 512);
    EXPECT_EQ (p->runningCircuit(), Circuit::legacyNetwork);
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
    EXPECT_EQ (running->runningCircuit(), Circuit::legacyNetwork);

    // Preparing again ends a fade at once.
    running->useLegacyCircuit = false;
    test::process (*running, dc (64), 64);
    running->prepareToPlay (48000.0, 512);
    EXPECT_EQ (running->runningCircuit(), Circuit::phaseNetwork245F);
    const auto resumed = test::process (*running, dc (256), 256);
    for (size_t n = 0; n < resumed.size(); ++n)
        ASSERT_EQ (resumed.left[n], n < latency ? 0.0f : 1.0f) << n;
}

} // namespace vorn

// The pieces that are about time: the latency delay, the bypass delay and the circuit switch,
// each driven on its own.

#include "AllocationCounter.h"
#include "TestSupport.h"

#include "processing/BypassDelay.h"
#include "processing/CircuitSwitch.h"
#include "dsp/LatencyDelay.h"

namespace vorn
{
namespace
{
    /** A stand-in for the circuits: the legacy one outputs 2, the other 1, so that the output of
        the switch shows both the fade gain and which circuit ran. */
    struct FakeCircuits
    {
        int runs = 0, restarts = 0;

        void run (juce::AudioBuffer<float>& block, Circuit active)
        {
            ++runs;
            for (int c = 0; c < 2; ++c)
                juce::FloatVectorOperations::fill (block.getWritePointer (c), active == Circuit::legacyNetwork ? 2.0f : 1.0f, block.getNumSamples());
        }

        std::vector<float> process (CircuitSwitch& circuitSwitch, int length, Circuit requested)
        {
            juce::AudioBuffer<float> block (2, length);
            circuitSwitch.process (
                block, requested, [this] (juce::AudioBuffer<float>& b, Circuit active) { run (b, active); }, [this] { ++restarts; });

            for (int i = 0; i < length; ++i)
                EXPECT_EQ (block.getSample (0, i), block.getSample (1, i)) << i;
            return { block.getReadPointer (0), block.getReadPointer (0) + length };
        }
    };
} // namespace

TEST (LatencyDelay, GivesBackEachRowExactlyTheLatencyLater)
{
    for (int latency : { 0, 1, 60 })
    {
        SCOPED_TRACE (latency);
        LatencyDelay delay;
        delay.prepare (2, latency);
        EXPECT_EQ (delay.getLatencySamples(), latency);

        for (int n = 0; n < 200; ++n)
        {
            const float left = delay.writeAndRead (0, (float) n + 1.0f);
            const float right = delay.writeAndRead (1, -(float) n - 1.0f);
            delay.advance();
            ASSERT_EQ (left, n < latency ? 0.0f : (float) (n - latency) + 1.0f) << n;
            ASSERT_EQ (right, -left) << n;
        }

        // Cleared, it gives silence for the whole latency again; prepared again, likewise.
        for (bool prepareAgain : { false, true })
        {
            if (prepareAgain)
                delay.prepare (2, latency);
            else
                delay.reset();

            for (int n = 0; n < latency; ++n)
            {
                ASSERT_EQ (delay.writeAndRead (0, 5.0f), 0.0f) << n;
                delay.advance();
            }
        }
    }
}

TEST (LatencyDelay, ABlockInPlaceIsASampleAtATime)
{
    // Blocks shorter than, as long as and longer than the latency, empty and single ones, with
    // silence among them: the samples, whether the line is silent, and every later sample are
    // those of one writeAndRead() and advance() per sample.
    for (int latency : { 0, 1, 60 })
    {
        SCOPED_TRACE (latency);
        LatencyDelay blockwise, samplewise;
        blockwise.prepare (1, latency);
        samplewise.prepare (1, latency);

        std::mt19937 random (3);
        std::uniform_real_distribution<float> sample (-1.0f, 1.0f);
        int n = 0;

        for (int length : { 7, 0, 1, 60, 61, 59, 200, 3, 512, 60, 1, 1, 130 })
        {
            SCOPED_TRACE (length);
            const bool silent = length == 60 && n % 2 == 1;
            std::vector<float> block ((size_t) length);
            for (auto& value : block)
                value = silent ? 0.0f : sample (random);

            std::vector<float> expected (block);
            for (auto& value : expected)
            {
                value = samplewise.writeAndRead (0, value);
                samplewise.advance();
            }

            blockwise.delayInPlace (block.data(), length);
            EXPECT_EQ (block, expected);
            EXPECT_EQ (blockwise.isSilent(), samplewise.isSilent());
            ++n;
        }

        // Silence until both lines are empty: they say so at the same sample.
        for (int i = 0; i <= latency + 1; ++i)
        {
            float value = 0.0f;
            blockwise.delayInPlace (&value, 1);
            EXPECT_EQ (value, samplewise.writeAndRead (0, 0.0f));
            samplewise.advance();
            EXPECT_EQ (blockwise.isSilent(), samplewise.isSilent()) << i;
        }
        EXPECT_TRUE (blockwise.isSilent());
    }
}

TEST (BypassDelay, RecordingAndExchangeRules)
{
    constexpr int latency = 60;
    BypassDelay delay;
    delay.prepare (latency, 1024);

    auto bufferOf = [] (const test::Stereo& s)
    {
        juce::AudioBuffer<float> b (2, (int) s.size());
        std::copy (s.left.begin(), s.left.end(), b.getWritePointer (0));
        std::copy (s.right.begin(), s.right.end(), b.getWritePointer (1));
        return b;
    };

    // What the line gives back for a bypassed piece of input: the input `latency` samples earlier.
    auto exchanged = [&delay, &bufferOf] (const test::Stereo& input)
    {
        auto piece = bufferOf (input);
        delay.exchange (piece);
        piece.clear();
        delay.copyDelayedInto (piece);
        test::Stereo delayed (input.size());
        std::copy_n (piece.getReadPointer (0), input.size(), delayed.left.begin());
        std::copy_n (piece.getReadPointer (1), input.size(), delayed.right.begin());
        return delayed;
    };

    // Prepared: the line holds silence. An empty block records nothing: ten samples recorded
    // around one come out right after the silence before them.
    const auto ten = test::noise (10, 1.0f, 44);
    delay.record (bufferOf (ten));
    delay.record (juce::AudioBuffer<float> (2, 0));
    const auto first = exchanged (test::Stereo (latency));
    for (size_t n = 0; n < (size_t) latency; ++n)
    {
        const bool recorded = n >= (size_t) latency - 10;
        ASSERT_EQ (first.left[n], recorded ? ten.left[n - (latency - 10)] : 0.0f) << n;
        ASSERT_EQ (first.right[n], recorded ? ten.right[n - (latency - 10)] : 0.0f) << n;
    }

    // A block longer than the line leaves its last 60 samples there; exchanging pieces of any
    // length then gives the input exactly 60 samples late, continuing what was recorded.
    const auto input = test::noise (512, 1.0f, 45);
    delay.record (bufferOf (input));
    const auto more = test::noise (700, 1.0f, 46);
    test::Stereo delayed (more.size());
    size_t pos = 0;
    for (int length : { 1, 59, 60, 61, 300, 219 })
    {
        test::Stereo piece ((size_t) length);
        std::copy_n (more.left.begin() + (long) pos, length, piece.left.begin());
        std::copy_n (more.right.begin() + (long) pos, length, piece.right.begin());
        const auto out = exchanged (piece);
        std::copy (out.left.begin(), out.left.end(), delayed.left.begin() + (long) pos);
        std::copy (out.right.begin(), out.right.end(), delayed.right.begin() + (long) pos);
        pos += (size_t) length;
    }
    ASSERT_EQ (pos, more.size());
    for (size_t n = 0; n < more.size(); ++n)
    {
        ASSERT_EQ (delayed.left[n], n < latency ? input.left[452 + n] : more.left[n - latency]) << n;
        ASSERT_EQ (delayed.right[n], n < latency ? input.right[452 + n] : more.right[n - latency]) << n;
    }

    // Prepared again with the same sizes: silenced, without allocating.
    if (test::allocationCountingAvailable())
    {
        test::ScopedAllocationCounter allocations;
        delay.prepare (latency, 1024);
        EXPECT_EQ (allocations.count(), 0u);
    }
    else
    {
        delay.prepare (latency, 1024);
    }
    const auto afterPrepare = exchanged (test::noise ((size_t) latency, 1.0f, 47));
    EXPECT_EQ (std::count (afterPrepare.left.begin(), afterPrepare.left.end(), 0.0f), latency);
    EXPECT_EQ (std::count (afterPrepare.right.begin(), afterPrepare.right.end(), 0.0f), latency);

    // A plug-in without latency still holds one sample: the input one sample late.
    delay.prepare (0, 16);
    const auto two = test::noise (2, 1.0f, 48);
    const auto oneLate = exchanged (two);
    EXPECT_EQ (oneLate.left[0], 0.0f);
    EXPECT_EQ (oneLate.left[1], two.left[0]);
    EXPECT_EQ (oneLate.right[1], two.right[0]);
}

TEST (CircuitSwitch, FadeOutSwapAndFadeInTiming)
{
    // The linear ramp reaches exactly 0 at its last step; the swap waits for the next 64-sample
    // piece, and the fade-in starts there.
    struct Case
    {
        double rate;
        int fade;
        size_t zeroFrom;
        size_t fadeInEndNextBlock;
    };
    const Case cases[] = {
        { 48000.0, 384, 383, 255 },
        { 44100.0, 352, 351, 223 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.rate);
        CircuitSwitch circuitSwitch;
        FakeCircuits circuits;
        circuitSwitch.prepare (c.rate, Circuit::phaseNetwork245F);

        // Steady: the whole block in one run, the circuit's own output, no gain.
        EXPECT_EQ (circuits.process (circuitSwitch, 512, Circuit::phaseNetwork245F), std::vector<float> (512, 1.0f));
        EXPECT_EQ (circuits.runs, 1);

        const auto first = circuits.process (circuitSwitch, 512, Circuit::legacyNetwork);
        for (size_t n = 0; n < c.zeroFrom; ++n)
            ASSERT_NEAR (first[n], 1.0f - (float) (n + 1) / (float) c.fade, 1.0e-5f) << n;
        for (size_t n = c.zeroFrom; n < 384; ++n)
            ASSERT_EQ (first[n], 0.0f) << n;

        // The swap at sample 384 restarts the circuits once; the legacy circuit fades in.
        EXPECT_EQ (circuits.restarts, 1);
        EXPECT_EQ (circuitSwitch.activeCircuit(), Circuit::legacyNetwork);
        for (size_t n = 384; n < 512; ++n)
            ASSERT_NEAR (first[n], 2.0f * (float) (n - 383) / (float) c.fade, 2.0e-5f) << n;

        const auto second = circuits.process (circuitSwitch, 512, Circuit::legacyNetwork);
        for (size_t n = 0; n < c.fadeInEndNextBlock; ++n)
            ASSERT_NEAR (second[n], 2.0f * (float) (n + 512 - 383) / (float) c.fade, 2.0e-5f) << n;
        for (size_t n = c.fadeInEndNextBlock; n < 512; ++n)
            ASSERT_EQ (second[n], 2.0f) << n;
        EXPECT_EQ (circuitSwitch.getGain(), 1.0f);

        // Steady again: one run for the whole block.
        const int runsBefore = circuits.runs;
        EXPECT_EQ (circuits.process (circuitSwitch, 512, Circuit::legacyNetwork), std::vector<float> (512, 2.0f));
        EXPECT_EQ (circuits.runs, runsBefore + 1);
        EXPECT_EQ (circuits.restarts, 1);
    }
}

TEST (CircuitSwitch, RevertedRequestRampsBackWithoutASwapAndPreparationEndsAFade)
{
    CircuitSwitch circuitSwitch;
    FakeCircuits circuits;
    circuitSwitch.prepare (48000.0, Circuit::phaseNetwork245F);

    const auto down = circuits.process (circuitSwitch, 128, Circuit::legacyNetwork);
    EXPECT_NEAR (down[127], 1.0f - 128.0f / 384.0f, 1.0e-5f);

    // A new full-length ramp from the present gain, with no swap and no restart.
    const auto up = circuits.process (circuitSwitch, 1024, Circuit::phaseNetwork245F);
    EXPECT_EQ (circuitSwitch.activeCircuit(), Circuit::phaseNetwork245F);
    EXPECT_EQ (circuits.restarts, 0);
    const float start = 1.0f - 128.0f / 384.0f;
    for (size_t n = 0; n < 384; ++n)
        ASSERT_NEAR (up[n], start + (1.0f - start) * (float) (n + 1) / 384.0f, 1.0e-5f) << n;
    for (size_t n = 384; n < up.size(); ++n)
        ASSERT_EQ (up[n], 1.0f) << n;

    // An empty block during a fade does nothing; preparation adopts the request at once.
    circuits.process (circuitSwitch, 64, Circuit::legacyNetwork);
    const float midFade = circuitSwitch.getGain();
    EXPECT_TRUE (circuits.process (circuitSwitch, 0, Circuit::legacyNetwork).empty());
    EXPECT_EQ (circuitSwitch.getGain(), midFade);

    circuitSwitch.prepare (48000.0, Circuit::legacyNetwork);
    EXPECT_EQ (circuitSwitch.activeCircuit(), Circuit::legacyNetwork);
    EXPECT_EQ (circuitSwitch.getGain(), 1.0f);
    EXPECT_EQ (circuits.process (circuitSwitch, 100, Circuit::legacyNetwork), std::vector<float> (100, 2.0f));
    EXPECT_EQ (circuits.restarts, 0);
}

} // namespace vorn

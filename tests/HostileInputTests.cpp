// Audio that is not a number, or absurdly loud, from a broken plug-in upstream: it must never
// leave either circuit broken.

#include "TestSupport.h"

#include "processing/NonFiniteInput.h"

#include <cmath>

namespace vorn
{
namespace
{
    constexpr size_t latency = 60;
    constexpr int block = 512;

    struct Arrangement
    {
        bool legacy = false;
        bool monoInput = false;
        bool headroom = true;
        int switchBeforeBlock = -1; // the circuit request flips before this host block
    };

    /** Renders 0.5 s of noise at 48 kHz through a fresh processor, in host blocks of 512. */
    test::Stereo render (const Arrangement& setup, const test::Stereo& input)
    {
        auto p = test::makeOnBus (setup.monoInput);
        p->useLegacyCircuit = setup.legacy;
        test::setParameter (*p, "headroom", setup.headroom ? 1.0f : 0.0f);
        p->prepareToPlay (48000.0, block);

        juce::MidiBuffer midi;
        int index = 0;
        return test::processInBlocks (input, block,
                                      [&] (juce::AudioBuffer<float>& b)
                                      {
                                          if (index++ == setup.switchBeforeBlock)
                                              p->useLegacyCircuit = ! p->useLegacyCircuit.load();
                                          p->processBlock (b, midi);
                                      });
    }

    bool allFinite (const test::Stereo& s)
    {
        for (const auto* channel : { &s.left, &s.right })
            for (float v : *channel)
                if (! std::isfinite (v))
                    return false;
        return true;
    }

    /** The same input with `value` from `at` on for `length` samples, in the channel(s) that carry
        input (and in the unused right channel of a mono bus too). */
    test::Stereo poisoned (const test::Stereo& input, float value, size_t at, size_t length, bool monoInput)
    {
        auto s = input;
        for (size_t n = at; n < at + length; ++n)
        {
            s.left[n] = value;
            if (monoInput)
                s.right[n] = value;
        }
        return s;
    }
} // namespace

TEST (NonFiniteInput, SilencesOnlyWhatIsNotANumber)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float largest = std::numeric_limits<float>::max();
    const float smallest = std::numeric_limits<float>::denorm_min();

    std::vector<float> samples { 0.5f, nan, -inf, inf, largest, -largest, smallest, -0.0f, -nan };
    silenceNonFiniteSamples (samples.data(), (int) samples.size());

    const std::vector<float> expected { 0.5f, 0.0f, 0.0f, 0.0f, largest, -largest, smallest, -0.0f, 0.0f };
    ASSERT_EQ (samples.size(), expected.size());
    for (size_t i = 0; i < samples.size(); ++i)
        EXPECT_EQ (test::floatBits (samples[i]), test::floatBits (expected[i])) << i;

    // Longer blocks are looked at in runs: one bad sample anywhere, at the edges of the runs and
    // in the tail after the last, among the largest finite values, is found and alone silenced.
    const float signalling = std::numeric_limits<float>::signaling_NaN();
    for (float bad : { nan, -nan, signalling, inf, -inf })
    {
        for (size_t position : { 0u, 1u, 63u, 64u, 127u, 128u, 191u, 192u, 199u })
        {
            std::vector<float> longBlock (200);
            for (size_t i = 0; i < longBlock.size(); ++i)
                longBlock[i] = i % 2 == 0 ? largest : -smallest;
            longBlock[position] = bad;

            silenceNonFiniteSamples (longBlock.data(), (int) longBlock.size());

            for (size_t i = 0; i < longBlock.size(); ++i)
                ASSERT_EQ (test::floatBits (longBlock[i]), test::floatBits (i == position ? 0.0f
                                                                            : i % 2 == 0  ? largest
                                                                                          : -smallest))
                    << "bad value " << bad << " at " << position << ", sample " << i;
        }
    }
}

TEST (NonFiniteInput, BothCircuitsTreatItAsSilenceAndRecover)
{
    // Every case: the output stays finite, and is bit for bit what the same instance gives with
    // silence in place of the bad samples. After a run longer than the plug-in's tail (50 ms),
    // 50 ms of good input bring the output to what a fresh instance gives for that input.
    const float values[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity() };
    struct Run
    {
        size_t at, length;
    };
    const Run runs[] = { { 9000, 1 }, { 6000, 4800 } };

    const auto input = test::noise (24000, 0.8f, 61);

    for (bool legacy : { false, true })
        for (bool monoInput : { false, true })
            for (bool headroom : { true, false })
                for (int switchBeforeBlock : { -1, 11 })
                    for (float value : values)
                        for (auto run : runs)
                        {
                            SCOPED_TRACE (juce::String (legacy ? "legacy" : "245F") + (monoInput ? ", mono input" : ", stereo input")
                                          + (headroom ? ", headroom on" : ", headroom off") + (switchBeforeBlock >= 0 ? ", switching" : "")
                                          + ", value " + juce::String (value) + ", run of " + juce::String ((int) run.length));

                            const Arrangement setup { legacy, monoInput, headroom, switchBeforeBlock };
                            const auto out = render (setup, poisoned (input, value, run.at, run.length, monoInput));
                            const auto silenced = render (setup, poisoned (input, 0.0f, run.at, run.length, monoInput));

                            ASSERT_TRUE (allFinite (out));
                            ASSERT_EQ (out.left, silenced.left);
                            ASSERT_EQ (out.right, silenced.right);

                            if (run.length < 2400 || switchBeforeBlock >= 0)
                                continue;

                            // A fresh instance given only what follows the run.
                            const size_t end = run.at + run.length;
                            test::Stereo after (input.size() - end);
                            std::copy (input.left.begin() + (long) end, input.left.end(), after.left.begin());
                            std::copy (input.right.begin() + (long) end, input.right.end(), after.right.begin());
                            const auto fresh = render ({ legacy, monoInput, headroom, -1 }, after);

                            for (size_t n = end + 2400; n < input.size(); ++n)
                            {
                                ASSERT_NEAR (out.left[n], fresh.left[n - end], 1.0e-6f) << n;
                                ASSERT_NEAR (out.right[n], fresh.right[n - end], 1.0e-6f) << n;
                            }
                        }
}

TEST (NonFiniteInput, BypassPassesItAndTheCircuitsStayWell)
{
    // The host's bypass hands back the input as it came, bad samples included; the circuits,
    // running unheard, treat them as silence.
    auto render = [] (float value, bool& bypassPassedIt)
    {
        auto p = test::makePrepared (48000.0, block);
        auto input = test::noise (12 * block, 0.8f, 62);
        input.left[3 * block + 100] = value;

        juce::MidiBuffer midi;
        int index = 0;
        bypassPassedIt = true;
        return test::processInBlocks (input, block,
                                      [&] (juce::AudioBuffer<float>& b)
                                      {
                                          const bool bypassed = index >= 2 && index < 6;
                                          const float expected = b.getSample (0, 100);
                                          if (bypassed)
                                              p->processBlockBypassed (b, midi);
                                          else
                                              p->processBlock (b, midi);

                                          if (index == 3)
                                              bypassPassedIt = test::floatBits (b.getSample (0, 100 + (int) latency)) == test::floatBits (expected);
                                          ++index;
                                      });
    };

    bool passed = false, zeroPassed = false;
    const auto out = render (std::numeric_limits<float>::quiet_NaN(), passed);
    const auto silenced = render (0.0f, zeroPassed);

    EXPECT_TRUE (passed);
    EXPECT_TRUE (std::isnan (out.left[3 * block + 100 + latency]));

    // Once bypass is off again, the output is finite and what silence would have given.
    const std::vector<float> afterBypass (out.left.begin() + 6 * block, out.left.end());
    const std::vector<float> silencedAfterBypass (silenced.left.begin() + 6 * block, silenced.left.end());
    EXPECT_EQ (afterBypass, silencedAfterBypass);
    for (float v : afterBypass)
        ASSERT_TRUE (std::isfinite (v));
}

TEST (NonFiniteInput, AbsurdlyLoudInputRestartsThe245FNetwork)
{
    // Finite input near the largest float overflows the 245F network's arithmetic. The network
    // notices at the end of that block and starts again from rest: from the next block on it
    // sounds exactly as a fresh instance does.
    auto input = test::noise (16 * block, 0.8f, 63);
    for (size_t n = 5 * block + 10; n < 5 * block + 200; ++n)
        input.left[n] = input.right[n] = (n % 2 == 0 ? 1.0f : -1.0f) * std::numeric_limits<float>::max();

    const auto out = render ({}, input);

    test::Stereo after (input.size() - 6 * block);
    std::copy (input.left.begin() + 6 * block, input.left.end(), after.left.begin());
    std::copy (input.right.begin() + 6 * block, input.right.end(), after.right.begin());
    const auto fresh = render ({}, after);

    const std::vector<float> restarted (out.left.begin() + 6 * block, out.left.end());
    EXPECT_EQ (restarted, fresh.left);
    EXPECT_EQ (std::vector<float> (out.right.begin() + 6 * block, out.right.end()), fresh.right);
    EXPECT_TRUE (allFinite (fresh));
}

} // namespace vorn

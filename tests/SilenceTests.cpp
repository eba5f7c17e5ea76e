// Silence at rest goes unfiltered: the circuits see that every state they keep is exactly zero
// and that a block is silent, and then only move their glides and delays on. The output must be
// what filtering every block gives, sample for sample.

#include "AllocationCounter.h"
#include "TestSupport.h"

#include <cmath>

namespace vorn
{
namespace
{
    /** A stretch of the input: music (a sweep with noise, different on each side) or silence. */
    struct Segment
    {
        double seconds;
        bool music;
    };

    test::Stereo alternating (const std::vector<Segment>& segments, double rate, unsigned seed)
    {
        size_t length = 0;
        for (const auto& segment : segments)
            length += (size_t) (segment.seconds * rate);

        test::Stereo s (length);
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> noise (-0.3f, 0.3f);
        double phase = 0.0;
        size_t n = 0;

        for (const auto& segment : segments)
        {
            const auto end = n + (size_t) (segment.seconds * rate);
            for (; n < end; ++n)
            {
                if (segment.music)
                {
                    phase += 2.0 * juce::MathConstants<double>::pi * (60.0 + 40.0 * (double) (n % 4800)) / rate;
                    const float tone = 0.5f * (float) std::sin (phase);
                    s.left[n] = tone + noise (generator);
                    s.right[n] = tone - noise (generator);
                }
                else
                {
                    // Silence from a host may carry either sign of zero.
                    s.left[n] = (n / 100) % 2 == 0 ? 0.0f : -0.0f;
                    s.right[n] = -s.left[n];
                }
            }
        }
        return s;
    }

    /** What the host does at a point in time: gives whether the block starting then is bypassed. */
    using TimedScript = std::function<bool (Processor&, double seconds, std::mt19937&)>;

    struct Scenario
    {
        const char* name;
        double rate;
        int announced;
        std::vector<int> hostBlocks;
        bool monoInput;
        bool legacy;
        std::vector<std::pair<const char*, float>> settings;
        std::vector<Segment> segments;
        TimedScript script;
    };

    bool within (double t, double from, double to) { return t >= from && t < to; }

    /** Every parameter to a random place every 40 ms between two times. */
    void automateBetween (Processor& p, double t, double from, double to, std::mt19937& random)
    {
        if (within (t, from, to) && std::fmod (t - from, 0.04) < 0.011)
        {
            std::uniform_real_distribution<float> unit (0.0f, 1.0f);
            for (auto* id : { "width", "range", "gain", "separation", "low", "high", "mono", "headroom" })
                p.parameters.getParameter (id)->setValueNotifyingHost (unit (random));
        }
    }

    const std::vector<Scenario>& scenarios()
    {
        // Music, silence long enough to come to rest, and the host acting during the silence.
        static const std::vector<Scenario> table = {
            { "245F, automation during silence",
              48000.0,
              512,
              { 512 },
              false,
              false,
              {},
              { { 0.5, true }, { 2.5, false }, { 0.4, true }, { 3.0, false }, { 0.3, true } },
              [] (Processor& p, double t, std::mt19937& r)
              {
                  automateBetween (p, t, 4.9, 6.0, r);
                  return false;
              } },

            { "245F, slowest network, 192 kHz",
              192000.0,
              256,
              { 256 },
              false,
              false,
              { { "low", 0.0f }, { "high", 0.0f } },
              { { 0.3, true }, { 2.5, false }, { 0.2, true }, { 0.5, false } },
              [] (Processor& p, double t, std::mt19937&)
              {
                  // A knob glides across the return of the music.
                  if (within (t, 2.79, 2.7914))
                      test::setParameter (p, "low", 6.0f);
                  return false;
              } },

            { "245F, odd host blocks, 44.1 kHz",
              44100.0,
              64,
              { 1, 7, 64, 100, 1000, 33 },
              false,
              false,
              { { "mono", 1.0f } },
              { { 0.4, true }, { 2.5, false }, { 0.3, true }, { 0.2, false }, { 0.3, true } },
              [] (Processor& p, double t, std::mt19937&)
              {
                  if (within (t, 2.0, 2.005))
                      test::setParameter (p, "mono", 0.0f);
                  if (within (t, 2.2, 2.205))
                      test::setParameter (p, "headroom", 0.0f);
                  return false;
              } },

            { "legacy, range automation during silence, 96 kHz",
              96000.0,
              1024,
              { 1024, 1000 },
              false,
              true,
              {},
              { { 0.5, true }, { 2.0, false }, { 0.3, true }, { 2.0, false }, { 0.3, true } },
              [] (Processor& p, double t, std::mt19937& r)
              {
                  automateBetween (p, t, 3.8, 4.9, r);
                  return false;
              } },

            { "legacy, mono input",
              48000.0,
              512,
              { 512, 77 },
              true,
              true,
              { { "width", 150.0f }, { "range", 300.0f } },
              { { 0.4, true }, { 1.5, false }, { 0.4, true }, { 0.5, false } },
              [] (Processor& p, double t, std::mt19937&)
              {
                  if (within (t, 1.6, 1.62))
                      test::setParameter (p, "range", 1400.0f);
                  return false;
              } },

            { "circuit switches in and into silence",
              48000.0,
              512,
              { 512, 100 },
              false,
              false,
              {},
              { { 0.5, true }, { 2.0, false }, { 0.3, true }, { 2.0, false }, { 0.3, true } },
              [] (Processor& p, double t, std::mt19937&)
              {
                  if (within (t, 2.0, 2.011))
                      p.useLegacyCircuit = true; // in silence at rest
                  if (within (t, 2.79, 2.80))
                      p.useLegacyCircuit = false; // a fade that runs from the music into silence
                  return false;
              } },

            { "bypass in and into silence",
              48000.0,
              256,
              { 256 },
              false,
              true,
              {},
              { { 0.5, true }, { 2.0, false }, { 0.3, true }, { 2.0, false }, { 0.3, true } },
              [] (Processor& p, double t, std::mt19937&)
              {
                  if (within (t, 1.9, 1.91))
                      p.useLegacyCircuit = false; // a switch completed unheard
                  return within (t, 1.5, 2.3) || within (t, 3.0, 3.5);
              } },
        };
        return table;
    }

    struct Render
    {
        test::Stereo output;
        int blocksStartingAtRest = 0;
    };

    Render render (const Scenario& s, bool skipSilence)
    {
        auto p = test::makeOnBus (s.monoInput);
        p->useLegacyCircuit = s.legacy;
        for (const auto& [id, value] : s.settings)
            test::setParameter (*p, id, value);
        p->prepareToPlay (s.rate, s.announced);
        p->setSkipsSilence (skipSilence);

        Render result;
        long long position = 0;
        int previousBlock = -1;

        test::BlockScript script = [&] (Processor& processor, int block, std::mt19937& random)
        {
            // The script runs once before each block: the position is the sum of the blocks so far.
            if (previousBlock >= 0)
                position += s.hostBlocks[(size_t) previousBlock % s.hostBlocks.size()];
            previousBlock = block;

            result.blocksStartingAtRest += processor.isRunningCircuitAtRest() ? 1 : 0;
            return s.script (processor, (double) position / s.rate, random);
        };

        result.output = test::renderScripted (*p, alternating (s.segments, s.rate, 5), s.hostBlocks, script);
        return result;
    }
} // namespace

TEST (Silence, ABlockIsSilentOnlyWhenEverySampleIsZero)
{
    // Zeros of either sign are silence; the smallest number of either sign is not, wherever it
    // stands: at the edges of the runs the block is looked at in, or in the tail after the last.
    std::vector<float> block (200);
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = i % 3 == 0 ? -0.0f : 0.0f;

    EXPECT_TRUE (isSilent (block.data(), (int) block.size()));
    EXPECT_TRUE (isSilent (block.data(), 0));

    for (float sound : { std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(), 1.0f })
    {
        for (size_t position : { 0u, 1u, 63u, 64u, 127u, 128u, 191u, 192u, 199u })
        {
            auto withSound = block;
            withSound[position] = sound;
            EXPECT_FALSE (isSilent (withSound.data(), (int) withSound.size())) << sound << " at " << position;
            EXPECT_TRUE (isSilent (withSound.data(), (int) position)) << "before " << position;
        }
    }
}

TEST (Silence, SkippingItChangesNoSample)
{
    for (const auto& scenario : scenarios())
    {
        SCOPED_TRACE (scenario.name);
        const auto skipped = render (scenario, true);
        const auto filtered = render (scenario, false);

        // The silences reach rest, so the skipping is exercised.
        EXPECT_GT (skipped.blocksStartingAtRest, 10);

        ASSERT_EQ (skipped.output.size(), filtered.output.size());
        size_t differences = 0, firstDifference = 0, nonZero = 0;

        for (size_t n = 0; n < skipped.output.size(); ++n)
        {
            // Equal values; a zero may differ in sign, which no host or listener can tell.
            const bool same =
                exactlyEqual (skipped.output.left[n], filtered.output.left[n]) && exactlyEqual (skipped.output.right[n], filtered.output.right[n]);
            if (! same && differences++ == 0)
                firstDifference = n;
            nonZero += exactlyEqual (skipped.output.left[n], 0.0f) ? 0u : 1u;
        }

        EXPECT_EQ (differences, 0u) << "first at sample " << firstDifference;
        EXPECT_GT (nonZero, skipped.output.size() / 10); // the music came through
    }
}

TEST (Silence, EveryCircuitComesToRestWithinItsDecay)
{
    // After loud music, silence decays to exact zeros in every state under the callbacks'
    // flush-to-zero. The slowest network: both RC stages at their lowest corners, the highest rate.
    struct Case
    {
        const char* name;
        bool legacy;
        double rate;
        std::vector<std::pair<const char*, float>> settings;
    };

    const Case cases[] = {
        { "245F, factory settings, 48 kHz", false, 48000.0, {} },
        { "245F, lowest corners, 48 kHz", false, 48000.0, { { "low", 0.0f }, { "high", 0.0f } } },
        { "245F, lowest corners, 192 kHz", false, 192000.0, { { "low", 0.0f }, { "high", 0.0f } } },
        { "245F, lowest corners, mono, headroom off, 192 kHz",
          false,
          192000.0,
          { { "low", 0.0f }, { "high", 0.0f }, { "mono", 1.0f }, { "headroom", 0.0f } } },
        { "legacy, factory settings, 48 kHz", true, 48000.0, {} },
        { "legacy, lowest range, widest, 192 kHz", true, 192000.0, { { "range", 300.0f }, { "width", 150.0f } } },
    };

    constexpr int blockSize = 512;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto p = std::make_unique<Processor>();
        p->useLegacyCircuit = c.legacy;
        for (const auto& [id, value] : c.settings)
            test::setParameter (*p, id, value);
        p->prepareToPlay (c.rate, blockSize);
        EXPECT_TRUE (p->isRunningCircuitAtRest()); // prepared: nothing rings yet

        test::process (*p, test::noise ((size_t) c.rate, 4.0f, 11), blockSize);
        EXPECT_FALSE (p->isRunningCircuitAtRest());

        juce::AudioBuffer<float> silence (2, blockSize);
        juce::MidiBuffer midi;
        long long silentSamples = 0;

        while (! p->isRunningCircuitAtRest() && silentSamples < (long long) (10.0 * c.rate))
        {
            silence.clear();
            p->processBlock (silence, midi);
            silentSamples += blockSize;
        }

        const double seconds = (double) silentSamples / c.rate;
        EXPECT_TRUE (p->isRunningCircuitAtRest()) << "not at rest after " << seconds << " s";
        std::printf ("    %-50s at rest after %.2f s of silence\n", c.name, seconds);
    }
}

TEST (Silence, AtRestTheCallbacksNeverAllocate)
{
    if (! test::allocationCountingAvailable())
        GTEST_SKIP() << "the sanitizer's runtime owns the allocator in this build";

    for (bool legacy : { false, true })
    {
        SCOPED_TRACE (legacy ? "legacy" : "245F");
        auto p = std::make_unique<Processor>();
        p->useLegacyCircuit = legacy;
        p->prepareToPlay (48000.0, 256);
        test::process (*p, test::noise (4800, 1.0f, 3), 256);
        test::process (*p, test::Stereo (3 * 48000), 256);
        ASSERT_TRUE (p->isRunningCircuitAtRest());

        juce::AudioBuffer<float> silence (2, 1000);
        silence.clear();
        juce::MidiBuffer midi;

        // Glides moving through the silence, in both callbacks.
        std::size_t allocations = 0;
        for (int round = 0; round < 8; ++round)
        {
            test::setParameter (*p, "range", round % 2 == 0 ? 1300.0f : 400.0f);
            test::setParameter (*p, "low", (float) round);

            test::ScopedAllocationCounter counter;
            p->processBlock (silence, midi);
            p->processBlockBypassed (silence, midi);
            allocations += counter.count();
        }
        EXPECT_EQ (allocations, 0u);
        EXPECT_TRUE (p->isRunningCircuitAtRest());
    }
}

} // namespace vorn

// The plug-in's sound, pinned: renders of fixed signals through the whole processor, each reduced
// to a hash of its sample bits. A change that is meant to keep the sound must keep every one of
// these bit for bit; a change that is meant to alter it updates the table on purpose.
//
// VORN_PRINT_RENDER_HASHES=1 prints the table as this build renders it; VORN_DUMP_RENDERS=folder
// also writes each render there as raw 32-bit floats (left, then right) for a closer look.

#include "TestSupport.h"

#include <cstdlib>

namespace vorn
{
namespace
{
    /** A few seconds of programme-like mono material: a log sweep, a decaying kick-like pulse on
        every beat, a noise burst between the beats. Peaks near -6 dBFS at level 1. */
    test::Stereo programme (size_t length, double rate, float level, unsigned seed, bool stereoNoise)
    {
        test::Stereo s (length);
        std::mt19937 generator (seed);
        std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
        const double pi = juce::MathConstants<double>::pi;
        double sweepPhase = 0.0, kickPhase = 0.0;

        for (size_t i = 0; i < length; ++i)
        {
            const double t = (double) i / rate;
            sweepPhase += 2.0 * pi * 40.0 * std::pow (400.0, t / 3.0) / rate;
            const double beat = std::fmod (t, 0.25);
            kickPhase += 2.0 * pi * (50.0 + 90.0 * std::exp (-beat * 40.0)) / rate;

            const double mono = 0.1 * std::sin (sweepPhase) + 0.3 * std::exp (-beat * 12.0) * std::sin (kickPhase)
                                + (beat >= 0.125 ? 0.1 * std::exp (-(beat - 0.125) * 30.0) * noise (generator) : 0.0);
            const double spread = stereoNoise ? 0.05 * noise (generator) : 0.0;

            s.left[i] = (float) (level * (mono + spread));
            s.right[i] = (float) (level * (mono - spread));
        }
        return s;
    }

    using Script = test::BlockScript;

    bool steady (Processor&, int, std::mt19937&) { return false; }

    struct Scenario
    {
        const char* name;
        double rate;
        int announced;
        std::vector<int> hostBlocks; // cycled through
        bool monoInput;
        bool legacy;
        float level;
        double seconds;
        Script script;
        std::uint64_t expectedHash;
    };

    std::uint64_t hashOf (const test::Stereo& s)
    {
        std::uint64_t hash = 0xcbf29ce484222325ull;
        for (const auto* channel : { &s.left, &s.right })
        {
            for (float v : *channel)
            {
                const auto bits = test::floatBits (v);
                for (int b = 0; b < 4; ++b)
                {
                    hash ^= (bits >> (8 * b)) & 0xffu;
                    hash *= 0x100000001b3ull;
                }
            }
        }
        return hash;
    }

    test::Stereo render (const Scenario& s)
    {
        auto p = test::makeOnBus (s.monoInput);
        p->useLegacyCircuit = s.legacy;
        p->prepareToPlay (s.rate, s.announced);

        const auto input = programme ((size_t) (s.seconds * s.rate), s.rate, s.level, 7, ! s.monoInput);
        return test::renderScripted (*p, input, s.hostBlocks, s.script);
    }

    /** Every parameter moved to a random place every few blocks, so that every glide runs. */
    Script automateEverything (int everyBlocks)
    {
        return [everyBlocks] (Processor& p, int block, std::mt19937& random)
        {
            if (block % everyBlocks == 0)
            {
                std::uniform_real_distribution<float> unit (0.0f, 1.0f);
                for (auto* id : { "width", "range", "gain", "separation", "low", "high", "mono", "headroom" })
                    p.parameters.getParameter (id)->setValueNotifyingHost (unit (random));
            }
            return false;
        };
    }

    /** The circuit requested back and forth, sometimes mid-fade, sometimes while bypassed. */
    bool switchBackAndForth (Processor& p, int block, std::mt19937&)
    {
        const int phase = block % 40;
        if (phase == 10)
            p.useLegacyCircuit = ! p.useLegacyCircuit.load();
        if (phase == 25)
            p.useLegacyCircuit = ! p.useLegacyCircuit.load();
        if (phase == 26)
            p.useLegacyCircuit = ! p.useLegacyCircuit.load(); // reverted before the fade ends
        return phase >= 30 && phase < 34;
    }

    const std::vector<Scenario>& scenarios()
    {
        static const std::vector<Scenario> table = {
            { "245F 48 kHz", 48000.0, 512, { 512 }, false, false, 1.0f, 3.0, steady, 0xbc11bffe8aff7a8bull },
            { "245F 44.1 kHz", 44100.0, 512, { 512 }, false, false, 1.0f, 2.0, steady, 0x5d0e007f36c3e092ull },
            { "245F 96 kHz", 96000.0, 1024, { 1024 }, false, false, 1.0f, 2.0, steady, 0xfa87b136b9fb3ae7ull },
            { "245F 192 kHz", 192000.0, 256, { 256 }, false, false, 1.0f, 1.0, steady, 0xe5858e9388cc8c11ull },
            { "245F 22.05 kHz", 22050.0, 128, { 128 }, false, false, 1.0f, 2.0, steady, 0xed45f61bf6b312d7ull },
            { "245F mono input", 48000.0, 512, { 512 }, true, false, 1.0f, 2.0, steady, 0xd1f546aa8915538bull },
            { "245F loud, limiters working", 48000.0, 512, { 512 }, false, false, 6.0f, 2.0, steady, 0x95d3ead2ae1ae285ull },
            { "245F odd host blocks", 48000.0, 64, { 1, 7, 64, 100, 1000, 33 }, false, false, 2.0f, 1.0, steady, 0xea6dedaf80bdd296ull },
            { "245F no announced block size", 44100.0, 0, { 33 }, false, false, 1.0f, 0.5, steady, 0x133a6b63a30103b2ull },
            { "legacy 48 kHz", 48000.0, 512, { 512 }, false, true, 1.0f, 3.0, steady, 0xb450d72990200a9bull },
            { "legacy 44.1 kHz", 44100.0, 512, { 512 }, false, true, 1.0f, 2.0, steady, 0x2801b2d09d9fe2fcull },
            { "legacy 192 kHz", 192000.0, 2048, { 2048 }, false, true, 1.0f, 1.0, steady, 0xbfc25562ece7d7e5ull },
            { "legacy mono input", 48000.0, 512, { 512 }, true, true, 1.0f, 2.0, steady, 0x8a8ddecd1af13921ull },
            { "245F automation", 48000.0, 512, { 256 }, false, false, 3.0f, 4.0, automateEverything (3), 0xbfc8f54a48572ac0ull },
            { "legacy automation", 44100.0, 512, { 256 }, false, true, 3.0f, 4.0, automateEverything (3), 0x0045c6fd072da797ull },
            { "switch fades and bypass", 48000.0, 512, { 512, 100, 7 }, false, false, 1.0f, 6.0, switchBackAndForth, 0x536273e68fda0067ull },
            { "switch fades, mono input, 96 kHz", 96000.0, 256, { 256 }, true, true, 1.0f, 4.0, switchBackAndForth, 0x2a7ecd42c260d745ull },
            { "bypassed throughout",
              48000.0,
              128,
              { 500 },
              false,
              false,
              1.0f,
              1.0,
              [] (Processor&, int, std::mt19937&) { return true; },
              0x0fe6c19762bfb3b1ull },
        };
        return table;
    }
} // namespace

TEST (ReferenceRenders, EveryScenarioIsBitIdentical)
{
    const bool print = std::getenv ("VORN_PRINT_RENDER_HASHES") != nullptr;
    const char* dumpFolder = std::getenv ("VORN_DUMP_RENDERS");

    for (const auto& scenario : scenarios())
    {
        const auto output = render (scenario);
        const auto hash = hashOf (output);

        if (dumpFolder != nullptr)
        {
            juce::FileOutputStream stream (
                juce::File (dumpFolder).getChildFile (juce::String (scenario.name).replaceCharacters (" ,/", "___") + ".raw"));
            stream.setPosition (0);
            stream.truncate();
            stream.write (output.left.data(), output.size() * sizeof (float));
            stream.write (output.right.data(), output.size() * sizeof (float));
        }

        if (print)
            std::printf ("            %-40s 0x%016llxull\n", scenario.name, (unsigned long long) hash);

        EXPECT_EQ (hash, scenario.expectedHash) << scenario.name << ": 0x" << std::hex << hash;
    }
}

} // namespace vorn

// What hostile hosts do: every rate and block size, blocks longer than announced, empty blocks,
// automation of everything in small sub-blocks, preparation again without release, circuit
// switches and bypass at random.

#include "AllocationCounter.h"
#include "TestSupport.h"

#include "parameters/ParameterTable.h"

#include <cmath>

namespace vorn
{
namespace
{
    const char* parameterIds[] = { "width", "range", "gain", "separation", "low", "high", "mono", "headroom" };

    struct Tally
    {
        size_t samples = 0, nonFinite = 0, subnormal = 0, allocations = 0;

        void check (const juce::AudioBuffer<float>& buffer, int start, int count)
        {
            if (count <= 0)
                return;

            for (int c = 0; c < 2; ++c)
            {
                const float* data = buffer.getReadPointer (c, start);
                for (int i = 0; i < count; ++i)
                {
                    nonFinite += std::isfinite (data[i]) ? 0u : 1u;
                    subnormal += std::fpclassify (data[i]) == FP_SUBNORMAL ? 1u : 0u;
                }
            }
            samples += (size_t) count;
        }
    };

    /** One host block, processed in 32-sample pieces with every parameter automated before each
        piece, as a host with sample-accurate automation splits it. */
    void processAutomated (Processor& p, juce::AudioBuffer<float>& block, std::mt19937& random, bool bypassed, Tally& tally)
    {
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        juce::MidiBuffer midi;

        for (int start = 0; start < block.getNumSamples() || start == 0; start += 32)
        {
            const int count = std::min (32, block.getNumSamples() - start);

            for (auto* id : parameterIds)
                p.parameters.getParameter (id)->setValueNotifyingHost (unit (random));

            juce::AudioBuffer<float> piece (block.getArrayOfWritePointers(), 2, start, std::max (count, 0));

            {
                test::ScopedAllocationCounter counter;
                if (bypassed)
                    p.processBlockBypassed (piece, midi);
                else
                    p.processBlock (piece, midi);
                tally.allocations += counter.count();
            }

            tally.check (piece, 0, piece.getNumSamples());

            if (count <= 0)
                break;
        }
    }

    void fillNoise (juce::AudioBuffer<float>& buffer, std::mt19937& random, float level)
    {
        std::uniform_real_distribution<float> distribution (-level, level);
        for (int c = 0; c < buffer.getNumChannels(); ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, distribution (random));
    }
} // namespace

TEST (Torture, EveryRateAndBlockSizeWithAutomationSwitchesAndBypass)
{
    const double rates[] = { 22050.0, 44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0 };
    const int blockSizes[] = { 1, 7, 32, 64, 100, 256, 512, 1024, 2048, 4096, 8192 };

    for (double rate : rates)
    {
        for (int announced : blockSizes)
        {
            SCOPED_TRACE (juce::String (rate) + " Hz, " + juce::String (announced) + " samples");
            std::mt19937 random ((unsigned) (rate + announced));
            auto p = test::makePrepared (rate, announced, announced % 2 == 1);
            ASSERT_EQ (p->getLatencySamples(), 60);

            Tally tally;
            // Blocks of the announced size, shorter ones, empty ones and ones longer than announced.
            const int hostBlocks[] = { announced, announced / 3, 0, announced * 2 + 5, 1, announced };
            size_t processed = 0;
            for (int round = 0; processed < (size_t) (0.1 * rate) || round < 6; ++round)
            {
                const int length = hostBlocks[round % 6];
                juce::AudioBuffer<float> block (2, std::max (length, 0));
                fillNoise (block, random, round % 5 == 0 ? 4.0f : 0.7f);

                if (random() % 7 == 0)
                    p->useLegacyCircuit = ! p->useLegacyCircuit.load();

                processAutomated (*p, block, random, random() % 4 == 0, tally);
                processed += (size_t) length;
            }

            EXPECT_EQ (tally.nonFinite, 0u);
            EXPECT_EQ (tally.subnormal, 0u);
            EXPECT_EQ (tally.allocations, 0u); // always 0 where the counter is unavailable
            EXPECT_EQ (p->getLatencySamples(), 60);
        }
    }
}

TEST (Torture, PreparedAgainWithOtherRatesAndSizesWithoutRelease)
{
    auto p = test::makePrepared (44100.0, 512);
    std::mt19937 random (5);
    const std::pair<double, int> settings[] = { { 96000.0, 64 }, { 22050.0, 4096 }, { 48000.0, 1 },  { 192000.0, 8192 },
                                                { 44100.0, 0 },  { 88200.0, 333 },  { 48000.0, 512 } };

    Tally tally;
    for (const auto& [rate, size] : settings)
    {
        p->useLegacyCircuit = random() % 2 == 0;
        p->prepareToPlay (rate, size);
        EXPECT_EQ (p->getLatencySamples(), 60);
        EXPECT_EQ (p->runningCircuit(), p->requestedCircuit());

        for (int round = 0; round < 8; ++round)
        {
            juce::AudioBuffer<float> block (2, std::max (size, 1) * (round % 3 == 2 ? 3 : 1));
            fillNoise (block, random, 1.0f);
            processAutomated (*p, block, random, round % 4 == 3, tally);
        }
    }

    EXPECT_EQ (tally.nonFinite, 0u);
    EXPECT_EQ (tally.subnormal, 0u);
    EXPECT_EQ (tally.allocations, 0u);
}

TEST (StateRobustness, SaveLoadSaveIsByteIdenticalForRandomSettings)
{
    std::mt19937 random (17);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);

    for (int round = 0; round < 40; ++round)
    {
        Processor source;
        for (auto* id : parameterIds)
            source.parameters.getParameter (id)->setValueNotifyingHost (unit (random));
        source.useLegacyCircuit = round % 2 == 0;

        const auto first = test::stateOf (source);
        Processor restored;
        test::load (restored, first);
        const auto second = test::stateOf (restored);
        EXPECT_EQ (first, second) << round;

        test::load (restored, second);
        EXPECT_EQ (test::stateOf (restored), first) << round;
    }
}

TEST (StateRobustness, RepeatedAttributesLoadAndSaveTheSameValue)
{
    // A damaged state that names an attribute twice: the value that loads is the value saved.
    Processor p;
    test::load (p, test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"2\" circuitRevision=\"1\">"
                                      "<PARAM id=\"gain\" value=\"4\" value=\"630\"/></VORN_TEVRAN_STEREO>"));
    EXPECT_FALSE (p.useLegacyCircuit.load());
    EXPECT_FLOAT_EQ (test::parameterValue (p, "gain"), 4.0f);

    Processor reloaded;
    test::load (reloaded, test::stateOf (p));
    EXPECT_FALSE (reloaded.useLegacyCircuit.load());
    EXPECT_EQ (test::parameterValue (reloaded, "gain"), test::parameterValue (p, "gain"));
}

TEST (StateRobustness, DamagedNumbersNeverReachTheAudio)
{
    // Values that do not parse as finite numbers are taken as missing: the parameter's default.
    // JUCE gives a parameter the value of any child that carries its id, whatever the child's tag.
    Processor p;
    test::setParameter (p, "low", 9.0f);
    test::setParameter (p, "headroom", 0.0f);
    test::setParameter (p, "mono", 1.0f);
    test::load (p, test::storedBlock ("<VORN_TEVRAN_STEREO circuitRevision=\"2\">"
                                      "<PARAM id=\"gain\" value=\"nan\"/><PARAM id=\"low\" value=\"NaN\"/>"
                                      "<PARAM id=\"high\" value=\"-nan\"/><PARAM id=\"width\" value=\"inf\"/>"
                                      "<PARAM id=\"range\" value=\"-inf\"/><PARAM id=\"separation\" value=\"1e999\"/>"
                                      "<OTHER id=\"headroom\" value=\"nan\"/><PARAM id=\"mono\" value=\" 1.5e+0005825028419\"/>"
                                      "</VORN_TEVRAN_STEREO>"));

    EXPECT_EQ (test::parameterValue (p, "gain"), unityGainKnobPosition);
    EXPECT_EQ (test::parameterValue (p, "low"), 3.0f);
    EXPECT_EQ (test::parameterValue (p, "high"), 7.5f);
    EXPECT_EQ (test::parameterValue (p, "width"), 150.0f); // infinite values are limited to the range
    EXPECT_EQ (test::parameterValue (p, "range"), 300.0f);
    EXPECT_EQ (test::parameterValue (p, "separation"), 10.0f);
    EXPECT_EQ (test::parameterValue (p, "headroom"), 1.0f);
    EXPECT_EQ (test::parameterValue (p, "mono"), 0.0f); // an exponent no number has

    p.prepareToPlay (48000.0, 256);
    const auto out = test::process (p, test::noise (2048, 1.0f, 3), 256);
    for (size_t n = 0; n < out.size(); ++n)
        ASSERT_TRUE (std::isfinite (out.left[n]) && std::isfinite (out.right[n])) << n;

    // And the next save holds numbers only.
    auto xml = juce::AudioProcessor::getXmlFromBinary (test::stateOf (p).getData(), (int) test::stateOf (p).getSize());
    for (auto* child : xml->getChildIterator())
        EXPECT_TRUE (std::isfinite (child->getDoubleAttribute ("value"))) << child->getStringAttribute ("id");
}

} // namespace vorn

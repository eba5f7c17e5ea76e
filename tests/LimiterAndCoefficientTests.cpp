#include "TestSupport.h"

#include "circuits/SoftLimit.h"

namespace vorn
{

TEST (SoftLimit, PassesBelowTheKneeAndStopsAtTheLevel)
{
    for (double level : { headroom::inputStageLevel, headroom::gainStageLevel, headroom::outputLevel })
    {
        SCOPED_TRACE (level);
        const double c = level * 0.015;

        // Below the knee the value passes bit for bit.
        for (double x : { 0.0, 1.0e-30, 0.25, 0.5 * level, level - c, std::nextafter (level - c, 0.0) })
        {
            EXPECT_EQ (softLimit (x, level), x);
            EXPECT_EQ (softLimit (-x, level), -x);
        }

        // At and beyond the top of the knee the result is exactly the level.
        for (double x : { level + c, level + 2.0 * c, 10.0 * level, 1.0e300, (double) INFINITY })
        {
            EXPECT_EQ (softLimit (x, level), level);
            EXPECT_EQ (softLimit (-x, level), -level);
        }

        // Odd symmetry, and never above the level, everywhere across the knee.
        for (double x = level - 2.0 * c; x <= level + 2.0 * c; x += c / 64.0)
        {
            EXPECT_EQ (softLimit (-x, level), -softLimit (x, level));
            EXPECT_LE (softLimit (x, level), level);
            EXPECT_LE (softLimit (x, level), x);
        }
    }
}

TEST (SoftLimit, ValueAndSlopeAreContinuousAtBothEdgesOfTheKnee)
{
    const double level = headroom::outputLevel;
    const double c = level * 0.015;
    const double h = 1.0e-7;

    auto slope = [level] (double x, double dx) { return (softLimit (x + dx, level) - softLimit (x, level)) / dx; };

    // Lower edge: value level - c, slope 1 on both sides.
    EXPECT_NEAR (softLimit (level - c + h, level), level - c + h, 1.0e-12);
    EXPECT_NEAR (slope (level - c, h), 1.0, 1.0e-5);
    EXPECT_NEAR (slope (level - c - h, h), 1.0, 1.0e-9);

    // Upper edge: value level, slope 0 on both sides.
    EXPECT_NEAR (softLimit (level + c - h, level), level, 1.0e-12);
    EXPECT_NEAR (slope (level + c - h, h), 0.0, 1.0e-5);
    EXPECT_EQ (slope (level + c, h), 0.0);

    // Halfway through the knee the slope is one half.
    EXPECT_NEAR (slope (level, h), 0.5, 1.0e-5);
}

TEST (SoftLimit, KneeEdgesMatchTheCircuitLevels)
{
    struct Row { double level, lower, upper, divisor; };
    const Row rows[] = {
        { headroom::inputStageLevel, 1.9290041180177773, 1.9877555124751716, 0.11750278891478846 },
        { headroom::gainStageLevel, 1.7912487760256703, 1.8458045763107163, 0.10911160057009159 },
        { headroom::outputLevel, 0.8588662896091654, 0.8850246537596984, 0.052316728301065915 },
    };

    for (const auto& row : rows)
    {
        const double c = row.level * 0.015;
        EXPECT_DOUBLE_EQ (row.level - c, row.lower);
        EXPECT_DOUBLE_EQ (row.level + c, row.upper);
        EXPECT_DOUBLE_EQ (c * 4.0, row.divisor);
        EXPECT_EQ (softLimit (row.lower, row.level), row.lower);
        EXPECT_EQ (softLimit (row.upper, row.level), row.level);
    }
}

TEST (PhaseNetworkCoefficients, ReferenceValuesAtFortyEightKilohertz)
{
    auto p = test::makePrepared (48000.0, 512);
    ProcessorInternals internals (*p);
    const auto& network = internals.phaseNetwork();

    EXPECT_EQ (network.oversampledRate, 192000.0);
    EXPECT_NEAR (network.bandB0, 0.06221871, 5.0e-9);
    EXPECT_NEAR (network.bandA1, -1.829856, 5.0e-7);
    EXPECT_NEAR (network.bandA2, 0.8303965, 5.0e-8);
    EXPECT_NEAR (network.lowCoefficient, 0.002804690, 5.0e-10);
    EXPECT_NEAR (network.highCoefficient, 0.06153634, 5.0e-9);
    EXPECT_EQ (network.bandS1, 0.0);
    EXPECT_EQ (network.lowStageState, 0.0);

    // The RC corners the knob texts show: at position 10 the low stage sits at about 1539 Hz and
    // the high stage at about 15392 Hz; at 0 at about 125 Hz and 1245 Hz.
    struct Corner { double knob, capacitance, hz; };
    for (auto corner : { Corner { 10.0, lowStageCapacitance, 1539.2 }, Corner { 0.0, lowStageCapacitance, 124.5 },
                         Corner { 10.0, highStageCapacitance, 15392.2 }, Corner { 0.0, highStageCapacitance, 1245.0 } })
        EXPECT_NEAR (1.0 / (6.283185307179586 * rcStageResistance (corner.knob) * corner.capacitance), corner.hz, 0.05);
}

TEST (PhaseNetworkCoefficients, FreshProcessorStateBeforePreparation)
{
    Processor p;
    ProcessorInternals internals (p);
    EXPECT_EQ (internals.phaseNetwork().oversampledRate, 192000.0);
    EXPECT_EQ (internals.phaseNetwork().bandB0, 0.0);
    EXPECT_EQ (internals.lastLow(), -1.0);
    EXPECT_EQ (internals.lastHigh(), -1.0);
    EXPECT_EQ (internals.maxBlockSize(), 1);
    EXPECT_EQ (internals.sampleRate(), 48000.0);
    EXPECT_EQ (internals.rangeSection().svfScale, 1.0);
    EXPECT_EQ (internals.latencyDelay().getNumChannels(), 0);

    // Processing before preparation gives silence rather than a crash.
    juce::AudioBuffer<float> buffer (2, 64);
    buffer.setSample (0, 3, 1.0f);
    juce::MidiBuffer midi;
    p.processBlock (buffer, midi);
    p.processBlockBypassed (buffer, midi);
    EXPECT_EQ (buffer.getMagnitude (0, 64), 0.0f);
}

} // namespace vorn

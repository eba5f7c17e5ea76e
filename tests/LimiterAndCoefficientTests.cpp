#include "TestSupport.h"

#include "circuits/Circuit245F.h"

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
            EXPECT_EQ (circuit245f::softLimit (x, level), x);
            EXPECT_EQ (circuit245f::softLimit (-x, level), -x);
        }

        // At and beyond the top of the knee the result is exactly the level.
        for (double x : { level + c, level + 2.0 * c, 10.0 * level, 1.0e300, (double) INFINITY })
        {
            EXPECT_EQ (circuit245f::softLimit (x, level), level);
            EXPECT_EQ (circuit245f::softLimit (-x, level), -level);
        }

        // Odd symmetry, and never above the level, everywhere across the knee.
        for (double x = level - 2.0 * c; x <= level + 2.0 * c; x += c / 64.0)
        {
            EXPECT_EQ (circuit245f::softLimit (-x, level), -circuit245f::softLimit (x, level));
            EXPECT_LE (circuit245f::softLimit (x, level), level);
            EXPECT_LE (circuit245f::softLimit (x, level), x);
        }
    }
}

TEST (SoftLimit, ValueAndSlopeAreContinuousAtBothEdgesOfTheKnee)
{
    const double level = headroom::outputLevel;
    const double c = level * 0.015;
    const double h = 1.0e-7;

    auto slope = [level] (double x, double dx) { return (circuit245f::softLimit (x + dx, level) - circuit245f::softLimit (x, level)) / dx; };

    // Lower edge: value level - c, slope 1 on both sides.
    EXPECT_NEAR (circuit245f::softLimit (level - c + h, level), level - c + h, 1.0e-12);
    EXPECT_NEAR (slope (level - c, h), 1.0, 1.0e-5);
    EXPECT_NEAR (slope (level - c - h, h), 1.0, 1.0e-9);

    // Upper edge: value level, slope 0 on both sides.
    EXPECT_NEAR (circuit245f::softLimit (level + c - h, level), level, 1.0e-12);
    EXPECT_NEAR (slope (level + c - h, h), 0.0, 1.0e-5);
    EXPECT_EQ (slope (level + c, h), 0.0);

    // Halfway through the knee the slope is one half.
    EXPECT_NEAR (slope (level, h), 0.5, 1.0e-5);
}

TEST (SoftLimit, KneeEdgesMatchTheCircuitLevels)
{
    struct Row
    {
        double level, lower, upper, divisor;
    };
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
        EXPECT_EQ (circuit245f::softLimit (row.lower, row.level), row.lower);
        EXPECT_EQ (circuit245f::softLimit (row.upper, row.level), row.level);
    }
}

TEST (PhaseNetworkCoefficients, ReferenceValuesAtFortyEightKilohertz)
{
    PhaseNetwork circuit;
    circuit.prepare ({ 48000.0, 512 }, test::factoryPhaseNetworkControls());
    const auto& network = circuit.getState();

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
    struct Corner
    {
        double knob, capacitance, hz;
    };
    for (auto corner : { Corner { 10.0, lowStageCapacitance, 1539.2 }, Corner { 0.0, lowStageCapacitance, 124.5 },
                         Corner { 10.0, highStageCapacitance, 15392.2 }, Corner { 0.0, highStageCapacitance, 1245.0 } })
        EXPECT_NEAR (1.0 / (6.283185307179586 * rcStageResistance (corner.knob) * corner.capacitance), corner.hz, 0.05);
}

TEST (PhaseNetworkCoefficients, StateBeforePreparationAndAfterARestart)
{
    PhaseNetwork circuit;
    EXPECT_EQ (circuit.getState().oversampledRate, 192000.0);
    EXPECT_EQ (circuit.getState().bandB0, 0.0);

    // A reset silences every state but keeps the band-pass design and the RC coefficients.
    circuit.prepare ({ 48000.0, 512 }, test::factoryPhaseNetworkControls());
    auto mono = test::steadyStereo();
    const auto input = test::noise (4096, 1.0f, 33);
    test::processInBlocks (input, 512, [&] (juce::AudioBuffer<float>& b) { circuit.process (b, test::factoryPhaseNetworkControls(), mono); });
    const auto designed = circuit.getState();
    EXPECT_NE (designed.bandS1, 0.0);
    EXPECT_NE (designed.lowStageState, 0.0);

    circuit.reset();
    const auto& restarted = circuit.getState();
    for (double state : { restarted.bandS1, restarted.bandS2, restarted.lowStageState, restarted.highStageState })
        EXPECT_EQ (state, 0.0);
    EXPECT_EQ (restarted.bandB0, designed.bandB0);
    EXPECT_EQ (restarted.lowCoefficient, designed.lowCoefficient);

    // After the reset the circuit sounds exactly like a freshly prepared one.
    PhaseNetwork fresh;
    fresh.prepare ({ 48000.0, 512 }, test::factoryPhaseNetworkControls());
    auto freshMono = test::steadyStereo();
    const auto after =
        test::processInBlocks (input, 512, [&] (juce::AudioBuffer<float>& b) { circuit.process (b, test::factoryPhaseNetworkControls(), mono); });
    const auto expected =
        test::processInBlocks (input, 512, [&] (juce::AudioBuffer<float>& b) { fresh.process (b, test::factoryPhaseNetworkControls(), freshMono); });
    EXPECT_EQ (after.left, expected.left);
    EXPECT_EQ (after.right, expected.right);
}

} // namespace vorn

#pragma once

// The 245F circuit: its component values, the state of its phase network and the equations of
// one oversampled sample, the form every kernel of the network is held to. The network runs at
// four times the host rate (see PhaseNetwork.h for the circuit around it).
//
//   mid ──► input stage ──► gain stage ───────────────────────────┬──► output stages ──► left, right
//           (limited)        (limited)                            │    (limited, on the
//   side drive ──► band-pass against direct ──► low RC all-pass ──┴──► high RC high-pass ──► side
//                  (fixed stage)                                       and output stage of 1.5
//
// With Analog Headroom off the limiters' corrections are blended out and the circuit is exactly
// linear.

#include "dsp/Silence.h"

#include <algorithm>
#include <cmath>

namespace vorn
{

/** The state of the 245F phase network, which runs at four times the host rate.

    The fixed second-order stage is a band-pass (255 kOhm with 4.7 nF, 38.3 kOhm with 1 nF) in
    transposed direct form II; its numerator is bandB0 * (1 - z^-2). The two RC stages are
    trapezoidal one-poles whose coefficients follow the Low and High Dimension knobs. */
struct PhaseNetworkState
{
    double oversampledRate = 192000.0;
    double lowCoefficient = 0.0;
    double highCoefficient = 0.0;
    double bandB0 = 0.0;
    double bandA1 = 0.0;
    double bandA2 = 0.0;
    double bandS1 = 0.0;
    double bandS2 = 0.0;
    double lowStageState = 0.0;
    double highStageState = 0.0;

    /** Designs the band-pass for the given rate and silences every state. The RC coefficients
        are left alone: they follow the knobs and are set by the caller. */
    void reset (double newOversampledRate) noexcept;

    /** Sets both RC coefficients from the knob positions (0 to 10). */
    void setRcCoefficients (double low, double high) noexcept;

    /** Whether every state holds a number. Finite input keeps them so unless it is so large
        that the arithmetic overflows; a state that does not would never recover. */
    bool statesAreFinite() const noexcept
    {
        return std::isfinite (bandS1) && std::isfinite (bandS2) && std::isfinite (lowStageState) && std::isfinite (highStageState);
    }

    /** Whether every state is too small ever to reach an output sample (see negligibleState):
        the network then gives silence for silence. */
    bool statesAreNegligible() const noexcept
    {
        return isNegligible (bandS1) && isNegligible (bandS2) && isNegligible (lowStageState) && isNegligible (highStageState);
    }
};

//==================================================================================================
// The components.

/** The gain knob's scale: the gain stage multiplies the mid by this for every unit of the knob. */
constexpr double gainPerKnobUnit = 0.2791344667697063;

/** The gain knob's position at which the 245F network's gain stage is exactly unity (3.5825028). */
constexpr float unityGainKnobPosition = (float) (1.0 / gainPerKnobUnit);

/** The bilinear constant of the network: 2 x the oversampled rate, no pre-warping, as a
    trapezoidal model of the analog circuit. */
inline double bilinearConstant (double oversampledRate) noexcept { return 2.0 * oversampledRate; }

/** The fixed stage's band-pass: H(s) = s r1 c1 / (1 + s dampingSeconds + s^2 r2 r1 c1 c2). */
namespace bandPass
{
    constexpr double r1 = 255000.0;
    constexpr double c1 = 4.7e-9;
    constexpr double r2 = 38300.0;
    constexpr double c2 = 1e-9;
    constexpr double dampingSeconds = 0.00163351;
} // namespace bandPass

/** An RC stage's resistance: a 25 kOhm pot over the knob's ten units, in series with 2.2 kOhm. */
constexpr double rcOhmsPerKnobUnit = 2500.0;
constexpr double rcSeriesOhms = 2200.0;
constexpr double rcOhmsAtKnobZero = 10.0 * rcOhmsPerKnobUnit + rcSeriesOhms;

/** Ohms of an RC stage's resistance at a knob position. */
inline double rcStageResistance (double knob) noexcept { return (10.0 - knob) * rcOhmsPerKnobUnit + rcSeriesOhms; }

/** Capacitors of the two RC stages. */
constexpr double lowStageCapacitance = 4.7e-8;
constexpr double highStageCapacitance = 4.7e-9;

/** Trapezoidal one-pole coefficient for the RC stage at a knob position, with its capacitor. */
inline double rcStageCoefficient (double knob, double capacitance, double oversampledRate) noexcept
{
    return 1.0 / (rcStageResistance (knob) * bilinearConstant (oversampledRate) * capacitance + 1.0);
}

/** The corner frequency of an RC stage at a knob position, 1 / (2 pi R C): what the Dimension
    knobs read as. */
inline double rcStageCornerFrequency (double knob, double capacitance) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    return 1.0 / (twoPi * capacitance) / rcStageResistance (knob);
}

/** The knob position whose RC stage has a corner frequency (of at least 1 Hz); unlimited. */
inline double rcStageKnobForCorner (double hertz, double capacitance) noexcept
{
    constexpr double twoPi = 6.283185307179586;
    return (rcOhmsAtKnobZero - 1.0 / (twoPi * capacitance) / std::max (hertz, 1.0)) / rcOhmsPerKnobUnit;
}

/** The levels of the four limiting points, in digital full scale. The input and gain stages clip
    around 2 (the op-amp rails relative to the nominal level); both outputs share one level. */
namespace headroom
{
    constexpr double inputStageLevel = 1.9583798152464744;
    constexpr double gainStageLevel = 1.8185266761681933;
    constexpr double outputLevel = 0.8719454716844319;
} // namespace headroom

/** The fixed second-order stage: band-pass against direct signal, an all-pass-like stage with a
    gain near 0.665 whose phase turns from +180 degrees at DC to -180 degrees. */
namespace fixedStage
{
    constexpr double bandPassWeight = 1.8182979810886786;
    constexpr double directWeight = 0.6644518272425249;
} // namespace fixedStage

/** The output stage of the side: gain 1.5 at DC, about 1.498 at high frequencies. */
namespace sideStage
{
    constexpr double highPassWeight = 6.016666666666667;
    constexpr double directWeight = 3.01;
    constexpr double divisor = 2.006666666666667;
} // namespace sideStage

//==================================================================================================
// The equations of one oversampled sample.
//
// They have internal linkage, each unit its own copy: the network's vector kernels, each unit
// compiled for its own instruction set, run the recursion with them, and a shared inline copy
// compiled for a wider instruction set must never be the one the linker keeps for another unit.
// The recursion uses nothing but arithmetic for the same reason.
namespace circuit245f
{
namespace
{
    /** The output swing of the analog stages: signals pass untouched up to 98.5 % of the level,
        then bend over a quadratic knee (slope falling from 1 to 0) and stop exactly at the level,
        1.5 % above it. Value and slope are continuous, so the curve adds no edge of its own. */
    inline double softLimit (double x, double level) noexcept
    {
        const double c = level * 0.015;
        const double magnitude = std::abs (x);

        if (magnitude <= level - c)
            return x;

        if (magnitude >= level + c)
            return std::copysign (level, x);

        const double over = level + c - magnitude;
        return std::copysign (level - over * over / (c * 4.0), x);
    }

    /** The input and gain stages: the mid gained, and the correction of their limiters, which the
        headroom blend (0 linear ... 1 fully limited) brings in; the gained mid includes it. */
    struct GainStage
    {
        double gainedMid;
        double correction;
    };

    inline GainStage gainStage (double mid, double gain, double headroomBlend) noexcept
    {
        const double linear = mid * gain;
        const double correction = (softLimit (softLimit (mid, headroom::inputStageLevel) * gain, headroom::gainStageLevel) - linear) * headroomBlend;
        return { linear + correction, correction };
    }

    /** The phase network's drive: the side drive (the linear gained mid times the separation, made
        at the host rate), the limiters' correction times the separation, and the mono glide
        (1 stereo ... 0 mono). */
    inline double drive (double sideDrive, double correction, double separation, double mono) noexcept
    {
        return (sideDrive + correction * separation) * mono;
    }

    /** What the recursion gives for one sample: the high RC stage's high-pass output and the low
        RC stage's all-pass output, of which the side is made. */
    struct RecursionOutputs
    {
        double highHighPass;
        double lowAllPass;
    };

    /** One sample of the recursion: the band-pass (its coefficients b0, a1, a2), the fixed stage
        and the two RC stages (their coefficients low and high), whose memories move on. The
        network's kernels keep the memories in registers through a run, the scalar form in the
        state (recursionStep below).

        Each RC stage's memory moves by twice its step: d * (2c) is 2 (d * c) exactly, doubling
        being exact, except where d * c falls below the smallest normal number and flush-to-zero
        drops it. A memory that small (below 1e-300) is far below what can reach an output sample
        (see negligibleState): the outputs are the same bits either way, one multiplication fewer
        on the chain of dependent operations. */
    inline RecursionOutputs recursionStep (double& s1, double& s2, double& lowState, double& highState, double b0, double a1, double a2, double x,
                                           double low, double high) noexcept
    {
        // The band-pass, in transposed direct form II; its numerator is b0 (1 - z^-2).
        const double bandPassed = b0 * x + s1;
        s1 = s2 - a1 * bandPassed;
        s2 = -b0 * x - a2 * bandPassed;

        const double fixed = bandPassed * fixedStage::bandPassWeight - x * fixedStage::directWeight;

        // The RC stages: trapezoidal one-poles, each giving its high-pass output; the low one made
        // an all-pass against its input.
        const double lowDifference = fixed - lowState;
        const double lowStep = lowDifference * low;
        lowState += lowDifference * (2.0 * low);
        const double lowAllPass = 2.0 * (lowDifference - lowStep) - fixed;

        const double highDifference = lowAllPass - highState;
        const double highStep = highDifference * high;
        highState += highDifference * (2.0 * high);
        return { highDifference - highStep, lowAllPass };
    }

    /** The recursion's sample on the network's state. */
    inline RecursionOutputs recursionStep (PhaseNetworkState& state, double x, double low, double high) noexcept
    {
        return recursionStep (state.bandS1, state.bandS2, state.lowStageState, state.highStageState, state.bandB0, state.bandA1, state.bandA2, x, low,
                              high);
    }

    /** The side's output stage. */
    inline double side (RecursionOutputs network) noexcept
    {
        return (network.highHighPass * sideStage::highPassWeight - network.lowAllPass * sideStage::directWeight) / sideStage::divisor;
    }

    /** The output stages: the limiters of right (mid - side) and then left (mid + side, with
        right's correction), blended in by the headroom. What goes down to the host rate is the
        side and the mid's correction: the linear gained mid takes the direct path. */
    struct OutputStages
    {
        double side;
        double midCorrection;
    };

    inline OutputStages outputStages (double side, double gainedMid, double gainCorrection, double headroomBlend) noexcept
    {
        const double rightRaw = gainedMid - side;
        const double rightCorrection = (softLimit (rightRaw, headroom::outputLevel) - rightRaw) * headroomBlend;
        const double leftRaw = side + gainedMid - rightCorrection;
        const double leftCorrection = (softLimit (leftRaw, headroom::outputLevel) - leftRaw) * headroomBlend * 0.5;
        return { side - rightCorrection + leftCorrection, leftCorrection + gainCorrection };
    }

    /** The work at the host rate before the network: the mid of left and right, the gained mid
        (which takes the direct path) and the side drive (the gained mid times the separation),
        each in single precision as it is kept. */
    struct HostInput
    {
        float mid;
        float gainedMid;
        float sideDrive;
    };

    inline HostInput hostInput (float left, float right, double gain, double separation) noexcept
    {
        const auto mid = (float) (((double) left + (double) right) * 0.5);
        const auto gainedMid = (float) (mid * gain);
        return { mid, gainedMid, (float) (gainedMid * separation) };
    }

    /** The work at the host rate after it: left and right are the delayed gained mid and the mid's
        correction, plus and minus the side output. */
    struct HostOutput
    {
        float left;
        float right;
    };

    inline HostOutput hostOutput (float delayedGainedMid, float midCorrection, float side) noexcept
    {
        const float base = delayedGainedMid + midCorrection;
        return { base + side, base - side };
    }

    /** The controls of one oversampled sample (those of its host sample). */
    struct SampleControls
    {
        double gain;          // the gain stage's factor
        double separation;    // the separation's factor, 0 ... 1
        double headroomBlend; // 0 linear ... 1 fully limited
        double mono;          // 1 stereo ... 0 mono
        double low, high;     // the RC stages' coefficients
    };

    /** One oversampled sample of the whole network, as every kernel computes it: the mid and the
        side drive in, the side output and the mid's correction out, in single precision as they
        cross the oversampler. */
    struct SampleOutputs
    {
        float side;
        float midCorrection;
    };

    inline SampleOutputs oversampledSample (PhaseNetworkState& state, float mid, float sideDrive, const SampleControls& c) noexcept
    {
        const auto gained = gainStage (mid, c.gain, c.headroomBlend);
        const double x = drive (sideDrive, gained.correction, c.separation, c.mono);
        const double s = side (recursionStep (state, x, c.low, c.high));
        const auto out = outputStages (s, gained.gainedMid, gained.correction, c.headroomBlend);
        return { (float) out.side, (float) out.midCorrection };
    }
} // namespace
} // namespace circuit245f

} // namespace vorn

#pragma once

#include "dsp/Silence.h"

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

    double processBandPass (double input) noexcept
    {
        const double y = bandB0 * input + bandS1;
        bandS1 = bandS2 - bandA1 * y;
        bandS2 = -bandB0 * input - bandA2 * y;
        return y;
    }
};

/** The bilinear constant of the network: 2 x the oversampled rate, no pre-warping, as a
    trapezoidal model of the analog circuit. */
inline double bilinearConstant (double oversampledRate) noexcept { return 2.0 * oversampledRate; }

/** Ohms of an RC stage's resistance at a knob position: a 25 kOhm pot in series with 2.2 kOhm. */
inline double rcStageResistance (double knob) noexcept { return (10.0 - knob) * 2500.0 + 2200.0; }

/** Trapezoidal one-pole coefficient for the RC stage at a knob position, with its capacitor. */
inline double rcStageCoefficient (double knob, double capacitance, double oversampledRate) noexcept
{
    return 1.0 / (rcStageResistance (knob) * bilinearConstant (oversampledRate) * capacitance + 1.0);
}

/** Capacitors of the two RC stages. */
constexpr double lowStageCapacitance  = 4.7e-8;
constexpr double highStageCapacitance = 4.7e-9;

/** One step of a trapezoidal one-pole with coefficient g and state z; gives the high-pass output. */
inline double onePoleHighPass (double input, double g, double& z) noexcept
{
    const double difference = input - z;
    const double v = difference * g;
    z += 2.0 * v;
    return difference - v;
}

} // namespace vorn

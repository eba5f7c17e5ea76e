#pragma once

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

/** The gain knob's scale: the gain stage multiplies the mid by this for every unit of the knob. */
constexpr double gainPerKnobUnit = 0.2791344667697063;

/** The gain knob's position at which the 245F network's gain stage is exactly unity (3.5825028). */
constexpr float unityGainKnobPosition = (float) (1.0 / gainPerKnobUnit);

/** The bilinear constant of the network: 2 x the oversampled rate, no pre-warping, as a
    trapezoidal model of the analog circuit. */
inline double bilinearConstant (double oversampledRate) noexcept { return 2.0 * oversampledRate; }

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

} // namespace vorn

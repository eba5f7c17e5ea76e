#pragma once

// The legacy circuit, the first revision's: two sections tuned from the Range frequency, whose
// weighted difference, scaled by Width, is added to the input's own side; the equations of one
// sample, at the host rate, without oversampling or limiting (see LegacyNetwork.h for the circuit
// around them).

#include "dsp/Silence.h"

namespace vorn
{

/** One section of the legacy network: a state-variable filter (trapezoidal integration, damping
    1.25, so Q = 0.8) whose band-pass output, scaled to unity gain at the cutoff, passes a
    first-order all-pass at the same cutoff. */
struct LegacySection
{
    double tanWarp = 0.0;
    double svfScale = 1.0;
    double allpassCoefficient = 0.0;
    double bandState = 0.0;
    double lowpassState = 0.0;
    double allpassState = 0.0;

    /** Sets the cutoff. The caller keeps hz below the Nyquist frequency. */
    void setFrequency (double sampleRate, double hz) noexcept;

    /** Whether the filter's states are too small ever to reach an output sample (see
        negligibleState): it then gives silence for silence. */
    bool statesAreNegligible() const noexcept { return isNegligible (bandState) && isNegligible (lowpassState) && isNegligible (allpassState); }

    double process (double x) noexcept
    {
        const double bp = ((x - lowpassState) * tanWarp + bandState) * svfScale;
        bandState = 2.0 * bp - bandState;
        lowpassState = (tanWarp * bp + lowpassState) * 2.0 - lowpassState;

        const double u = bp * 1.25;
        const double v = (u - allpassState) * allpassCoefficient;
        const double lp = allpassState + v;
        allpassState = lp + v;
        return 2.0 * lp - u;
    }
};

namespace legacy
{
    /** The upper section sits at 30/7 of the range frequency. */
    constexpr double upperSectionRatio = 4.285714285714286;

    /** Both sections stay below this fraction of the host rate, clear of the Nyquist frequency at
        low host rates, where tan() would run away. */
    constexpr double highestSectionFraction = 0.42;

    /** Tunes both sections for a range frequency at a host rate. */
    void tuneSections (LegacySection& rangeSection, LegacySection& upperSection, double sampleRate, double rangeHz) noexcept;

    /** The weights of the two sections in the synthesised side. */
    constexpr double rangeSectionWeight = 1.38;
    constexpr double upperSectionWeight = 1.18;

    /** One sample out of the network, before the output delay: the input's mid through both
        sections, their weighted difference times the width (0 ... 1.5) added to the input's own
        side, the side scaled by the mono glide (1 stereo ... 0 mono); left and right are the mid
        plus and minus it. */
    struct SampleOutputs
    {
        float left;
        float right;
    };

    inline SampleOutputs sample (LegacySection& rangeSection, LegacySection& upperSection, double left, double right, double width, double mono) noexcept
    {
        const double mid = (left + right) * 0.5;
        const double upper = upperSection.process (mid);
        const double lower = rangeSection.process (mid);
        const double side = ((lower * rangeSectionWeight - upper * upperSectionWeight) * width + (left - right) * 0.5) * mono;
        return { (float) (side + mid), (float) (mid - side) };
    }
} // namespace legacy

} // namespace vorn

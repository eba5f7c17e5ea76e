#pragma once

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

} // namespace vorn

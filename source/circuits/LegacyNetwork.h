#pragma once

#include "circuits/LegacySection.h"
#include "dsp/Smoothing.h"
#include "processing/LatencyDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

/** The legacy network: the circuit of the first revision, which projects saved with it keep
    running.

    From the input's mid it synthesises a side with two band-pass-and-all-pass sections, one at
    the Range frequency and one at 30/7 of it; their weighted difference, scaled by Width, is added
    to the input's own side. It runs at the host rate, without oversampling or limiting, and holds
    its output back by the latency it is given, so that both circuits are equally late. */
class LegacyNetwork
{
public:
    /** Where the circuit's knobs stand, in the parameters' own units. */
    struct Controls
    {
        float width = 0.0f;   // 0 to 150 %
        float range = 0.0f;   // 300 to 1400 Hz
    };

    /** Prepares for a host rate and the delay to give the output, starts the glides at the given
        controls and puts both sections at rest. */
    void prepare (double sampleRate, int latencySamples, const Controls& controls);

    /** The targets the glides follow. They are followed even while the other circuit runs, so
        that after a switch the glides resume from where they stopped towards the present knobs. */
    void setTargets (const Controls& targets) noexcept;

    /** Puts both sections and the output delay back at rest; the glides stay where they are. */
    void restart() noexcept;

    /** Processes a two-channel block in place, `latencySamples` late. `monoGain` (1 stereo,
        0 mono) advances one step per sample.

        A silent block reaching the circuit at rest is not filtered: the block's zeros stay as
        they are, and the glides, the coefficient refresh and the output delay's position move on
        exactly as filtering would have moved them. */
    void process (juce::AudioBuffer<float>& block, LinearSmoothedValue<double>& monoGain) noexcept;

    /** At rest: the output delay holds only zeros and both sections' states are too small ever
        to reach an output sample (see negligibleState). */
    bool isAtRest() const noexcept { return atRest; }

    /** Whether silent blocks at rest go unfiltered (the default); tests and the benchmark turn it
        off to compare. */
    void setSkipsSilence (bool shouldSkip) noexcept { skipsSilence = shouldSkip; }

    const LegacySection& getRangeSection() const noexcept { return rangeSection; }
    const LegacySection& getUpperSection() const noexcept { return upperSection; }
    bool isSmoothing() const noexcept { return widthSmoothed.isSmoothing() || rangeSmoothed.isSmoothing(); }

private:
    void updateCoefficients (double rangeHz) noexcept;
    bool holdsOnlyZeros() const noexcept;
    void passSilence (int numSamples, LinearSmoothedValue<double>& monoGain) noexcept;

    // Coefficients follow the smoothed range every this many samples: two tan() per refresh.
    static constexpr int refreshInterval = 16;

    double sampleRate = 48000.0;

    // Width as a factor (0 to 1.5) and range in Hz, gliding at the host rate.
    LinearSmoothedValue<double> widthSmoothed, rangeSmoothed;

    // Counts samples between coefficient refreshes, from the last restart.
    int refreshCounter = 0;

    LegacySection rangeSection;   // at the range frequency
    LegacySection upperSection;   // at 30/7 of it

    LatencyDelay outputDelay;

    bool atRest = true;
    bool skipsSilence = true;
};

} // namespace vorn

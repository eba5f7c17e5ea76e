#pragma once

#include "circuits/CircuitLegacy.h"
#include "circuits/CircuitSetup.h"
#include "dsp/LatencyDelay.h"
#include "dsp/SilenceGate.h"
#include "dsp/Smoothing.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

/** The legacy network: the circuit of the first revision, which projects saved with it keep
    running.

    From the input's mid it synthesises a side with two band-pass-and-all-pass sections, one at
    the Range frequency and one at 30/7 of it; their weighted difference, scaled by Width, is added
    to the input's own side. It runs at the host rate, without oversampling or limiting, and holds
    its output back by the latency it is made with, so that both circuits are equally late. It is
    driven like the 245F network (see CircuitSetup.h). */
class LegacyNetwork
{
public:
    /** A network whose output is `latencySamples` late: the 245F network's latency. */
    explicit LegacyNetwork (int latencySamples) : latency (latencySamples) {}

    /** Where the circuit's knobs stand, in the parameters' own units. */
    struct Controls
    {
        float width = 0.0f; // 0 to 150 %
        float range = 0.0f; // 300 to 1400 Hz
    };

    /** Prepares for a host rate, starts the glides at the given controls and puts both sections
        at rest. */
    void prepare (const CircuitSetup& setup, const Controls& controls);

    /** Puts both sections and the output delay back at rest; the glides stay where they are. */
    void reset() noexcept;

    int getLatencySamples() const noexcept { return latency; }

    /** Processes a two-channel block in place, `getLatencySamples()` late. The controls are the
        targets the glides follow from this block on; `mono` (1 stereo, 0 mono) scales the side, a
        gain a sample.

        A silent block reaching the circuit at rest is not filtered: the block's zeros stay as
        they are, and the glides, the coefficient refresh and the output delay's position move on
        exactly as filtering would have moved them. A caller that has already seen the block to be
        silent says so (`inputKnownSilent`), and the block is not looked at again. */
    void process (juce::AudioBuffer<float>& block, const Controls& targets, const SampleGains& mono, bool inputKnownSilent = false) noexcept;

    /** While the 245F network runs, the glides' targets follow the knobs, so that after a switch
        they resume from where they stopped towards the present knobs. */
    void follow (const Controls& targets) noexcept;

    /** At rest: the output delay holds only zeros and both sections' states are too small ever
        to reach an output sample (see negligibleState). */
    bool isAtRest() const noexcept { return silence.isAtRest(); }

    /** Whether silent blocks at rest go unfiltered (the default); tests and the benchmark turn it
        off to compare. */
    void setSkipsSilence (bool shouldSkip) noexcept { silence.setSkipsSilence (shouldSkip); }

    const LegacySection& getRangeSection() const noexcept { return rangeSection; }
    const LegacySection& getUpperSection() const noexcept { return upperSection; }
    bool isSmoothing() const noexcept { return widthSmoothed.isSmoothing() || rangeSmoothed.isSmoothing(); }

private:
    void updateCoefficients (double rangeHz) noexcept;
    bool holdsOnlyZeros() const noexcept;
    void passSilence (int numSamples) noexcept;

    // Coefficients follow the smoothed range every this many samples: two tan() per refresh
    // while it moves.
    static constexpr int refreshInterval = 16;

    const int latency;
    double sampleRate = 48000.0;

    // Width as a factor (0 to 1.5) and range in Hz, gliding at the host rate.
    LinearSmoothedValue<double> widthSmoothed, rangeSmoothed;

    // Counts samples between coefficient refreshes, from the last reset.
    int refreshCounter = 0;

    // The range the sections' coefficients were computed for; -1 stands for none.
    double coefficientsRangeHz = -1.0;

    LegacySection rangeSection; // at the range frequency
    LegacySection upperSection; // at 30/7 of it

    LatencyDelay outputDelay;

    SilenceGate silence;
};

} // namespace vorn

#pragma once

#include "circuits/Circuit245F.h"
#include "circuits/CircuitSetup.h"
#include "circuits/NetworkKernel.h"
#include "dsp/HalfBandOversampler.h"
#include "dsp/LatencyDelay.h"
#include "dsp/SilenceGate.h"
#include "dsp/Smoothing.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vorn
{

/** The network's kernel for the instruction set of an oversampler kernel: the network computes
    with the width its oversampler was given, so the processor's choice, or a test's, holds for
    both. */
const NetworkKernel& networkKernelFor (InstructionSet) noexcept;

/** The 245F phase network: the circuit every new instance runs.

    The input's mid is gained and, through a band-pass-based all-pass stage and two RC all-pass
    stages, turned into a side of about the mid's level whose phase turns with frequency; left and
    right are mid plus and minus the side. With "Analog Headroom" on, four soft limiting points
    act as the analog stages' limited swing. The network and the limiters run at four times the
    host rate; only the side and the limiters' corrections cross the oversampler, while the linear
    gained mid takes a direct path, held back to the same latency.

    The circuit owns everything it uses: its oversampler, the sub-sample delay that makes the
    oversampler's latency a whole number of host samples, the direct path's delay, the glides of
    its controls and the network's state. It is driven, like the legacy network, with plain
    control values (see CircuitSetup.h for what both circuits offer their driver). */
class PhaseNetwork
{
public:
    /** Where the circuit's knobs and switch stand, in the parameters' own units. */
    struct Controls
    {
        float gain = 0.0f;       // 0 to 10; unityGainKnobPosition is unity gain
        float separation = 0.0f; // 0 to 10
        float low = 0.0f;        // 0 to 10, the low RC stage's resistance
        float high = 0.0f;       // 0 to 10, the high RC stage's resistance
        float headroom = 0.0f;   // 0 (off) or 1 (on)
    };

    /** Sizes everything for a host rate and the longest block the circuit is handed at once,
        starts every glide at the given controls and puts the network at rest. */
    void prepare (const CircuitSetup& setup, const Controls& controls);

    /** Puts the network, the oversampler and both delays back at rest without allocating; the
        glides stay where they are. */
    void reset() noexcept;

    /** How late the output is, in host samples: the oversampler's latency, topped up to a whole
        sample. Known from construction on: the oversampler's filters are designed then. */
    int getLatencySamples() const noexcept { return (int) std::ceil (oversampler.getLatencyInSamples()); }

    /** Processes a two-channel block in place: the mid of channels 0 and 1 goes in, left and
        right come out, `getLatencySamples()` late. Blocks longer than the prepared size are
        worked in pieces. The controls are the targets the glides follow from this block on;
        `mono` (1 stereo, 0 mono) scales the side, a gain a sample.

        A silent block reaching the circuit at rest is not filtered: it could only give silence
        and leave the circuit at rest. The block's zeros stay as they are, and whatever moves with
        time (every glide, the coefficients that follow the knobs, the delays' positions) moves
        on exactly as filtering would have moved it. A caller that has already seen the block to
        be silent says so (`inputKnownSilent`), and the block is not looked at again. */
    void process (juce::AudioBuffer<float>& block, const Controls& targets, const SampleGains& mono, bool inputKnownSilent = false) noexcept;

    /** While the legacy network runs this circuit stands still: its glides start again from
        where they stopped. */
    void follow (const Controls&) noexcept {}

    /** At rest: every sample the circuit keeps (in the oversampler's filters and both delays)
        is exactly zero, and the network's states are too small ever to reach an output sample
        (see negligibleState). Silence decays to it at the network's own pace; preparation and a
        reset put the circuit there at once. */
    bool isAtRest() const noexcept { return silence.isAtRest(); }

    /** Whether silent blocks at rest go unfiltered (the default). Tests and the benchmark turn it
        off to compare with filtering every block. */
    void setSkipsSilence (bool shouldSkip) noexcept { silence.setSkipsSilence (shouldSkip); }

    /** The network's coefficients and states. No output shows them one by one, and the tests
        compare them with the analog circuit's values and with the states silence must reach. */
    const PhaseNetworkState& getState() const noexcept { return network; }

    /** Whether a glide of the controls is still moving. */
    bool isSmoothing() const noexcept;

    /** The network runs at this many times the host rate. */
    static constexpr int oversamplingFactor = HalfBandOversampler::factor;

private:
    bool holdsOnlyZeros() const noexcept;
    void followRcKnobs (double low, double high) noexcept;
    void passSilence (int numSamples) noexcept;
    void processPiece (float* left, float* right, int count, const SampleGains& mono) noexcept;
    void stepControlsAndTakeInput (float* left, const float* right, float* sideDrive, float* midIn, int count, const SampleGains& mono) noexcept;
    void runNetwork (float* sideUp, float* midUp, int count) noexcept;
    void holdSteadyControls (float gain, float separation, double headroom, int count) noexcept;
    void delayBySubSamples (float* side, float* mid, int numSamples) noexcept;

    double sampleRate = 48000.0;
    int maxBlockSize = 1;

    // Gain, separation, low, high and the headroom switch, gliding at the host rate.
    LinearSmoothedValue<double> gainSmoothed, separationSmoothed, lowSmoothed, highSmoothed, headroomSmoothed;

    PhaseNetworkState network;

    // The knob values the RC coefficients were last computed from; -1 stands for none, so that
    // the first sample after a reset computes them.
    double lastLow = -1.0;
    double lastHigh = -1.0;

    // The controls of each host sample of a piece, one array for each. The network sees the gain
    // and separation factors in single precision. They are kept as floats: GCC 12's vectoriser has
    // been seen to drop a double's round trip through float.
    std::vector<float> gainFactors, separationFactors;
    std::vector<double> headroomBlends, monoGains, lowCoefficients, highCoefficients;

    // How many leading host samples of those arrays hold one steady set of controls (the mono
    // gains one steady gain); 0 when they hold a glide's values.
    int steadyControlsHeld = 0;
    int steadyMonoHeld = 0;

    // The pair of signals that crosses the oversampler: side drive and mid going up, side output
    // and mid correction coming down.
    juce::AudioBuffer<float> kernelInput;

    // JUCE's 4x half-band FIR oversampler (filterHalfBandFIREquiripple at maximum quality),
    // bit for bit, with its fractional latency.
    HalfBandOversampler oversampler;

    // The network at the oversampled rate, computed with the instruction set of the
    // oversampler's kernel.
    const NetworkKernel* networkKernel = &networkKernelFor (oversampler.getKernel());

    // The network works through the oversampled block in runs of this many host samples; these
    // hold a run's signals between its stages.
    static constexpr int networkRun = 64;
    static constexpr int networkRunOversampled = networkRun * oversamplingFactor;
    double runGainedMid[networkRunOversampled], runMidCorrection[networkRunOversampled], runDrive[networkRunOversampled];
    double runSide[networkRunOversampled], runLowAllPass[networkRunOversampled];

    // The oversampler leaves half a host sample of fractional latency; these slots, at the
    // oversampled rate, make it up to a whole host sample: the last outputs of the run before,
    // oldest first. Row 0 carries the mid correction, row 1 the side output.
    float subSampleDelay[2][oversamplingFactor] {};
    int subSampleDelayLength = 0;

    // Holds the linear gained mid, which bypasses the oversampler, to the oversampled path's
    // latency.
    LatencyDelay directPath;

    SilenceGate silence;
};

} // namespace vorn

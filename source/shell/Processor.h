#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_dsp/juce_dsp.h>

#include "circuits/LegacyNetwork.h"
#include "circuits/PhaseNetwork.h"

#include <array>
#include <atomic>

namespace vorn
{

/** The host-facing object of VORN Tevran Stereo: one per plug-in instance.

    It carries two circuits and runs one at a time: the 245F phase network (new instances,
    oversampled 4x) and the legacy network (states of the first circuit revision). Whatever runs,
    every path from input to output is delayed by exactly the latency reported to the host: the
    oversampler's own latency, topped up to a whole number of host samples. The dry and bypassed
    paths are delayed to match, so nothing moves in time when the circuit, the bypass or a knob
    changes. */
class Processor : public juce::AudioProcessor
{
public:
    Processor();

    //==============================================================================================
    const juce::String getName() const override;

    void prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    void processBlockBypassed (juce::AudioBuffer<float>&, juce::MidiBuffer&) override;
    using juce::AudioProcessor::processBlock;
    using juce::AudioProcessor::processBlockBypassed;

    double getTailLengthSeconds() const override;

    bool acceptsMidi() const override;
    bool producesMidi() const override;
    bool isMidiEffect() const override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;

    int getNumPrograms() override;
    int getCurrentProgram() override;
    void setCurrentProgram (int) override;
    const juce::String getProgramName (int) override;
    void changeProgramName (int, const juce::String&) override;

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    //==============================================================================================
    /** Builds the eight host parameters, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Owns the eight parameters and the tree that is saved with the host's project. */
    juce::AudioProcessorValueTreeState parameters;

    /** The circuit the instance should run: true for the legacy network (saved as circuit revision
        1), false for the 245F phase network (revision 2). Written by state restore and by the
        editor's circuit button; the audio thread follows it with a fade. */
    std::atomic<bool> useLegacyCircuit { false };

private:
    friend struct ProcessorInternals;

    //==============================================================================================
    // Block processing and transitions
    void updateBypassDelay (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* output);
    void processCircuitSwitch (juce::AudioBuffer<float>& buffer);
    void restartCircuitState();

    // A host that processes before preparing gets silence instead of a crash.
    bool isPrepared() const noexcept { return latencyDelay.getNumSamples() > 0; }

    // Circuits
    void processCircuits (juce::AudioBuffer<float>& block);
    void processPhaseNetwork (juce::AudioBuffer<float>& block);
    void processLegacyNetwork (juce::AudioBuffer<float>& block);
    void updateLegacyCoefficients (double rangeHz);
    float latencyWriteAndRead (int row, float value);
    void latencyAdvance();

    //==============================================================================================
    // The circuit that actually runs; changed only on the audio path and in prepareToPlay.
    bool legacyCircuitActive = false;

    // Output gain of the fade between circuits: 8 ms down, swap at silence, 8 ms up.
    juce::SmoothedValue<float, juce::ValueSmoothingTypes::Linear> circuitSwitchGain;

    std::atomic<float>* gainParam = parameters.getRawParameterValue ("gain");
    std::atomic<float>* separationParam = parameters.getRawParameterValue ("separation");
    std::atomic<float>* lowParam = parameters.getRawParameterValue ("low");
    std::atomic<float>* highParam = parameters.getRawParameterValue ("high");
    std::atomic<float>* monoParam = parameters.getRawParameterValue ("mono");

    // Gain, separation, low and high, smoothed for the 245F phase network (entry i follows the
    // i-th of the four pointers above).
    std::array<juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear>, 4> circuitSmoothers;

    // The 245F phase network runs at four times the host rate (the oversampler's factor exponent 2).
    static constexpr int oversamplingFactor = 4;
    PhaseNetworkState phaseNetwork;

    std::atomic<float>* headroomParam = parameters.getRawParameterValue ("headroom");
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> headroomSmoothed;

    // Per host sample of a chunk: the gain factor (channel 0) and the separation factor (1).
    juce::AudioBuffer<float> controlBuffer;

    juce::dsp::Oversampling<float> oversampler { 2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false };

    // The oversampler leaves half a host sample of fractional latency; these slots, at the
    // oversampled rate, make it up to a whole host sample. Row 0 carries the mid correction P,
    // row 1 the side output O.
    float subSampleDelay[2][4] {};
    int subSampleDelayLength = 0;
    int subSampleDelayPos = 0;

    // The input, held for the bypassed output so that bypass keeps the processed timeline.
    juce::AudioBuffer<float> bypassDelay;
    juce::AudioBuffer<float> bypassScratch;
    int bypassDelayPos = 0;

    // The pair of signals that crosses the oversampler: side drive and mid going up, side output
    // and mid correction coming down.
    juce::AudioBuffer<float> kernelInput;

    // Holds the direct paths (the gained mid, or the legacy output) to the reported latency.
    juce::AudioBuffer<float> latencyDelay;

    double lastLow = -1.0;
    double lastHigh = -1.0;
    int maxBlockSize = 1;
    int latencyDelayPos = 0;

    std::atomic<float>* widthParam = parameters.getRawParameterValue ("width");
    std::atomic<float>* rangeParam = parameters.getRawParameterValue ("range");
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> widthSmoothed;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> rangeSmoothed;
    juce::SmoothedValue<double, juce::ValueSmoothingTypes::Linear> monoSmoothed;

    double sampleRate = 48000.0;
    int legacyCounter = 0;
    LegacySection rangeSection;
    LegacySection upperSection;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

/** Gives a smoother a new target only when it differs from the present one beyond rounding, so
    that a host resending the same value never restarts a ramp (the same rule on every JUCE
    version: newer ones compare approximately by themselves, older ones exactly). */
template <typename SmoothedValueType, typename FloatType>
void setTargetIfChanged (SmoothedValueType& smoother, FloatType newTarget) noexcept
{
    const auto current = smoother.getTargetValue();
    const auto difference = std::abs (newTarget - current);

    if (difference <= std::numeric_limits<FloatType>::min()
        || difference <= std::numeric_limits<FloatType>::epsilon() * std::max (std::abs (newTarget), std::abs (current)))
        return;

    smoother.setTargetValue (newTarget);
}

} // namespace vorn

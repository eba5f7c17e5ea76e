#pragma once

#include "parameters/ParameterTable.h"
#include "processing/BypassDelay.h"
#include "processing/CircuitDriver.h"
#include "state/Circuit.h"

#include <juce_audio_processors/juce_audio_processors.h>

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
    /** Builds the eight host parameters from the parameter table, in host order. */
    static juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

    /** Owns the eight parameters and the tree that is saved with the host's project. */
    juce::AudioProcessorValueTreeState parameters;

    /** The circuit the instance should run: true for the legacy network, false for the 245F
        phase network. Written by state restore and by the editor's circuit button; the audio
        thread follows it with a fade. */
    std::atomic<bool> useLegacyCircuit { false };

    /** The circuit the instance should run, as its state saves it. */
    Circuit requestedCircuit() const noexcept { return legacyNetworkIf (useLegacyCircuit.load()); }

    // What the tests and the benchmark ask of an instance beside what a host sees. The host
    // neither sees nor sets these; the sound alone shows them only through a model of each
    // circuit.

    /** The circuit the audio thread runs now. It follows useLegacyCircuit with a fade; only
        preparation adopts a request at once. (The tests of the switch tell request and circuit
        apart through it.) */
    Circuit runningCircuit() const noexcept { return circuits.activeCircuit(); }

    /** Whether both circuits leave silence unfiltered once at rest (the default; it changes no
        sample). Tests and the benchmark turn it off to compare with filtering every block. */
    void setSkipsSilence (bool shouldSkip) noexcept { circuits.setSkipsSilence (shouldSkip); }

    /** Whether the circuit that runs is at rest: silence in it has decayed to exact zeros. (The
        tests and the benchmark wait for it: an output of silence does not say that the states
        behind it are zero.) */
    bool isRunningCircuitAtRest() const noexcept { return circuits.isActiveCircuitAtRest(); }

private:
    /** Every parameter as a plain number, read once per block. */
    CircuitDriver::Controls readControls() const noexcept;
    float valueOf (Parameter parameter) const noexcept { return parameterValues[(size_t) indexOf (parameter)]->load(); }

    void takeMonoInputOnBothSides (juce::AudioBuffer<float>& buffer) const noexcept;

    // The parameters' values, in their own units, in the table's order: taken once, read on the
    // audio thread.
    const std::array<std::atomic<float>*, numParameters> parameterValues;

    CircuitDriver circuits;
    BypassDelay bypassDelay;

    // The announced maximum block size, at least 1: what the circuits and the bypass delay are
    // prepared for. A processed block of any length goes to the circuits whole (the 245F network
    // works through a longer one in pieces of this length, the circuit switch in pieces of 64
    // samples while it fades); a bypassed block is handed out in pieces of this length.
    int maxBlockSize = 1;

    // A host that processes before preparing gets silence instead of a crash.
    bool prepared = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace vorn

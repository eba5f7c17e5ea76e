#pragma once

#include "circuits/LegacyNetwork.h"
#include "circuits/PhaseNetwork.h"
#include "processing/CircuitSwitch.h"

namespace vorn
{

/** Runs the circuit that is asked for on the audio: the 245F phase network or the legacy network,
    one at a time, with the faded change between them (CircuitSwitch). Both circuits are driven the
    same way (CircuitSetup.h). The Mono switch acts alike in both and carries its glide across a
    change of circuit, so its glide lives here and steps once per sample, whichever circuit runs.

    Every path is as late as the 245F network's oversampling makes it: the legacy network is held
    back to match, so that nothing moves in time when the circuit changes. */
class CircuitDriver
{
public:
    /** Where every control stands, in the parameters' own units. */
    struct Controls
    {
        PhaseNetwork::Controls phaseNetwork;
        LegacyNetwork::Controls legacyNetwork;
        bool mono = false;
    };

    /** Prepares both circuits for a rate and the longest block they are handed at once, starts
        every glide at the controls, and adopts the requested circuit at once, with no fade. */
    void prepare (const CircuitSetup& setup, const Controls& controls, Circuit requested);

    /** How late every path is, in host samples. */
    int getLatencySamples() const noexcept { return phaseNetwork.getLatencySamples(); }

    /** Runs the active circuit on a two-channel block in place, following the request with a fade
        when it differs from the circuit that runs. `inputKnownSilent`: the caller has seen the
        block to be silent. */
    void process (juce::AudioBuffer<float>& block, const Controls& controls, Circuit requested, bool inputKnownSilent = false) noexcept;

    /** The circuit that runs now. */
    Circuit activeCircuit() const noexcept { return circuitSwitch.activeCircuit(); }

    /** Whether the circuit that runs is at rest: silence in it has decayed away. */
    bool isActiveCircuitAtRest() const noexcept
    {
        return activeCircuit() == Circuit::legacyNetwork ? legacyNetwork.isAtRest() : phaseNetwork.isAtRest();
    }

    /** Whether both circuits leave silence unfiltered once at rest (the default; it changes no
        sample). Tests and the benchmark turn it off to compare with filtering every block. */
    void setSkipsSilence (bool shouldSkip) noexcept
    {
        phaseNetwork.setSkipsSilence (shouldSkip);
        legacyNetwork.setSkipsSilence (shouldSkip);
    }

private:
    void runActiveCircuit (juce::AudioBuffer<float>& piece, const Controls& controls, Circuit active, bool inputKnownSilent) noexcept;

    PhaseNetwork phaseNetwork;
    LegacyNetwork legacyNetwork { phaseNetwork.getLatencySamples() };

    // 1 is stereo, 0 mono.
    GainGlide monoGain;

    CircuitSwitch circuitSwitch;
};

} // namespace vorn

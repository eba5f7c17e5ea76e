#include "processing/CircuitDriver.h"

namespace vorn
{

void CircuitDriver::prepare (const CircuitSetup& setup, const Controls& controls, Circuit requested)
{
    // The Mono switch glides over 15 ms.
    constexpr double monoGlideSeconds = 0.015;

    phaseNetwork.prepare (setup, controls.phaseNetwork);
    legacyNetwork.prepare (setup, controls.legacyNetwork);

    // Always start in stereo: a mono setting glides in over the first block instead of jumping.
    monoGain.prepare (setup.sampleRate, monoGlideSeconds, 1.0);

    circuitSwitch.prepare (setup.sampleRate, requested);
}

void CircuitDriver::process (juce::AudioBuffer<float>& block, const Controls& controls, Circuit requested, bool inputKnownSilent) noexcept
{
    // Every piece of a silent block is silent.
    circuitSwitch.process (
        block, requested,
        [this, &controls, inputKnownSilent] (juce::AudioBuffer<float>& piece, Circuit active)
        { runActiveCircuit (piece, controls, active, inputKnownSilent); },
        [this]
        {
            phaseNetwork.reset();
            legacyNetwork.reset();
        });
}

void CircuitDriver::runActiveCircuit (juce::AudioBuffer<float>& piece, const Controls& controls, Circuit active, bool inputKnownSilent) noexcept
{
    monoGain.setTarget (controls.mono ? 0.0 : 1.0);
    const auto mono = monoGain.advance (piece.getNumSamples());

    // The circuit that runs processes the piece; the other one takes the controls as it takes
    // them while it waits.
    auto run = [&piece, &mono, inputKnownSilent] (auto& running, const auto& runningControls, auto& waiting, const auto& waitingControls)
    {
        waiting.follow (waitingControls);
        running.process (piece, runningControls, mono, inputKnownSilent);
    };

    if (active == Circuit::legacyNetwork)
        run (legacyNetwork, controls.legacyNetwork, phaseNetwork, controls.phaseNetwork);
    else
        run (phaseNetwork, controls.phaseNetwork, legacyNetwork, controls.legacyNetwork);
}

} // namespace vorn

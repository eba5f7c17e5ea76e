#include "shell/Processor.h"

#include "processing/NonFiniteInput.h"

namespace vorn
{

Processor::Controls Processor::readControls() const noexcept
{
    Controls controls;
    controls.phaseNetwork.gain = gainParam->load();
    controls.phaseNetwork.separation = separationParam->load();
    controls.phaseNetwork.low = lowParam->load();
    controls.phaseNetwork.high = highParam->load();
    controls.phaseNetwork.headroom = headroomParam->load();
    controls.legacyNetwork.width = widthParam->load();
    controls.legacyNetwork.range = rangeParam->load();
    controls.mono = monoParam->load() > 0.5f;
    return controls;
}

void Processor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // The Mono switch glides over 15 ms.
    constexpr double monoGlideSeconds = 0.015;

    maxBlockSize = std::max (maximumExpectedSamplesPerBlock, 1);
    const auto controls = readControls();

    phaseNetwork.prepare (sampleRate, maxBlockSize, controls.phaseNetwork);

    // The whole plug-in is as late as the 245F network's oversampling makes it; the legacy
    // network and the bypass are held back to match, so that nothing moves in time when the
    // circuit or the bypass changes.
    const int latency = phaseNetwork.getLatencySamples();
    setLatencySamples (latency);
    legacyNetwork.prepare (sampleRate, latency, controls.legacyNetwork);
    bypassDelay.prepare (latency, maxBlockSize);

    // Always start in stereo: a mono setting glides in over the first block instead of jumping.
    monoGain.reset (sampleRate, monoGlideSeconds);
    monoGain.setCurrentAndTargetValue (1.0);

    circuitSwitch.prepare (sampleRate, useLegacyCircuit.load());
    prepared = true;
}

void Processor::releaseResources() {}

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (! prepared)
    {
        buffer.clear();
        return;
    }

    takeMonoInputOnBothSides (buffer);

    // Recorded in every processed block, so that the host's bypass can take over at any block.
    bypassDelay.record (buffer);

    silenceNonFiniteSamples (buffer);
    runCircuits (buffer, readControls());
}

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (! prepared)
    {
        buffer.clear();
        return;
    }

    takeMonoInputOnBothSides (buffer);
    const auto controls = readControls();

    for (int pos = 0; pos < buffer.getNumSamples(); pos += maxBlockSize)
    {
        auto piece = pieceOf (buffer, pos, std::min (maxBlockSize, buffer.getNumSamples() - pos));

        // The bypass passes the input as it is, whatever it holds.
        bypassDelay.exchange (piece);

        // The circuits keep running unheard, so that leaving bypass needs no warm-up and a
        // circuit switch requested meanwhile completes.
        silenceNonFiniteSamples (piece);
        runCircuits (piece, controls);

        bypassDelay.copyDelayedInto (piece);
    }
}

void Processor::takeMonoInputOnBothSides (juce::AudioBuffer<float>& buffer) const noexcept
{
    // On a mono input bus channel 1 carries no input: the one input channel stands for both
    // sides, for the circuits and the bypass alike.
    if (getTotalNumInputChannels() == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

void Processor::runCircuits (juce::AudioBuffer<float>& buffer, const Controls& controls) noexcept
{
    auto runActiveCircuit = [this, &controls] (juce::AudioBuffer<float>& block, bool legacyCircuitActive)
    {
        legacyNetwork.setTargets (controls.legacyNetwork);
        setTargetIfChanged (monoGain, controls.mono ? 0.0 : 1.0);

        if (legacyCircuitActive)
            legacyNetwork.process (block, monoGain);
        else
            phaseNetwork.process (block, controls.phaseNetwork, monoGain);
    };

    auto restartCircuits = [this]
    {
        phaseNetwork.restart();
        legacyNetwork.restart();
    };

    circuitSwitch.process (buffer, useLegacyCircuit.load(), runActiveCircuit, restartCircuits);
}

} // namespace vorn

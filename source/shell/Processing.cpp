#include "shell/Processor.h"

#include "dsp/AudioPieces.h"
#include "dsp/SilenceGate.h"
#include "processing/NonFiniteInput.h"

#include <cmath>

namespace vorn
{

CircuitDriver::Controls Processor::readControls() const noexcept
{
    CircuitDriver::Controls controls;
    controls.phaseNetwork.gain = valueOf (Parameter::gain);
    controls.phaseNetwork.separation = valueOf (Parameter::separation);
    controls.phaseNetwork.low = valueOf (Parameter::low);
    controls.phaseNetwork.high = valueOf (Parameter::high);
    controls.phaseNetwork.headroom = valueOf (Parameter::headroom);
    controls.legacyNetwork.width = valueOf (Parameter::width);
    controls.legacyNetwork.range = valueOf (Parameter::range);
    controls.mono = valueOf (Parameter::mono) > 0.5f;
    return controls;
}

void Processor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // A rate that is no rate (none, below zero, infinite, not a number) cannot be prepared for:
    // the plug-in stays silent until a host prepares it for a rate.
    if (! (sampleRate > 0.0 && std::isfinite (sampleRate)))
    {
        prepared = false;
        return;
    }

    maxBlockSize = std::max (maximumExpectedSamplesPerBlock, 1);

    circuits.prepare ({ sampleRate, maxBlockSize }, readControls(), requestedCircuit());

    // The whole plug-in is as late as the 245F network's oversampling makes it; the legacy
    // network and the bypass are held back to match, so that nothing moves in time when the
    // circuit or the bypass changes.
    const int latency = circuits.getLatencySamples();
    setLatencySamples (latency);
    bypassDelay.prepare (latency, maxBlockSize);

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

    // Silence, the most common input, is looked at once: it holds only numbers, and the circuits
    // need not look at it again.
    const bool silent = isSilent (buffer);

    if (! silent)
        silenceNonFiniteSamples (buffer);

    circuits.process (buffer, readControls(), requestedCircuit(), silent);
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

    forEachPiece (buffer.getNumSamples(), maxBlockSize,
                  [&] (int start, int count)
                  {
                      auto piece = pieceOf (buffer, start, count);

                      // The bypass passes the input as it is, whatever it holds.
                      bypassDelay.exchange (piece);

                      // The circuits keep running unheard, so that leaving bypass needs no warm-up and a
                      // circuit switch requested meanwhile completes.
                      silenceNonFiniteSamples (piece);
                      circuits.process (piece, controls, requestedCircuit());

                      bypassDelay.copyDelayedInto (piece);
                  });
}

void Processor::takeMonoInputOnBothSides (juce::AudioBuffer<float>& buffer) const noexcept
{
    // On a mono input bus channel 1 carries no input: the one input channel stands for both
    // sides, for the circuits and the bypass alike.
    if (getTotalNumInputChannels() == 1)
        buffer.copyFrom (1, 0, buffer, 0, 0, buffer.getNumSamples());
}

} // namespace vorn

#include "shell/Processor.h"

namespace vorn
{
namespace
{
    // While a fade runs the block is cut into short pieces, so that the swap waits at most this
    // many samples after the gain reaches silence.
    constexpr int fadePieceLength = 64;

    /** A two-channel view on part of a buffer: no copy, no allocation. */
    juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int start, int length)
    {
        return { buffer.getArrayOfWritePointers(), 2, start, length };
    }
} // namespace

void Processor::processCircuitSwitch (juce::AudioBuffer<float>& buffer)
{
    const bool requested = useLegacyCircuit.load();

    if (requested == legacyCircuitActive && circuitSwitchGain.getCurrentValue() == 1.0f)
    {
        setTargetIfChanged (circuitSwitchGain, 1.0f);
        processCircuits (buffer);
        return;
    }

    const int numSamples = buffer.getNumSamples();

    for (int pos = 0; pos < numSamples; pos += fadePieceLength)
    {
        // The circuits change only at a piece start where the output is exactly silent, so the
        // restart of their state is never heard.
        if (requested != legacyCircuitActive && circuitSwitchGain.getCurrentValue() == 0.0f)
        {
            legacyCircuitActive = requested;
            restartCircuitState();
        }

        setTargetIfChanged (circuitSwitchGain, requested == legacyCircuitActive ? 1.0f : 0.0f);

        const int count = std::min (fadePieceLength, numSamples - pos);
        auto piece = viewOf (buffer, pos, count);
        processCircuits (piece);

        auto* left = piece.getWritePointer (0);
        auto* right = piece.getWritePointer (1);

        for (int i = 0; i < count; ++i)
        {
            const float gain = circuitSwitchGain.getNextValue();
            left[i] *= gain;
            right[i] *= gain;
        }
    }
}

void Processor::restartCircuitState()
{
    latencyDelay.clear();
    std::fill (&subSampleDelay[0][0], &subSampleDelay[0][0] + 8, 0.0f);
    oversampler.reset();
    phaseNetwork.reset (oversamplingFactor * sampleRate);
    lastLow = -1.0;
    lastHigh = -1.0;
    rangeSection = {};
    upperSection = {};
    legacyCounter = 0;
}

void Processor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (! isPrepared())
    {
        buffer.clear();
        return;
    }

    const int numSamples = buffer.getNumSamples();

    for (int pos = 0; pos < numSamples; pos += maxBlockSize)
    {
        const int count = std::min (maxBlockSize, numSamples - pos);
        auto piece = viewOf (buffer, pos, count);

        updateBypassDelay (piece, &bypassScratch);

        // The circuits keep running unheard, so that leaving bypass needs no warm-up and a
        // circuit switch requested meanwhile completes.
        processCircuitSwitch (piece);

        piece.copyFrom (0, 0, bypassScratch, 0, 0, count);
        piece.copyFrom (1, 0, bypassScratch, 1, 0, count);
    }
}

} // namespace vorn

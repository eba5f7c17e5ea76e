#include "processing/BypassDelay.h"

namespace vorn
{

void BypassDelay::prepare (int latencySamples, int maxPieceLength)
{
    line.setSize (2, std::max (latencySamples, 1));
    line.clear();
    delayed.setSize (2, std::max (maxPieceLength, 1));
    writePos = 0;
}

void BypassDelay::record (const juce::AudioBuffer<float>& input) { update (input, nullptr); }

void BypassDelay::exchange (const juce::AudioBuffer<float>& piece)
{
    jassert (piece.getNumSamples() <= delayed.getNumSamples());
    update (piece, &delayed);
}

void BypassDelay::copyDelayedInto (juce::AudioBuffer<float>& piece) const
{
    piece.copyFrom (0, 0, delayed, 0, 0, piece.getNumSamples());
    piece.copyFrom (1, 0, delayed, 1, 0, piece.getNumSamples());
}

void BypassDelay::update (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* delayedOutput)
{
    const int lineLength = line.getNumSamples();
    const int numSamples = input.getNumSamples();

    int start = 0;

    // When only recording, samples that the same call would overwrite again are skipped; the
    // position moves as if they had been written.
    if (delayedOutput == nullptr && numSamples > lineLength)
    {
        start = numSamples - lineLength;
        writePos = (writePos + start) % lineLength;
    }

    while (start < numSamples)
    {
        const int count = std::min (lineLength - writePos, numSamples - start);

        for (int channel = 0; channel < 2; ++channel)
        {
            if (delayedOutput != nullptr)
                delayedOutput->copyFrom (channel, start, line, channel, writePos, count);

            line.copyFrom (channel, writePos, input, channel, start, count);
        }

        writePos += count;
        start += count;

        if (writePos == lineLength)
            writePos = 0;
    }
}

} // namespace vorn

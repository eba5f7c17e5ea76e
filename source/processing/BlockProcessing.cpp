#include "shell/Processor.h"

namespace vorn
{

void Processor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;

    if (! isPrepared())
    {
        buffer.clear();
        return;
    }

    // Recorded in every processed block, so that the host's bypass can take over at any block
    // and continue the input's timeline without a gap or a repeat.
    updateBypassDelay (buffer, nullptr);

    processCircuitSwitch (buffer);
}

void Processor::updateBypassDelay (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* output)
{
    const int lineLength = bypassDelay.getNumSamples();
    const int numSamples = input.getNumSamples();
    const int rightInputChannel = getTotalNumInputChannels() == 1 ? 0 : 1;

    int start = 0;

    // When only recording, samples that the same call would overwrite again are skipped; the
    // position moves as if they had been written.
    if (output == nullptr && numSamples > lineLength)
    {
        start = numSamples - lineLength;
        bypassDelayPos = (bypassDelayPos + start) % lineLength;
    }

    while (start < numSamples)
    {
        const int count = std::min (lineLength - bypassDelayPos, numSamples - start);

        if (output != nullptr)
            output->copyFrom (0, start, bypassDelay, 0, bypassDelayPos, count);

        bypassDelay.copyFrom (0, bypassDelayPos, input, 0, start, count);

        if (output != nullptr)
            output->copyFrom (1, start, bypassDelay, 1, bypassDelayPos, count);

        bypassDelay.copyFrom (1, bypassDelayPos, input, rightInputChannel, start, count);

        bypassDelayPos += count;
        start += count;

        if (bypassDelayPos == lineLength)
            bypassDelayPos = 0;
    }
}

} // namespace vorn

// Renders audio through the plug-in's processor in-process, with the same shared code that the
// module is built from: the reference that audio through the hosted module must equal. The test
// program does it when asked (the hosting tests run it in a process of its own), so that the
// shared code is linked into one test program, not two.
//
// Usage: vorn_tests --reference-render INPUT.raw OUTPUT.raw CHANNELS RATE BLOCK STATE|- BYPASS(0|1)
// Raw files hold 32-bit floats, one channel after the other.

#include "ReferenceRender.h"

#include "shell/Processor.h"

#include <iostream>

int vorn::test::renderReference (int argc, char* argv[])
{
    if (argc != 8)
    {
        std::cerr << "usage: vorn_tests " << referenceRenderOption << " INPUT.raw OUTPUT.raw CHANNELS RATE BLOCK STATE|- BYPASS\n";
        return 2;
    }

    juce::ScopedJuceInitialiser_GUI juce;

    const juce::File inputFile (argv[1]), outputFile (argv[2]);
    const int channels = juce::String (argv[3]).getIntValue();
    const double rate = juce::String (argv[4]).getDoubleValue();
    const int blockSize = juce::String (argv[5]).getIntValue();
    const juce::String stateFile (argv[6]);
    const bool bypassed = juce::String (argv[7]) == "1";

    juce::MemoryBlock raw;
    if (! inputFile.loadFileAsData (raw) || channels < 1 || channels > 2)
        return 1;

    const int numSamples = (int) (raw.getSize() / sizeof (float)) / channels;
    const auto* samples = static_cast<const float*> (raw.getData());

    vorn::Processor processor;
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (juce::AudioChannelSet::canonicalChannelSet (channels));
    layout.outputBuses.add (juce::AudioChannelSet::stereo());
    if (! processor.setBusesLayout (layout))
        return 1;

    if (stateFile != "-")
    {
        juce::MemoryBlock state;
        if (! juce::File (stateFile).loadFileAsData (state))
            return 1;
        processor.setStateInformation (state.getData(), (int) state.getSize());
    }

    processor.prepareToPlay (rate, blockSize);

    juce::AudioBuffer<float> output (2, numSamples);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;

    for (int start = 0; start < numSamples; start += blockSize)
    {
        const int count = std::min (blockSize, numSamples - start);
        block.setSize (2, count, false, false, true);
        block.clear();
        for (int c = 0; c < channels; ++c)
            block.copyFrom (c, 0, samples + c * numSamples + start, count);

        if (bypassed)
            processor.processBlockBypassed (block, midi);
        else
            processor.processBlock (block, midi);

        output.copyFrom (0, start, block, 0, 0, count);
        output.copyFrom (1, start, block, 1, 0, count);
    }

    juce::FileOutputStream stream (outputFile);
    if (! stream.openedOk())
        return 1;
    stream.setPosition (0);
    stream.truncate();
    for (int c = 0; c < 2; ++c)
        stream.write (output.getReadPointer (c), (size_t) numSamples * sizeof (float));
    return 0;
}

#include "host/WavFiles.h"

namespace vorn::host
{

std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                                                          int numChannels, int bitsPerSample)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::OutputStream> owned (std::move (stream));
    return wav.createWriterFor (owned, juce::AudioFormatWriterOptions {}
                                           .withSampleRate (sampleRate)
                                           .withNumChannels (numChannels)
                                           .withBitsPerSample (bitsPerSample));
}

} // namespace vorn::host

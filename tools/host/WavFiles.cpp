#include "host/WavFiles.h"

namespace vorn::host
{

std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate,
                                                          int numChannels, int bitsPerSample)
{
    juce::WavAudioFormat wav;

   #if JUCE_VERSION >= 0x080009
    std::unique_ptr<juce::OutputStream> owned (std::move (stream));
    return wav.createWriterFor (owned, juce::AudioFormatWriterOptions {}
                                           .withSampleRate (sampleRate)
                                           .withNumChannels (numChannels)
                                           .withBitsPerSample (bitsPerSample));
   #else
    std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), sampleRate, (unsigned int) numChannels,
                                                                          bitsPerSample, {}, 0));
    if (writer != nullptr)
        stream.release();   // the writer owns it now
    return writer;
   #endif
}

} // namespace vorn::host

#pragma once

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

namespace vorn::host
{

/** Writes audio as a WAV file to a stream, in 16 or 24 bit integers or, at 32 bits, in floats.
    The writer owns the stream once it is made; gives nullptr (and drops the stream) when it
    cannot be made. */
std::unique_ptr<juce::AudioFormatWriter> createWavWriter (std::unique_ptr<juce::OutputStream> stream, double sampleRate, int numChannels,
                                                          int bitsPerSample);

} // namespace vorn::host

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

/** A two-channel view of part of a buffer: no copy, no allocation. */
inline juce::AudioBuffer<float> pieceOf (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    return { buffer.getArrayOfWritePointers(), 2, start, length };
}

} // namespace vorn

#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>

namespace vorn
{

/** Works through a block of numSamples in pieces of at most maxPieceLength, in order: calls
    `work (start, length)` for each. The one place a block is cut: a host's block into the pieces
    the prepared buffers hold, a fade into its short steps. */
template <typename Work>
void forEachPiece (int numSamples, int maxPieceLength, Work&& work)
{
    for (int start = 0; start < numSamples; start += maxPieceLength)
        work (start, std::min (maxPieceLength, numSamples - start));
}

/** A two-channel view of part of a buffer: no copy, no allocation. */
inline juce::AudioBuffer<float> pieceOf (juce::AudioBuffer<float>& buffer, int start, int length) noexcept
{
    return { buffer.getArrayOfWritePointers(), 2, start, length };
}

} // namespace vorn

#pragma once

#include "dsp/Silence.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <vector>

namespace vorn
{

/** Holds signals back by a whole number of host samples, so that a path without latency of its
    own comes out exactly as late as the oversampled one. One row per signal; all rows move on
    together.

    The line has one slot more than the delay: a value is written at the write slot and the slot
    after it, read at the same time, holds the value written `latency` samples earlier. */
class LatencyDelay
{
public:
    /** Sizes the line for a number of rows and a delay, and silences it. Memory is only taken
        when the size grows. */
    void prepare (int numRows, int latencySamples)
    {
        rows = numRows;
        length = latencySamples + 1;
        slots.assign ((size_t) (rows * length), 0.0f);
        scratch.assign ((size_t) length, 0.0f);
        writePos = 0;
    }

    /** Silences the line; the write slot stays where it is. */
    void reset() noexcept { std::fill (slots.begin(), slots.end(), 0.0f); }

    int getLatencySamples() const noexcept { return length - 1; }

    /** Whether the line holds nothing but zeros: it then gives silence for silence. */
    bool isSilent() const noexcept { return vorn::isSilent (slots.data(), (int) slots.size()); }

    /** Moves on by a number of samples of silence while the line is silent: every slot stays
        zero, only the write slot moves. */
    void skipSilence (int numSamples) noexcept { writePos = (writePos + numSamples % length) % length; }

    /** Stores a value in a row and gives the value of that row from `latency` samples ago. */
    float writeAndRead (int row, float value) noexcept
    {
        float* line = slots.data() + row * length;
        line[writePos] = value;
        return line[writePos + 1 == length ? 0 : writePos + 1];
    }

    /** For a line of one row: delays a block in place, moving on by its length, exactly as a
        writeAndRead() and an advance() for each sample would. The block, after the line's
        samples from the oldest on, is one stream: the block becomes the stream's first samples,
        and the line keeps its last ones. */
    void delayInPlace (float* samples, int numSamples) noexcept
    {
        jassert (rows == 1);
        const int latency = length - 1;
        if (numSamples <= 0)
            return;

        // The line's samples, oldest first, sit from the slot after the write slot on.
        float* line = slots.data();
        float* held = scratch.data();
        const int oldest = writePos + 1 == length ? 0 : writePos + 1;
        const int untilTheEnd = std::min (latency, length - oldest);
        std::copy (line + oldest, line + oldest + untilTheEnd, held);
        std::copy (line, line + latency - untilTheEnd, held + untilTheEnd);

        // What the line keeps: the stream's last `latency` samples.
        if (numSamples >= latency)
        {
            std::copy (samples + numSamples - latency, samples + numSamples, line);
        }
        else
        {
            std::copy (held + numSamples, held + latency, line);
            std::copy (samples, samples + numSamples, line + latency - numSamples);
        }

        // The block: the stream's first samples.
        if (numSamples > latency && latency > 0)
            std::copy_backward (samples, samples + numSamples - latency, samples + numSamples);
        std::copy (held, held + std::min (numSamples, latency), samples);

        // Oldest kept sample in slot 0, the write slot last, holding what the block gave out last
        // (as a sample at a time leaves it).
        line[latency] = samples[numSamples - 1];
        writePos = latency;
    }

    /** Moves on to the next sample, after every row has been written. */
    void advance() noexcept
    {
        if (++writePos == length)
            writePos = 0;
    }

private:
    std::vector<float> slots, scratch;
    int rows = 0, length = 1, writePos = 0;
};

} // namespace vorn

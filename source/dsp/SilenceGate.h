#pragma once

#include "dsp/Silence.h"

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

/** Whether channels 0 and 1 of a block are both silent. */
inline bool isSilent (const juce::AudioBuffer<float>& block) noexcept
{
    const int numSamples = block.getNumSamples();
    return isSilent (block.getReadPointer (0), numSamples) && isSilent (block.getReadPointer (1), numSamples);
}

/** Whether a circuit may leave a block unfiltered: silence reaching a circuit at rest, which
    filtering could only turn into silence and leave at rest. Most tracks are silent much of the
    time; the block is looked at whole, once, its samples' bits ORed together with the widest
    vector unit, so asking costs a busy circuit next to nothing.

    A circuit is at rest when every sample it keeps is zero and its filters' states are too small
    ever to reach an output sample (see negligibleState). It is there after preparation and a
    reset, and after a block of silence has left it there; the circuit says which, as only it
    knows what it holds. */
class SilenceGate
{
public:
    /** Whether the block passes unfiltered: both channels silent, the circuit at rest, and skipping
        on. Remembers whether the input was silent, for the end of the block. A caller that has
        already seen the block to be silent says so, and it is not looked at again. */
    bool letsThrough (const juce::AudioBuffer<float>& block, bool knownSilent = false) noexcept
    {
        inputSilent = knownSilent || isSilent (block);
        return inputSilent && atRest && skipsSilence;
    }

    /** After a filtered block: the circuit is at rest when the block's input was silent and
        `holdsOnlyZeros()` says it now holds nothing that could reach an output sample (asked only
        then). */
    template <typename HoldsOnlyZeros>
    void blockFiltered (HoldsOnlyZeros&& holdsOnlyZeros)
    {
        atRest = inputSilent && holdsOnlyZeros();
    }

    /** The circuit was put back at rest (prepared, reset). */
    void reset() noexcept { atRest = true; }

    bool isAtRest() const noexcept { return atRest; }

    /** Whether silence at rest goes unfiltered (the default; it changes no sample). Tests and the
        benchmark turn it off to compare with filtering every block. */
    void setSkipsSilence (bool shouldSkip) noexcept { skipsSilence = shouldSkip; }

private:
    bool atRest = true;
    bool skipsSilence = true;
    bool inputSilent = false;
};

} // namespace vorn

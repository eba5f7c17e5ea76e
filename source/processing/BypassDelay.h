#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace vorn
{

/** The input, held back by the plug-in's latency for the host's bypass.

    It records every block, processed or bypassed, so that the bypassed output continues the
    input's timeline without a gap or a repeat whenever the host switches bypass on, and the
    processed output resumes aligned when it switches it off. Between calls the line holds the
    last `latency` input samples of each channel, the oldest at the write position. */
class BypassDelay
{
public:
    /** Sizes the line for the latency (at least one sample) and the scratch for the longest
        bypassed piece, and silences the line. */
    void prepare (int latencySamples, int maxPieceLength);

    /** Records a processed block of any length: only its last `latency` samples stay, and the
        write position moves as if all had been written. */
    void record (const juce::AudioBuffer<float>& input);

    /** Records a bypassed piece (at most the prepared length) and keeps aside, sample for sample,
        the input of `latency` samples earlier. */
    void exchange (const juce::AudioBuffer<float>& piece);

    /** Puts the input kept aside by the last exchange into channels 0 and 1 of the piece. */
    void copyDelayedInto (juce::AudioBuffer<float>& piece) const;

private:
    void update (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* delayedOutput);

    juce::AudioBuffer<float> line, delayed;
    int writePos = 0;
};

} // namespace vorn

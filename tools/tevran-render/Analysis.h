#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <vector>

namespace vorn::render
{

/** What a mixing engineer reads off a render. */
struct Report
{
    float peak[2] {};             // linear
    float rms[2] {};              // linear
    double correlation = 0.0;     // of left and right, -1 to 1
    double monoDeviation = 0.0;   // largest |(L + R) / 2 - reference mid|
    double referenceMidRms = 0.0; // RMS of that reference mid
};

/** Samples that are not numbers (NaN, +Inf, -Inf) in a buffer: how many, and where the first
    one is (its sample index and channel, -1 when there is none). */
struct NonFiniteSamples
{
    juce::int64 count = 0;
    int firstSample = -1;
    int firstChannel = -1;
};

NonFiniteSamples findNonFinite (const juce::AudioBuffer<float>& audio);

/** Measures the stereo output against the mid the mono sum should reproduce. Both buffers are
    aligned (latency removed) and the reference has one channel. Samples that are not finite, in
    the output or the reference, are left out of every figure. */
Report analyse (const juce::AudioBuffer<float>& output, const std::vector<float>& referenceMid);

/** Gain in decibels, with a floor for silence. */
double decibels (double linear);

/** A frequency response measured from an impulse response: magnitude of left and right (dB
    relative to the input) and the phase of left relative to right (degrees, -180 to 180). */
struct FrequencyResponse
{
    std::vector<double> hz, leftDb, rightDb, phaseDifferenceDegrees;
};

FrequencyResponse measureResponse (const std::vector<float>& leftImpulseResponse, const std::vector<float>& rightImpulseResponse, double sampleRate,
                                   double inputAmplitude, int pointsPerOctave = 48);

} // namespace vorn::render

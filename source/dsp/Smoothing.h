#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace vorn
{

/** Every control of the plug-in glides in a straight line to its new value over a fixed time at
    the host rate, one step per host sample. */
template <typename FloatType>
using LinearSmoothedValue = juce::SmoothedValue<FloatType, juce::ValueSmoothingTypes::Linear>;

/** Gives a smoother a new target only when it differs from the present one beyond rounding, so
    that a host resending the same value never restarts a ramp (the same rule on every JUCE
    version: newer ones compare approximately by themselves, older ones exactly). */
template <typename SmoothedValueType, typename FloatType>
void setTargetIfChanged (SmoothedValueType& smoother, FloatType newTarget) noexcept
{
    const auto current = smoother.getTargetValue();
    const auto difference = std::abs (newTarget - current);

    if (difference <= std::numeric_limits<FloatType>::min()
        || difference <= std::numeric_limits<FloatType>::epsilon() * std::max (std::abs (newTarget), std::abs (current)))
        return;

    smoother.setTargetValue (newTarget);
}

/** Moves a glide on by a number of samples without using its values, landing exactly where that
    many getNextValue() calls would. JUCE's own skip() adds the step times the count in one go,
    which rounds differently from adding it once per sample; here only the steps of a glide that
    is still moving are taken, one at a time, so a glide at rest costs one compare. */
template <typename FloatType>
void stepThrough (LinearSmoothedValue<FloatType>& smoother, int numSamples) noexcept
{
    for (int i = 0; i < numSamples && smoother.isSmoothing(); ++i)
        smoother.getNextValue();
}

/** The gains of a block, one for each sample, as a glide gives them: its values while it moves,
    then the value it came to rest at. */
class SampleGains
{
public:
    SampleGains (const double* movingValues, int numMovingValues, double steadyValue) noexcept
        : moving (movingValues), numMoving (numMovingValues), steady (steadyValue)
    {
    }

    /** A gain that stays where it is. */
    static SampleGains constant (double gain) noexcept { return { nullptr, 0, gain }; }

    double operator[] (int sample) const noexcept { return sample < numMoving ? moving[sample] : steady; }

    /** Whether every gain is the steady one, and that gain. */
    bool isSteady() const noexcept { return numMoving == 0; }
    double steadyGain() const noexcept { return steady; }

    /** Writes the gains of the first numSamples samples. */
    void copyTo (double* destination, int numSamples) const noexcept
    {
        const int numCopied = std::min (numMoving, numSamples);
        std::copy (moving, moving + numCopied, destination);
        std::fill (destination + numCopied, destination + numSamples, steady);
    }

    /** The gains from a sample of the block on. */
    SampleGains from (int sample) const noexcept
    {
        return sample < numMoving ? SampleGains (moving + sample, numMoving - sample, steady) : constant (steady);
    }

private:
    const double* moving;
    int numMoving;
    double steady;
};

/** A gain that glides, stepped once per sample by its owner alone, who hands each block's values
    on as SampleGains: a glide that several users share moves in one place. Only the samples in
    which it moves are written down, so a gain at rest costs one compare a block. */
class GainGlide
{
public:
    /** Sets the ramp time for the rate and puts the gain at a value, not moving. Allocates. */
    void prepare (double sampleRate, double rampSeconds, double value)
    {
        glide.reset (sampleRate, rampSeconds);
        glide.setCurrentAndTargetValue (value);
        // A ramp takes at most this many steps.
        moving.resize ((size_t) std::floor (rampSeconds * sampleRate) + 1);
    }

    /** The value the gain glides to, from the next sample on. */
    void setTarget (double target) noexcept { setTargetIfChanged (glide, target); }

    /** Steps the gain through a block: one step a sample, exactly as getNextValue() steps it. */
    SampleGains advance (int numSamples) noexcept
    {
        int numMoving = 0;
        for (; numMoving < numSamples && glide.isSmoothing(); ++numMoving)
            moving[(size_t) numMoving] = glide.getNextValue();
        return { moving.data(), numMoving, glide.getTargetValue() };
    }

    bool isSmoothing() const noexcept { return glide.isSmoothing(); }
    double getCurrentValue() const noexcept { return glide.getCurrentValue(); }

private:
    LinearSmoothedValue<double> glide;
    std::vector<double> moving;
};

} // namespace vorn

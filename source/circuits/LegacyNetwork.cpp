#include "circuits/LegacyNetwork.h"

#include "dsp/ExactComparison.h"

#include <cmath>

namespace vorn
{

void LegacyNetwork::prepare (const CircuitSetup& setup, const Controls& controls)
{
    // Ramp lengths of the glides, in seconds at the host rate.
    constexpr double widthGlideSeconds = 0.020;
    constexpr double rangeGlideSeconds = 0.040;

    sampleRate = setup.sampleRate;
    outputDelay.prepare (2, latency);

    widthSmoothed.reset (sampleRate, widthGlideSeconds);
    rangeSmoothed.reset (sampleRate, rangeGlideSeconds);
    widthSmoothed.setCurrentAndTargetValue (controls.width * 0.01f);
    rangeSmoothed.setCurrentAndTargetValue (controls.range);

    reset();
    updateCoefficients (controls.range);
}

void LegacyNetwork::follow (const Controls& targets) noexcept
{
    setTargetIfChanged (widthSmoothed, (double) (targets.width * 0.01f));
    setTargetIfChanged (rangeSmoothed, (double) targets.range);
}

void LegacyNetwork::reset() noexcept
{
    outputDelay.reset();
    rangeSection = {};
    upperSection = {};
    coefficientsRangeHz = -1.0;
    refreshCounter = 0;
    silence.reset();
}

bool LegacyNetwork::holdsOnlyZeros() const noexcept
{
    return rangeSection.statesAreNegligible() && upperSection.statesAreNegligible() && outputDelay.isSilent();
}

void LegacyNetwork::updateCoefficients (double rangeHz) noexcept
{
    // The same range gives the same coefficients: while it stands, the two tan() are spared.
    if (exactlyEqual (rangeHz, coefficientsRangeHz))
        return;

    coefficientsRangeHz = rangeHz;
    legacy::tuneSections (rangeSection, upperSection, sampleRate, rangeHz);
}

void LegacyNetwork::process (juce::AudioBuffer<float>& block, const Controls& targets, const SampleGains& mono, bool inputKnownSilent) noexcept
{
    follow (targets);

    if (silence.letsThrough (block, inputKnownSilent))
    {
        passSilence (block.getNumSamples());
        return;
    }

    const int numSamples = block.getNumSamples();
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const double rangeHz = rangeSmoothed.getNextValue();

        if (refreshCounter == 0)
            updateCoefficients (rangeHz);

        refreshCounter = (refreshCounter + 1) % refreshInterval;

        const auto out = legacy::sample (rangeSection, upperSection, left[i], right[i], widthSmoothed.getNextValue(), mono[i]);
        left[i] = outputDelay.writeAndRead (0, out.left);
        right[i] = outputDelay.writeAndRead (1, out.right);
        outputDelay.advance();
    }

    silence.blockFiltered ([this] { return holdsOnlyZeros(); });
}

void LegacyNetwork::passSilence (int numSamples) noexcept
{
    stepThrough (widthSmoothed, numSamples);

    // The range glides one step per sample and the sections take its value at every refresh,
    // counted on from the last one: while it moves, step by step; once it stands, every refresh
    // left in the block takes the same value.
    for (int i = 0; i < numSamples; ++i)
    {
        if (! rangeSmoothed.isSmoothing())
        {
            const int remaining = numSamples - i;

            if ((refreshInterval - refreshCounter) % refreshInterval < remaining)
                updateCoefficients (rangeSmoothed.getTargetValue());

            refreshCounter = (refreshCounter + remaining) % refreshInterval;
            break;
        }

        const double rangeHz = rangeSmoothed.getNextValue();

        if (refreshCounter == 0)
            updateCoefficients (rangeHz);

        refreshCounter = (refreshCounter + 1) % refreshInterval;
    }

    outputDelay.skipSilence (numSamples);
}

} // namespace vorn

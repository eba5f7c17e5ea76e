#include "circuits/LegacyNetwork.h"

#include "dsp/ExactComparison.h"

#include <cmath>

namespace vorn
{

void LegacySection::setFrequency (double sampleRate, double hz) noexcept
{
    tanWarp = std::tan (hz * juce::MathConstants<double>::pi / sampleRate);
    svfScale = 1.0 / ((tanWarp + 1.25) * tanWarp + 1.0);
    allpassCoefficient = tanWarp / (tanWarp + 1.0);
}

//==================================================================================================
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

    // Keeps both sections clear of the Nyquist frequency at low host rates, where tan() would
    // run away.
    const double limit = sampleRate * 0.42;

    // The upper section sits at 30/7 of the range frequency.
    rangeSection.setFrequency (sampleRate, std::min (limit, rangeHz));
    upperSection.setFrequency (sampleRate, std::min (limit, rangeHz * 4.285714285714286));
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
        const double l = left[i];
        const double r = right[i];
        const double mid = (l + r) * 0.5;

        const double rangeHz = rangeSmoothed.getNextValue();

        if (refreshCounter == 0)
            updateCoefficients (rangeHz);

        refreshCounter = (refreshCounter + 1) % refreshInterval;

        const double upper = upperSection.process (mid);
        const double lower = rangeSection.process (mid);

        const double width = widthSmoothed.getNextValue();

        const double side = ((lower * 1.38 - upper * 1.18) * width + (l - r) * 0.5) * mono[i];

        const auto outLeft = (float) (side + mid);
        const auto outRight = (float) (mid - side);

        left[i] = outputDelay.writeAndRead (0, outLeft);
        right[i] = outputDelay.writeAndRead (1, outRight);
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

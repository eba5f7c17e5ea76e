#include "shell/Processor.h"

#include <cmath>

namespace vorn
{

void LegacySection::setFrequency (double sampleRate, double hz) noexcept
{
    tanWarp = std::tan (hz * juce::MathConstants<double>::pi / sampleRate);
    svfScale = 1.0 / ((tanWarp + 1.25) * tanWarp + 1.0);
    allpassCoefficient = tanWarp / (tanWarp + 1.0);
}

void Processor::updateLegacyCoefficients (double rangeHz)
{
    // Keeps both sections clear of the Nyquist frequency at low host rates, where tan() would
    // run away.
    const double limit = sampleRate * 0.42;

    // The upper section sits at 30/7 of the range frequency.
    rangeSection.setFrequency (sampleRate, std::min (limit, rangeHz));
    upperSection.setFrequency (sampleRate, std::min (limit, rangeHz * 4.285714285714286));
}

void Processor::processLegacyNetwork (juce::AudioBuffer<float>& block)
{
    // Coefficients follow the smoothed range every this many samples: two tan() per refresh.
    constexpr int coefficientInterval = 16;

    const int numSamples = block.getNumSamples();
    const bool monoInput = getTotalNumInputChannels() == 1;
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);

    for (int i = 0; i < numSamples; ++i)
    {
        const double l = left[i];
        const double r = monoInput ? left[i] : right[i];
        const double mid = (l + r) * 0.5;

        const double rangeHz = rangeSmoothed.getNextValue();

        if (legacyCounter == 0)
            updateLegacyCoefficients (rangeHz);

        legacyCounter = (legacyCounter + 1) % coefficientInterval;

        const double upper = upperSection.process (mid);
        const double lower = rangeSection.process (mid);

        const double width = widthSmoothed.getNextValue();
        const double monoGain = monoSmoothed.getNextValue();

        const double side = ((lower * 1.38 - upper * 1.18) * width + (l - r) * 0.5) * monoGain;

        const auto outLeft = (float) (side + mid);
        const auto outRight = (float) (mid - side);

        left[i] = latencyWriteAndRead (0, outLeft);
        right[i] = latencyWriteAndRead (1, outRight);
        latencyAdvance();
    }
}

} // namespace vorn

#include "circuits/CircuitLegacy.h"

#include <juce_core/juce_core.h>

#include <algorithm>
#include <cmath>

namespace vorn
{

void LegacySection::setFrequency (double sampleRate, double hz) noexcept
{
    tanWarp = std::tan (hz * juce::MathConstants<double>::pi / sampleRate);
    svfScale = 1.0 / ((tanWarp + 1.25) * tanWarp + 1.0);
    allpassCoefficient = tanWarp / (tanWarp + 1.0);
}

void legacy::tuneSections (LegacySection& rangeSection, LegacySection& upperSection, double sampleRate, double rangeHz) noexcept
{
    const double limit = sampleRate * highestSectionFraction;
    rangeSection.setFrequency (sampleRate, std::min (limit, rangeHz));
    upperSection.setFrequency (sampleRate, std::min (limit, rangeHz * upperSectionRatio));
}

} // namespace vorn

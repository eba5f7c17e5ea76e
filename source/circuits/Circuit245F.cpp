#include "circuits/Circuit245F.h"

namespace vorn
{

void PhaseNetworkState::reset (double newOversampledRate) noexcept
{
    oversampledRate = newOversampledRate;

    // The analog band-pass through the bilinear transform: centred near 743 Hz, peak gain about
    // 0.73.
    const double k = bilinearConstant (oversampledRate);
    const double a = k * bandPass::dampingSeconds;
    const double b = k * k * bandPass::r2 * bandPass::r1 * bandPass::c1 * bandPass::c2;
    const double c = 1.0 / (a + 1.0 + b);

    bandB0 = k * bandPass::r1 * bandPass::c1 * c;
    bandA1 = (1.0 - b) * 2.0 * c;
    bandA2 = (1.0 - a + b) * c;

    bandS1 = 0.0;
    bandS2 = 0.0;
    lowStageState = 0.0;
    highStageState = 0.0;
}

void PhaseNetworkState::setRcCoefficients (double low, double high) noexcept
{
    lowCoefficient = rcStageCoefficient (low, lowStageCapacitance, oversampledRate);
    highCoefficient = rcStageCoefficient (high, highStageCapacitance, oversampledRate);
}

} // namespace vorn

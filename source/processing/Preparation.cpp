#include "shell/Processor.h"

namespace vorn
{
namespace
{
    // Ramp lengths of the smoothed controls, in seconds at the host rate.
    constexpr double circuitSwitchFadeSeconds = 0.008;
    constexpr double circuitKnobRampSeconds = 0.015;
    constexpr double headroomRampSeconds = 0.010;
    constexpr double widthRampSeconds = 0.020;
    constexpr double rangeRampSeconds = 0.040;
    constexpr double monoRampSeconds = 0.015;
} // namespace

void Processor::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    sampleRate = newSampleRate;
    maxBlockSize = std::max (maximumExpectedSamplesPerBlock, 1);

    kernelInput.setSize (2, maxBlockSize);
    controlBuffer.setSize (2, maxBlockSize);

    headroomSmoothed.reset (sampleRate, headroomRampSeconds);
    headroomSmoothed.setCurrentAndTargetValue (headroomParam->load());

    oversampler.initProcessing ((size_t) maxBlockSize);
    oversampler.reset();

    // The oversampling filters leave a fractional latency. The host is told the next whole
    // number of samples; the rest is made up at the oversampled rate, where it is a whole number
    // of samples, so that no path ever needs interpolation.
    const float oversamplerLatency = oversampler.getLatencyInSamples();
    const int latency = (int) std::ceil (oversamplerLatency);
    subSampleDelayLength = juce::roundToInt (((float) latency - oversamplerLatency) * (float) oversamplingFactor);
    std::fill (&subSampleDelay[0][0], &subSampleDelay[0][0] + 8, 0.0f);
    subSampleDelayPos = 0;

    setLatencySamples (latency);

    bypassDelay.setSize (2, std::max (latency, 1));
    bypassDelay.clear();
    bypassScratch.setSize (2, maxBlockSize);
    bypassDelayPos = 0;

    // One slot more than the latency: each sample is read one slot ahead of where it is written.
    latencyDelay.setSize (2, latency + 1);
    latencyDelay.clear();
    latencyDelayPos = 0;

    legacyCircuitActive = useLegacyCircuit.load();
    circuitSwitchGain.reset (sampleRate, circuitSwitchFadeSeconds);
    circuitSwitchGain.setCurrentAndTargetValue (1.0f);

    phaseNetwork.reset ((double) oversamplingFactor * sampleRate);

    const std::atomic<float>* circuitParams[] = { gainParam, separationParam, lowParam, highParam };
    for (size_t i = 0; i < circuitSmoothers.size(); ++i)
    {
        circuitSmoothers[i].reset (sampleRate, circuitKnobRampSeconds);
        circuitSmoothers[i].setCurrentAndTargetValue (circuitParams[i]->load());
    }

    phaseNetwork.setRcCoefficients (circuitSmoothers[2].getCurrentValue(), circuitSmoothers[3].getCurrentValue());

    rangeSection = {};
    upperSection = {};

    widthSmoothed.reset (sampleRate, widthRampSeconds);
    rangeSmoothed.reset (sampleRate, rangeRampSeconds);
    monoSmoothed.reset (sampleRate, monoRampSeconds);

    const float range = rangeParam->load();
    widthSmoothed.setCurrentAndTargetValue (widthParam->load() * 0.01f);
    rangeSmoothed.setCurrentAndTargetValue (range);
    // Always start in stereo: a mono setting glides in over the first block instead of jumping.
    monoSmoothed.setCurrentAndTargetValue (1.0);

    updateLegacyCoefficients (range);
    legacyCounter = 0;
}

} // namespace vorn

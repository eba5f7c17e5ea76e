#include "circuits/PhaseNetwork.h"

#include "circuits/SoftLimit.h"
#include "dsp/ExactComparison.h"

#include <cmath>

namespace vorn
{

void PhaseNetworkState::reset (double newOversampledRate) noexcept
{
    oversampledRate = newOversampledRate;

    // Analog prototype H(s) = s R1 C1 / (1 + s 0.00163351 + s^2 R2 R1 C1 C2), with R1 = 255 kOhm,
    // C1 = 4.7 nF, R2 = 38.3 kOhm, C2 = 1 nF: centred near 743 Hz, peak gain about 0.73.
    const double k = bilinearConstant (oversampledRate);
    const double a = k * 0.00163351;
    const double b = k * k * 38300.0 * 255000.0 * 4.7e-9 * 1e-9;
    const double c = 1.0 / (a + 1.0 + b);

    bandB0 = k * 255000.0 * 4.7e-9 * c;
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

//==================================================================================================
void PhaseNetwork::prepare (double newSampleRate, int newMaxBlockSize, const Controls& controls)
{
    // Ramp lengths of the glides, in seconds at the host rate.
    constexpr double knobGlideSeconds = 0.015;
    constexpr double headroomGlideSeconds = 0.010;

    sampleRate = newSampleRate;
    maxBlockSize = std::max (newMaxBlockSize, 1);

    kernelInput.setSize (2, maxBlockSize);
    controlBuffer.setSize (2, maxBlockSize);

    oversampler.initProcessing ((size_t) maxBlockSize);

    // The oversampling filters leave a fractional latency. The host is told the next whole
    // number of samples; the rest is made up at the oversampled rate, where it is a whole number
    // of samples, so that no path ever needs interpolation.
    const float oversamplerLatency = oversampler.getLatencyInSamples();
    const int latency = (int) std::ceil (oversamplerLatency);
    subSampleDelayLength = juce::roundToInt (((float) latency - oversamplerLatency) * (float) oversamplingFactor);
    subSampleDelayPos = 0;
    directPath.prepare (1, latency);

    headroomSmoothed.reset (sampleRate, headroomGlideSeconds);
    headroomSmoothed.setCurrentAndTargetValue (controls.headroom);

    const std::pair<LinearSmoothedValue<double>*, float> knobs[] = {
        { &gainSmoothed, controls.gain }, { &separationSmoothed, controls.separation },
        { &lowSmoothed, controls.low }, { &highSmoothed, controls.high }
    };

    for (auto [smoother, value] : knobs)
    {
        smoother->reset (sampleRate, knobGlideSeconds);
        smoother->setCurrentAndTargetValue (value);
    }

    restart();
    network.setRcCoefficients (lowSmoothed.getCurrentValue(), highSmoothed.getCurrentValue());
}

void PhaseNetwork::restart() noexcept
{
    directPath.clear();
    std::fill (&subSampleDelay[0][0], &subSampleDelay[0][0] + 2 * oversamplingFactor, 0.0f);
    oversampler.reset();
    network.reset ((double) oversamplingFactor * sampleRate);
    lastLow = -1.0;
    lastHigh = -1.0;
}

bool PhaseNetwork::isSmoothing() const noexcept
{
    return gainSmoothed.isSmoothing() || separationSmoothed.isSmoothing() || lowSmoothed.isSmoothing()
        || highSmoothed.isSmoothing() || headroomSmoothed.isSmoothing();
}

void PhaseNetwork::process (juce::AudioBuffer<float>& block, const Controls& targets, LinearSmoothedValue<double>& monoGain) noexcept
{
    setTargetIfChanged (headroomSmoothed, (double) targets.headroom);
    setTargetIfChanged (gainSmoothed, (double) targets.gain);
    setTargetIfChanged (separationSmoothed, (double) targets.separation);
    setTargetIfChanged (lowSmoothed, (double) targets.low);
    setTargetIfChanged (highSmoothed, (double) targets.high);

    const int numSamples = block.getNumSamples();
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);

    for (int start = 0; start < numSamples; start += maxBlockSize)
        processPiece (left + start, right + start, std::min (maxBlockSize, numSamples - start), monoGain);
}

void PhaseNetwork::processPiece (float* left, float* right, int count, LinearSmoothedValue<double>& monoGain) noexcept
{
    // The fixed second-order stage: band-pass against direct signal, an all-pass-like stage with
    // a gain near 0.665 whose phase turns from +180 degrees at DC to -180 degrees.
    constexpr double bandPassWeight = 1.8182979810886786;
    constexpr double directWeight = 0.6644518272425249;

    // The output stage of the side: gain 1.5 at DC, about 1.498 at high frequencies.
    constexpr double sideHighPassWeight = 6.016666666666667;
    constexpr double sideDirectWeight = 3.01;
    constexpr double sideDivisor = 2.006666666666667;

    float* sideDrive = kernelInput.getWritePointer (0);
    float* midIn = kernelInput.getWritePointer (1);
    float* gainControl = controlBuffer.getWritePointer (0);
    float* separationControl = controlBuffer.getWritePointer (1);

    // Host-rate pass: the gained mid takes the direct path; the side drive and the mid go up to
    // the oversampled rate.
    for (int j = 0; j < count; ++j)
    {
        const double gain = gainSmoothed.getNextValue() * gainPerKnobUnit;
        const auto x = (float) (((double) left[j] + (double) right[j]) * 0.5);
        const auto gainedMid = (float) (x * gain);
        const double separation = separationSmoothed.getNextValue() * 0.1;

        sideDrive[j] = (float) (gainedMid * separation);
        midIn[j] = x;
        gainControl[j] = (float) gain;
        separationControl[j] = (float) separation;

        left[j] = directPath.writeAndRead (0, gainedMid);
        directPath.advance();
    }

    juce::dsp::AudioBlock<float> kernelBlock (kernelInput.getArrayOfWritePointers(), 2, 0, (size_t) count);
    auto upsampled = oversampler.processSamplesUp (kernelBlock);
    float* sideUp = upsampled.getChannelPointer (0);
    float* midUp = upsampled.getChannelPointer (1);

    // Oversampled pass: the network and the limiters. The controls hold for the four
    // oversampled samples of one host sample.
    for (int j = 0; j < count; ++j)
    {
        const double low = lowSmoothed.getNextValue();
        const double high = highSmoothed.getNextValue();

        if (! exactlyEqual (low, lastLow) || ! exactlyEqual (high, lastHigh))
        {
            lastLow = low;
            lastHigh = high;
            network.setRcCoefficients (low, high);
        }

        const double headroom = headroomSmoothed.getNextValue();
        const double mono = monoGain.getNextValue();
        const double gain = gainControl[j];
        const double separation = separationControl[j];

        for (int k = oversamplingFactor * j; k < oversamplingFactor * (j + 1); ++k)
        {
            const double x = midUp[k];
            const double linear = x * gain;

            // Input stage before the gain, gain stage after it; only their corrections are
            // blended in, so headroom off leaves the circuit exactly linear.
            const double midCorrection = (softLimit (softLimit (x, headroom::inputStageLevel) * gain, headroom::gainStageLevel) - linear) * headroom;
            const double mid = linear + midCorrection;
            const double drive = (sideUp[k] + midCorrection * separation) * mono;

            const double bandPassed = network.processBandPass (drive);
            const double fixedStage = bandPassed * bandPassWeight - drive * directWeight;

            const double lowHighPass = onePoleHighPass (fixedStage, network.lowCoefficient, network.lowStageState);
            const double lowAllPass = 2.0 * lowHighPass - fixedStage;

            const double highHighPass = onePoleHighPass (lowAllPass, network.highCoefficient, network.highStageState);
            const double side = (highHighPass * sideHighPassWeight - lowAllPass * sideDirectWeight) / sideDivisor;

            const double rightRaw = mid - side;
            const double rightCorrection = (softLimit (rightRaw, headroom::outputLevel) - rightRaw) * headroom;
            const double leftRaw = side + mid - rightCorrection;
            const double leftCorrection = (softLimit (leftRaw, headroom::outputLevel) - leftRaw) * headroom * 0.5;

            auto sideOut = (float) (side - rightCorrection + leftCorrection);
            auto midCorrectionOut = (float) (leftCorrection + midCorrection);

            if (subSampleDelayLength > 0)
            {
                std::swap (sideOut, subSampleDelay[1][subSampleDelayPos]);
                std::swap (midCorrectionOut, subSampleDelay[0][subSampleDelayPos]);

                if (++subSampleDelayPos == subSampleDelayLength)
                    subSampleDelayPos = 0;
            }

            sideUp[k] = sideOut;
            midUp[k] = midCorrectionOut;
        }
    }

    oversampler.processSamplesDown (kernelBlock);

    // Left and right: the delayed gained mid with the oversampled side and mid correction.
    const float* sideOutput = kernelInput.getReadPointer (0);
    const float* midCorrection = kernelInput.getReadPointer (1);

    for (int j = 0; j < count; ++j)
    {
        const float base = left[j] + midCorrection[j];
        left[j] = base + sideOutput[j];
        right[j] = base - sideOutput[j];
    }
}

} // namespace vorn

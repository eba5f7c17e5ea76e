#include "shell/Processor.h"

#include "circuits/SoftLimit.h"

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

void Processor::processPhaseNetwork (juce::AudioBuffer<float>& block)
{
    // The gain knob's scale: position 3.5825028 is unity gain.
    constexpr double gainPerKnobUnit = 0.2791344667697063;

    // The fixed second-order stage: band-pass against direct signal, an all-pass-like stage with
    // a gain near 0.665 whose phase turns from +180 degrees at DC to -180 degrees.
    constexpr double bandPassWeight = 1.8182979810886786;
    constexpr double directWeight = 0.6644518272425249;

    // The output stage of the side: gain 1.5 at DC, about 1.498 at high frequencies.
    constexpr double sideHighPassWeight = 6.016666666666667;
    constexpr double sideDirectWeight = 3.01;
    constexpr double sideDivisor = 2.006666666666667;

    setTargetIfChanged (headroomSmoothed, (double) headroomParam->load());

    const std::atomic<float>* circuitParams[] = { gainParam, separationParam, lowParam, highParam };
    for (size_t i = 0; i < circuitSmoothers.size(); ++i)
        setTargetIfChanged (circuitSmoothers[i], (double) circuitParams[i]->load());

    auto& gainSmoothed = circuitSmoothers[0];
    auto& separationSmoothed = circuitSmoothers[1];
    auto& lowSmoothed = circuitSmoothers[2];
    auto& highSmoothed = circuitSmoothers[3];

    const int numSamples = block.getNumSamples();
    const bool monoInput = getTotalNumInputChannels() == 1;
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);

    float* sideDrive = kernelInput.getWritePointer (0);
    float* midIn = kernelInput.getWritePointer (1);
    float* gainControl = controlBuffer.getWritePointer (0);
    float* separationControl = controlBuffer.getWritePointer (1);

    for (int start = 0; start < numSamples; start += maxBlockSize)
    {
        const int count = std::min (maxBlockSize, numSamples - start);

        // Host-rate pass: the gained mid takes the direct path through the latency delay; the
        // side drive and the mid go up to the oversampled rate.
        for (int j = 0; j < count; ++j)
        {
            const int t = start + j;
            const double gain = gainSmoothed.getNextValue() * gainPerKnobUnit;
            const float x = monoInput ? left[t] : (float) (((double) left[t] + (double) right[t]) * 0.5);
            const auto gainedMid = (float) (x * gain);
            const double separation = separationSmoothed.getNextValue() * 0.1;

            sideDrive[j] = (float) (gainedMid * separation);
            midIn[j] = x;
            gainControl[j] = (float) gain;
            separationControl[j] = (float) separation;

            left[t] = latencyWriteAndRead (0, gainedMid);
            latencyAdvance();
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

            if (low != lastLow || high != lastHigh)
            {
                lastLow = low;
                lastHigh = high;
                phaseNetwork.setRcCoefficients (low, high);
            }

            const double headroom = headroomSmoothed.getNextValue();
            const double monoGain = monoSmoothed.getNextValue();
            const double gain = gainControl[j];
            const double separation = separationControl[j];

            for (int k = 4 * j; k < 4 * j + 4; ++k)
            {
                const double x = midUp[k];
                const double linear = x * gain;

                // Input stage before the gain, gain stage after it; only their corrections are
                // blended in, so headroom off leaves the circuit exactly linear.
                const double midCorrection = (softLimit (softLimit (x, headroom::inputStageLevel) * gain, headroom::gainStageLevel) - linear) * headroom;
                const double mid = linear + midCorrection;
                const double drive = (sideUp[k] + midCorrection * separation) * monoGain;

                const double bandPassed = phaseNetwork.processBandPass (drive);
                const double fixedStage = bandPassed * bandPassWeight - drive * directWeight;

                const double lowHighPass = onePoleHighPass (fixedStage, phaseNetwork.lowCoefficient, phaseNetwork.lowStageState);
                const double lowAllPass = 2.0 * lowHighPass - fixedStage;

                const double highHighPass = onePoleHighPass (lowAllPass, phaseNetwork.highCoefficient, phaseNetwork.highStageState);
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

        const float* sideOutput = kernelInput.getReadPointer (0);
        const float* midCorrection = kernelInput.getReadPointer (1);

        for (int j = 0; j < count; ++j)
        {
            const int t = start + j;
            const float base = left[t] + midCorrection[j];
            left[t] = base + sideOutput[j];
            right[t] = base - sideOutput[j];
        }
    }
}

} // namespace vorn

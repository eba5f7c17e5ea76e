#include "circuits/PhaseNetwork.h"

#include "dsp/AudioPieces.h"
#include "dsp/ExactComparison.h"

#include <cmath>
#include <cstring>

namespace vorn
{
namespace
{
    /** The same number to the bit (a zero keeps its sign, as it does through the network). */
    template <typename Type>
    bool sameBits (Type a, Type b) noexcept
    {
        return std::memcmp (&a, &b, sizeof (Type)) == 0;
    }
} // namespace

const NetworkKernel& networkKernelFor (InstructionSet set) noexcept
{
    const NetworkKernel* wider = set == InstructionSet::avx512 ? avx512NetworkKernel() : set == InstructionSet::avx2 ? avx2NetworkKernel() : nullptr;
    return wider != nullptr ? *wider : *vector128NetworkKernel();
}

//==================================================================================================
void PhaseNetwork::prepare (const CircuitSetup& setup, const Controls& controls)
{
    // Ramp lengths of the glides, in seconds at the host rate.
    constexpr double knobGlideSeconds = 0.015;
    constexpr double headroomGlideSeconds = 0.010;

    sampleRate = setup.sampleRate;
    maxBlockSize = std::max (setup.maxBlockSize, 1);

    kernelInput.setSize (2, maxBlockSize);

    for (auto* perHostSample : { &gainFactors, &separationFactors })
        perHostSample->resize ((size_t) maxBlockSize);
    for (auto* perHostSample : { &headroomBlends, &monoGains, &lowCoefficients, &highCoefficients })
        perHostSample->resize ((size_t) maxBlockSize);

    oversampler.prepare (maxBlockSize);
    steadyControlsHeld = 0;
    steadyMonoHeld = 0;

    // The oversampling filters leave a fractional latency. The host is told the next whole
    // number of samples; the rest is made up at the oversampled rate, where it is a whole number
    // of samples, so that no path ever needs interpolation.
    const float oversamplerLatency = oversampler.getLatencyInSamples();
    const int latency = getLatencySamples();
    subSampleDelayLength = juce::roundToInt (((float) latency - oversamplerLatency) * (float) oversamplingFactor);
    directPath.prepare (1, latency);

    headroomSmoothed.reset (sampleRate, headroomGlideSeconds);
    headroomSmoothed.setCurrentAndTargetValue (controls.headroom);

    const std::pair<LinearSmoothedValue<double>*, float> knobs[] = { { &gainSmoothed, controls.gain },
                                                                     { &separationSmoothed, controls.separation },
                                                                     { &lowSmoothed, controls.low },
                                                                     { &highSmoothed, controls.high } };

    for (auto [smoother, value] : knobs)
    {
        smoother->reset (sampleRate, knobGlideSeconds);
        smoother->setCurrentAndTargetValue (value);
    }

    reset();
    network.setRcCoefficients (lowSmoothed.getCurrentValue(), highSmoothed.getCurrentValue());
}

void PhaseNetwork::reset() noexcept
{
    directPath.reset();
    std::fill (&subSampleDelay[0][0], &subSampleDelay[0][0] + 2 * oversamplingFactor, 0.0f);
    oversampler.reset();
    network.reset ((double) oversamplingFactor * sampleRate);
    lastLow = -1.0;
    lastHigh = -1.0;
    silence.reset();
}

bool PhaseNetwork::holdsOnlyZeros() const noexcept
{
    return network.statesAreNegligible() && isSilent (&subSampleDelay[0][0], 2 * oversamplingFactor) && directPath.isSilent()
           && oversampler.isSilent();
}

bool PhaseNetwork::isSmoothing() const noexcept
{
    return gainSmoothed.isSmoothing() || separationSmoothed.isSmoothing() || lowSmoothed.isSmoothing() || highSmoothed.isSmoothing()
           || headroomSmoothed.isSmoothing();
}

void PhaseNetwork::process (juce::AudioBuffer<float>& block, const Controls& targets, const SampleGains& mono, bool inputKnownSilent) noexcept
{
    setTargetIfChanged (headroomSmoothed, (double) targets.headroom);
    setTargetIfChanged (gainSmoothed, (double) targets.gain);
    setTargetIfChanged (separationSmoothed, (double) targets.separation);
    setTargetIfChanged (lowSmoothed, (double) targets.low);
    setTargetIfChanged (highSmoothed, (double) targets.high);

    // The block is left as it is: silence in, silence out.
    if (silence.letsThrough (block, inputKnownSilent))
    {
        passSilence (block.getNumSamples());
        return;
    }

    const int numSamples = block.getNumSamples();
    float* left = block.getWritePointer (0);
    float* right = block.getWritePointer (1);

    forEachPiece (numSamples, maxBlockSize, [&] (int start, int count) { processPiece (left + start, right + start, count, mono.from (start)); });

    // Input so large that the arithmetic overflowed has left the network holding infinities or
    // NaN, which it would never shake off: it starts again from rest with the next block.
    if (! network.statesAreFinite())
        reset();
    else
        silence.blockFiltered ([this] { return holdsOnlyZeros(); });
}

void PhaseNetwork::followRcKnobs (double low, double high) noexcept
{
    // The RC coefficients (two divisions) are recomputed only when a knob has moved.
    if (! exactlyEqual (low, lastLow) || ! exactlyEqual (high, lastHigh))
    {
        lastLow = low;
        lastHigh = high;
        network.setRcCoefficients (low, high);
    }
}

void PhaseNetwork::passSilence (int numSamples) noexcept
{
    // Each glide takes the steps it would have taken, one per host sample.
    for (auto* glide : { &gainSmoothed, &separationSmoothed, &lowSmoothed, &highSmoothed, &headroomSmoothed })
        stepThrough (*glide, numSamples);

    // The RC coefficients end where the knobs' last values put them; the network picks them up
    // when sound returns.
    if (numSamples > 0)
        followRcKnobs (lowSmoothed.getCurrentValue(), highSmoothed.getCurrentValue());

    // The sub-sample delay holds only zeros at rest: it needs no moving on.
    directPath.skipSilence (numSamples);
}

void PhaseNetwork::processPiece (float* left, float* right, int count, const SampleGains& mono) noexcept
{
    float* sideDrive = kernelInput.getWritePointer (0);
    float* midIn = kernelInput.getWritePointer (1);

    // At the host rate: the mid and the side drive, which go up to the oversampled rate, and the
    // gained mid, in place of the left input, which takes the direct path.
    stepControlsAndTakeInput (left, right, sideDrive, midIn, count, mono);
    directPath.delayInPlace (left, count);

    // At the oversampled rate: the network, the limiters and the sub-sample delay.
    oversampler.processUp (kernelInput.getArrayOfReadPointers(), count);
    runNetwork (oversampler.getOversampled (0), oversampler.getOversampled (1), count);
    oversampler.processDown (kernelInput.getArrayOfWritePointers(), count);

    // Left and right: the delayed gained mid with the oversampled side and mid correction.
    networkKernel->mixHostSamples (left, right, kernelInput.getReadPointer (1), kernelInput.getReadPointer (0), count);
}

void PhaseNetwork::stepControlsAndTakeInput (float* left, const float* right, float* sideDrive, float* midIn, int count, const SampleGains& mono) noexcept
{
    // Every glide takes its step, and the controls of each host sample go into their arrays.
    if (isSmoothing())
    {
        for (int j = 0; j < count; ++j)
        {
            const double gain = gainSmoothed.getNextValue() * gainPerKnobUnit;
            const double separation = separationSmoothed.getNextValue() * 0.1;
            networkKernel->takeHostSamples (left + j, right + j, sideDrive + j, midIn + j, 1, gain, separation);

            followRcKnobs (lowSmoothed.getNextValue(), highSmoothed.getNextValue());

            gainFactors[(size_t) j] = (float) gain;
            separationFactors[(size_t) j] = (float) separation;
            headroomBlends[(size_t) j] = headroomSmoothed.getNextValue();
            lowCoefficients[(size_t) j] = network.lowCoefficient;
            highCoefficients[(size_t) j] = network.highCoefficient;
        }

        steadyControlsHeld = 0;
    }
    else
    {
        // No glide moves: every host sample of the piece takes the same values, as each glide's
        // getNextValue() would give them.
        const double gain = gainSmoothed.getNextValue() * gainPerKnobUnit;
        const double separation = separationSmoothed.getNextValue() * 0.1;
        networkKernel->takeHostSamples (left, right, sideDrive, midIn, count, gain, separation);

        followRcKnobs (lowSmoothed.getNextValue(), highSmoothed.getNextValue());
        holdSteadyControls ((float) gain, (float) separation, headroomSmoothed.getNextValue(), count);
    }

    // A steady mono gain the array already holds this far stays as it is.
    if (! (mono.isSteady() && count <= steadyMonoHeld && sameBits (mono.steadyGain(), monoGains[0])))
    {
        mono.copyTo (monoGains.data(), count);
        steadyMonoHeld = mono.isSteady() ? count : 0;
    }
}

void PhaseNetwork::runNetwork (float* sideUp, float* midUp, int count) noexcept
{
    for (int start = 0; start < count; start += networkRun)
    {
        NetworkRun run;
        run.gain = gainFactors.data() + start;
        run.separation = separationFactors.data() + start;
        run.headroom = headroomBlends.data() + start;
        run.mono = monoGains.data() + start;
        run.lowCoefficient = lowCoefficients.data() + start;
        run.highCoefficient = highCoefficients.data() + start;
        run.side = sideUp + oversamplingFactor * start;
        run.mid = midUp + oversamplingFactor * start;
        run.gainedMid = runGainedMid;
        run.midCorrection = runMidCorrection;
        run.drive = runDrive;
        run.networkSide = runSide;
        run.lowAllPass = runLowAllPass;
        run.numHostSamples = std::min (networkRun, count - start);

        networkKernel->run (run, network);
        delayBySubSamples (run.side, run.mid, oversamplingFactor * run.numHostSamples);
    }
}

void PhaseNetwork::holdSteadyControls (float gain, float separation, double headroom, int count) noexcept
{
    // The arrays already hold these values this far: the usual case, controls that stand still
    // from piece to piece.
    if (count <= steadyControlsHeld && sameBits (gain, gainFactors[0]) && sameBits (separation, separationFactors[0])
        && sameBits (headroom, headroomBlends[0]) && sameBits (network.lowCoefficient, lowCoefficients[0])
        && sameBits (network.highCoefficient, highCoefficients[0]))
        return;

    std::fill_n (gainFactors.begin(), count, gain);
    std::fill_n (separationFactors.begin(), count, separation);
    std::fill_n (headroomBlends.begin(), count, headroom);
    std::fill_n (lowCoefficients.begin(), count, network.lowCoefficient);
    std::fill_n (highCoefficients.begin(), count, network.highCoefficient);
    steadyControlsHeld = count;
}

void PhaseNetwork::delayBySubSamples (float* side, float* mid, int numSamples) noexcept
{
    const int length = subSampleDelayLength;
    if (length == 0)
        return;

    // Each row moves on by `length` samples: the held samples come out first, the run's last
    // ones are held for the next.
    for (auto [row, held] : { std::pair { side, subSampleDelay[1] }, std::pair { mid, subSampleDelay[0] } })
    {
        float last[oversamplingFactor];
        std::copy (row + numSamples - length, row + numSamples, last);
        std::copy_backward (row, row + numSamples - length, row + numSamples);
        std::copy (held, held + length, row);
        std::copy (last, last + length, held);
    }
}

} // namespace vorn

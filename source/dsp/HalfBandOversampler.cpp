#include "dsp/HalfBandOversampler.h"

#include "dsp/Silence.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace vorn
{
namespace
{
    const HalfBandKernel* passesOf (InstructionSet kernel) noexcept
    {
        switch (kernel)
        {
            case InstructionSet::avx512:
                return avx512HalfBandKernel();
            case InstructionSet::avx2:
                return avx2HalfBandKernel();
            case InstructionSet::vector128:
                break;
        }
        return vector128HalfBandKernel();
    }

    std::atomic<InstructionSet> defaultKernel { widestInstructionSet() };

    /** Moves the `keep` samples of a history that the next block needs, from `start` on, back to
        its front, where the next window starts. */
    void moveHistoryBack (std::vector<float>& history, int start, int keep) noexcept
    {
        std::memmove (history.data(), history.data() + start, (size_t) keep * sizeof (float));
    }

    /** The arguments juce::dsp::Oversampling gives FilterDesign for stage `stage` (0 or 1) of a
        filterHalfBandFIREquiripple cascade at maximum quality, computed as it computes them. */
    struct StageDesign
    {
        float upTransitionWidth, upStopbandDb, downTransitionWidth, downStopbandDb;
    };

    StageDesign maximumQualityStage (int stage)
    {
        const float widthScale = stage == 0 ? 0.5f : 1.0f;
        return { 0.10f * widthScale, -90.0f + 10.0f * (float) stage, 0.12f * widthScale, -75.0f + 10.0f * (float) stage };
    }
} // namespace

HalfBandOversampler::HalfBandFilter::HalfBandFilter (float normalisedTransitionWidth, float stopbandAmplitudeDb)
{
    const auto coefficients =
        juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (normalisedTransitionWidth, stopbandAmplitudeDb);
    const float* taps = coefficients->getRawCoefficients();
    order = (int) coefficients->getFilterOrder();

    // The equiripple half-band design has an odd number of taps with the middle one at an odd
    // position: the pairs below the middle sit at the even positions, the others are zero.
    const int numTaps = order + 1;
    jassert (numTaps % 4 == 3);

    span = (numTaps + 1) / 2;
    centreTap = taps[order / 2];

    for (int k = 0; k < order / 2; k += 2)
        pairTaps.push_back (taps[k]);
}

HalfBandOversampler::HalfBandOversampler()
    : up1Filter (maximumQualityStage (0).upTransitionWidth, maximumQualityStage (0).upStopbandDb)
    , down1Filter (maximumQualityStage (0).downTransitionWidth, maximumQualityStage (0).downStopbandDb)
    , up2Filter (maximumQualityStage (1).upTransitionWidth, maximumQualityStage (1).upStopbandDb)
    , down2Filter (maximumQualityStage (1).downTransitionWidth, maximumQualityStage (1).downStopbandDb)
{
    // Each stage delays by half its up and down filter orders at its own rate; summed in host
    // samples, in single precision, as juce::dsp::Oversampling reports it.
    const std::pair<const HalfBandFilter*, const HalfBandFilter*> stages[] = { { &up1Filter, &down1Filter }, { &up2Filter, &down2Filter } };
    int stageFactor = 1;

    for (auto [up, down] : stages)
    {
        stageFactor *= 2;
        latency += (float) (up->order + down->order) * 0.5f / (float) stageFactor;
    }

    for (auto& channel : channels)
    {
        channel.up1.filter = &up1Filter;
        channel.up2.filter = &up2Filter;
        channel.down2.filter = &down2Filter;
        channel.down1.filter = &down1Filter;
    }

    takePasses (kernel);
}

InstructionSet HalfBandOversampler::getDefaultKernel() noexcept { return defaultKernel.load(); }

bool HalfBandOversampler::setDefaultKernel (InstructionSet k) noexcept
{
    if (! processorRuns (k))
        return false;

    defaultKernel = k;
    return true;
}

bool HalfBandOversampler::useKernel (InstructionSet k) noexcept
{
    if (! processorRuns (k))
        return false;

    takePasses (k);
    return true;
}

void HalfBandOversampler::takePasses (InstructionSet k) noexcept
{
    kernel = k;
    kernelPasses = passesOf (k);
    // A block shorter than two of AVX-512's vectors at the host rate leaves each of its passes
    // mostly in the lanes that end it: AVX2's vectors, half as wide, cover it with less waste.
    shortBlockPasses = k == InstructionSet::avx512 && processorRuns (InstructionSet::avx2) ? passesOf (InstructionSet::avx2) : kernelPasses;
}

const HalfBandKernel& HalfBandOversampler::passesFor (int numSamples) const noexcept
{
    return numSamples < shortBlock ? *shortBlockPasses : *kernelPasses;
}

void HalfBandOversampler::prepare (int maxBlockSize)
{
    maxBlockSize = std::max (maxBlockSize, 1);

    for (auto& channel : channels)
    {
        channel.up1.prepare (up1Filter, maxBlockSize);
        channel.up2.prepare (up2Filter, 2 * maxBlockSize);
        channel.down2.prepare (down2Filter, 2 * maxBlockSize);
        channel.down1.prepare (down1Filter, maxBlockSize);
        channel.twiceRate.assign ((size_t) (2 * maxBlockSize), 0.0f);
        channel.oversampled.assign ((size_t) (4 * maxBlockSize), 0.0f);
    }
}

void HalfBandOversampler::reset() noexcept
{
    for (auto& channel : channels)
    {
        channel.up1.reset();
        channel.up2.reset();
        channel.down2.reset();
        channel.down1.reset();
    }
}

bool HalfBandOversampler::isSilent() const noexcept
{
    for (const auto& channel : channels)
        if (! (channel.up1.isSilent() && channel.up2.isSilent() && channel.down2.isSilent() && channel.down1.isSilent()))
            return false;

    return true;
}

void HalfBandOversampler::processUp (const float* const* input, int numSamples) noexcept
{
    const auto& passes = passesFor (numSamples);
    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        channel.up1.process (passes, input[c], channel.twiceRate.data(), numSamples);
        channel.up2.process (passes, channel.twiceRate.data(), channel.oversampled.data(), 2 * numSamples);
    }
}

void HalfBandOversampler::processDown (float* const* output, int numSamples) noexcept
{
    const auto& passes = passesFor (numSamples);
    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        channel.down2.process (passes, channel.oversampled.data(), channel.twiceRate.data(), 2 * numSamples);
        channel.down1.process (passes, channel.twiceRate.data(), output[c], numSamples);
    }
}

//==================================================================================================
void HalfBandOversampler::UpStage::prepare (const HalfBandFilter& f, int maxInput)
{
    filter = &f;
    // Room for a whole pass beyond the block: the last pass of a block computes outputs past its
    // end from stale history, and stores only those of the block. The window may start anywhere
    // up to the runway's end.
    history.assign ((size_t) (historyRunway + f.span - 1 + maxInput + maxHalfBandOutputsPerPass), 0.0f);
    start = 0;
}

void HalfBandOversampler::UpStage::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
    start = 0;
}

bool HalfBandOversampler::UpStage::isSilent() const noexcept
{
    // Only the samples kept for the next block are memory; the rest is scratch.
    return history.empty() || vorn::isSilent (history.data() + start, filter->span - 1);
}

void HalfBandOversampler::UpStage::process (const HalfBandKernel& passes, const float* input, float* output, int numInput) noexcept
{
    const int span = filter->span;
    if (start + span - 1 + numInput + maxHalfBandOutputsPerPass > (int) history.size())
    {
        moveHistoryBack (history, start, span - 1);
        start = 0;
    }

    float* window = history.data() + start;

    // The history holds twice the input: the zero-stuffed signal needs a gain of 2.
    passes.doubleInto (input, window + span - 1, numInput);
    passes.up (filter->taps(), window, output, numInput);
    start += numInput;
}

void HalfBandOversampler::DownStage::prepare (const HalfBandFilter& f, int maxOutput)
{
    filter = &f;
    evenHistory.assign ((size_t) (historyRunway + f.span - 1 + maxOutput + maxHalfBandOutputsPerPass), 0.0f);
    oddHistory.assign ((size_t) (historyRunway + f.span / 2 + maxOutput + maxHalfBandOutputsPerPass), 0.0f);
    start = 0;
}

void HalfBandOversampler::DownStage::reset() noexcept
{
    std::fill (evenHistory.begin(), evenHistory.end(), 0.0f);
    std::fill (oddHistory.begin(), oddHistory.end(), 0.0f);
    start = 0;
}

bool HalfBandOversampler::DownStage::isSilent() const noexcept
{
    return evenHistory.empty()
           || (vorn::isSilent (evenHistory.data() + start, filter->span - 1) && vorn::isSilent (oddHistory.data() + start, filter->span / 2));
}

void HalfBandOversampler::DownStage::process (const HalfBandKernel& passes, const float* input, float* output, int numOutput) noexcept
{
    const int span = filter->span;
    const int oddDelay = span / 2;
    // Both lines have the same runway: they reach their ends together.
    if (start + span - 1 + numOutput + maxHalfBandOutputsPerPass > (int) evenHistory.size())
    {
        moveHistoryBack (evenHistory, start, span - 1);
        moveHistoryBack (oddHistory, start, oddDelay);
        start = 0;
    }

    float* evenWindow = evenHistory.data() + start;
    float* oddWindow = oddHistory.data() + start;

    passes.split (input, evenWindow + span - 1, oddWindow + oddDelay, numOutput);

    // The pair taps on the even samples, then the centre tap on the odd sample half a span back,
    // added last as JUCE adds it.
    passes.down (filter->taps(), evenWindow, oddWindow, output, numOutput);
    start += numOutput;
}

} // namespace vorn

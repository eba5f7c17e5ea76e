#include "dsp/HalfBandOversampler.h"

#include "dsp/Silence.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
#endif

namespace vorn
{
namespace
{
    /** Four floats side by side: SSE2 registers where the target has them (every x86-64 machine),
        plain arrays elsewhere. Both give exactly the same results, lane by lane: each lane is one
        IEEE single-precision addition or multiplication, as in scalar code. */
   #if defined(__SSE2__) || defined(_M_X64)
    struct Float4
    {
        __m128 v;

        static Float4 load (const float* p) noexcept { return { _mm_loadu_ps (p) }; }
        static Float4 broadcast (float x) noexcept { return { _mm_set1_ps (x) }; }
        static Float4 zero() noexcept { return { _mm_setzero_ps() }; }
        void store (float* p) const noexcept { _mm_storeu_ps (p, v); }
        friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { _mm_add_ps (a.v, b.v) }; }
        friend Float4 operator* (Float4 a, Float4 b) noexcept { return { _mm_mul_ps (a.v, b.v) }; }

        /** Stores a[0] b[0] a[1] b[1] ... a[3] b[3]: eight interleaved floats. */
        static void storeInterleaved (float* p, Float4 a, Float4 b) noexcept
        {
            _mm_storeu_ps (p, _mm_unpacklo_ps (a.v, b.v));
            _mm_storeu_ps (p + 4, _mm_unpackhi_ps (a.v, b.v));
        }
    };
   #else
    struct Float4
    {
        float v[4];

        static Float4 load (const float* p) noexcept { return { { p[0], p[1], p[2], p[3] } }; }
        static Float4 broadcast (float x) noexcept { return { { x, x, x, x } }; }
        static Float4 zero() noexcept { return broadcast (0.0f); }
        void store (float* p) const noexcept { std::copy (v, v + 4, p); }
        friend Float4 operator+ (Float4 a, Float4 b) noexcept { return { { a.v[0] + b.v[0], a.v[1] + b.v[1], a.v[2] + b.v[2], a.v[3] + b.v[3] } }; }
        friend Float4 operator* (Float4 a, Float4 b) noexcept { return { { a.v[0] * b.v[0], a.v[1] * b.v[1], a.v[2] * b.v[2], a.v[3] * b.v[3] } }; }

        static void storeInterleaved (float* p, Float4 a, Float4 b) noexcept
        {
            for (int k = 0; k < 4; ++k)
            {
                p[2 * k] = a.v[k];
                p[2 * k + 1] = b.v[k];
            }
        }
    };
   #endif

    // How many consecutive outputs are computed side by side: four groups of four, enough
    // independent sums to hide the latency of each addition.
    constexpr std::size_t outputsPerPass = 16;

    /** The pair sums of 16 consecutive outputs from window position i on: for each output,
        sum over p of (w[i + p] + w[i + span - 1 - p]) * taps[p], starting at zero and taking the
        pairs in ascending order, exactly as JUCE's stages accumulate one output. */
    void sumPairs16 (const float* w, const float* taps, int numPairs, int span, Float4 (&sums)[4]) noexcept
    {
        for (auto& sum : sums)
            sum = Float4::zero();

        for (int p = 0; p < numPairs; ++p)
        {
            const auto tap = Float4::broadcast (taps[p]);
            const float* older = w + p;
            const float* newer = w + span - 1 - p;

            for (int g = 0; g < 4; ++g)
                sums[g] = sums[g] + (Float4::load (older + 4 * g) + Float4::load (newer + 4 * g)) * tap;
        }
    }

    /** Stores the first `count` (at most 16) of 16 outputs. */
    void store16 (const Float4 (&values)[4], float* out, std::size_t count) noexcept
    {
        if (count == outputsPerPass)
        {
            for (std::size_t g = 0; g < 4; ++g)
                values[g].store (out + 4 * g);
            return;
        }

        float lanes[outputsPerPass];
        for (std::size_t g = 0; g < 4; ++g)
            values[g].store (lanes + 4 * g);
        std::copy (lanes, lanes + count, out);
    }

    /** Stores the first `count` (at most 16) pairs of 16 even and 16 odd outputs, interleaved. */
    void storeInterleaved16 (const Float4 (&even)[4], const Float4 (&odd)[4], float* out, std::size_t count) noexcept
    {
        if (count == outputsPerPass)
        {
            for (std::size_t g = 0; g < 4; ++g)
                Float4::storeInterleaved (out + 8 * g, even[g], odd[g]);
            return;
        }

        float lanes[2 * outputsPerPass];
        for (std::size_t g = 0; g < 4; ++g)
            Float4::storeInterleaved (lanes + 8 * g, even[g], odd[g]);
        std::copy (lanes, lanes + 2 * count, out);
    }

    /** Keeps the last `keep` samples of a history at its front, ready for the next block. */
    void moveHistory (std::vector<float>& history, int consumed, int keep) noexcept
    {
        std::memmove (history.data(), history.data() + consumed, (size_t) keep * sizeof (float));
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
    const auto coefficients = juce::dsp::FilterDesign<float>::designFIRLowpassHalfBandEquirippleMethod (normalisedTransitionWidth, stopbandAmplitudeDb);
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
    : up1Filter (maximumQualityStage (0).upTransitionWidth, maximumQualityStage (0).upStopbandDb),
      down1Filter (maximumQualityStage (0).downTransitionWidth, maximumQualityStage (0).downStopbandDb),
      up2Filter (maximumQualityStage (1).upTransitionWidth, maximumQualityStage (1).upStopbandDb),
      down2Filter (maximumQualityStage (1).downTransitionWidth, maximumQualityStage (1).downStopbandDb)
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
    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        channel.up1.process (input[c], channel.twiceRate.data(), numSamples);
        channel.up2.process (channel.twiceRate.data(), channel.oversampled.data(), 2 * numSamples);
    }
}

void HalfBandOversampler::processDown (float* const* output, int numSamples) noexcept
{
    for (size_t c = 0; c < channels.size(); ++c)
    {
        auto& channel = channels[c];
        channel.down2.process (channel.oversampled.data(), channel.twiceRate.data(), 2 * numSamples);
        channel.down1.process (channel.twiceRate.data(), output[c], numSamples);
    }
}

//==================================================================================================
void HalfBandOversampler::UpStage::prepare (const HalfBandFilter& f, int maxInput)
{
    filter = &f;
    // Room for a whole pass beyond the block: the last pass of a block computes up to 15 outputs
    // past its end from stale history, and stores only those of the block.
    history.assign ((size_t) (f.span - 1 + maxInput) + outputsPerPass, 0.0f);
}

void HalfBandOversampler::UpStage::reset() noexcept
{
    std::fill (history.begin(), history.end(), 0.0f);
}

bool HalfBandOversampler::UpStage::isSilent() const noexcept
{
    // Only the samples kept for the next block are memory; the rest is scratch.
    return history.empty() || vorn::isSilent (history.data(), filter->span - 1);
}

void HalfBandOversampler::UpStage::process (const float* input, float* output, int numInput) noexcept
{
    const int span = filter->span;
    const int numPairs = (int) filter->pairTaps.size();
    const float* taps = filter->pairTaps.data();
    float* window = history.data();
    float* incoming = window + span - 1;

    // The history holds twice the input: the zero-stuffed signal needs a gain of 2.
    for (std::size_t k = 0; k < (std::size_t) numInput; ++k)
        incoming[k] = 2.0f * input[k];

    // Even outputs: the pair taps. Odd outputs: the centre tap alone, on the sample half a span
    // back.
    const float* centre = window + span / 2;
    const auto centreTap = Float4::broadcast (filter->centreTap);
    const auto n = (std::size_t) numInput;

    for (std::size_t i = 0; i < n; i += outputsPerPass)
    {
        Float4 even[4], odd[4];
        sumPairs16 (window + i, taps, numPairs, span, even);

        for (std::size_t g = 0; g < 4; ++g)
            odd[g] = Float4::load (centre + i + 4 * g) * centreTap;

        storeInterleaved16 (even, odd, output + 2 * i, std::min (outputsPerPass, n - i));
    }

    moveHistory (history, numInput, span - 1);
}

void HalfBandOversampler::DownStage::prepare (const HalfBandFilter& f, int maxOutput)
{
    filter = &f;
    evenHistory.assign ((size_t) (f.span - 1 + maxOutput) + outputsPerPass, 0.0f);
    oddHistory.assign ((size_t) (f.span / 2 + maxOutput) + outputsPerPass, 0.0f);
}

void HalfBandOversampler::DownStage::reset() noexcept
{
    std::fill (evenHistory.begin(), evenHistory.end(), 0.0f);
    std::fill (oddHistory.begin(), oddHistory.end(), 0.0f);
}

bool HalfBandOversampler::DownStage::isSilent() const noexcept
{
    return evenHistory.empty()
        || (vorn::isSilent (evenHistory.data(), filter->span - 1) && vorn::isSilent (oddHistory.data(), filter->span / 2));
}

void HalfBandOversampler::DownStage::process (const float* input, float* output, int numOutput) noexcept
{
    const int span = filter->span;
    const int oddDelay = span / 2;
    const int numPairs = (int) filter->pairTaps.size();
    const float* taps = filter->pairTaps.data();
    float* even = evenHistory.data() + span - 1;
    float* odd = oddHistory.data() + oddDelay;

    for (std::size_t k = 0; k < (std::size_t) numOutput; ++k)
    {
        even[k] = input[2 * k];
        odd[k] = input[2 * k + 1];
    }

    // The pair taps on the even samples, then the centre tap on the odd sample half a span back,
    // added last as JUCE adds it.
    const float* delayedOdd = oddHistory.data();
    const auto centreTap = Float4::broadcast (filter->centreTap);
    const auto n = (std::size_t) numOutput;

    for (std::size_t i = 0; i < n; i += outputsPerPass)
    {
        Float4 sums[4];
        sumPairs16 (evenHistory.data() + i, taps, numPairs, span, sums);

        for (std::size_t g = 0; g < 4; ++g)
            sums[g] = sums[g] + Float4::load (delayedOdd + i + 4 * g) * centreTap;

        store16 (sums, output + i, std::min (outputsPerPass, n - i));
    }

    moveHistory (evenHistory, numOutput, span - 1);
    moveHistory (oddHistory, numOutput, oddDelay);
}

} // namespace vorn

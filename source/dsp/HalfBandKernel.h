#pragma once

// The arithmetic of the half-band filters, written once for vector registers of any width.
//
// Each instruction set has a translation unit of its own, compiled for it, which instantiates
// these templates with a vector type defined inside that unit. Everything here is therefore
// instantiated with internal linkage per unit, and deliberately uses nothing from the standard
// library: a shared inline function compiled for a wider instruction set could otherwise be the
// copy the linker keeps, and run on a processor without it.

#include <cstddef>

namespace vorn
{

/** One half-band filter as the passes need it: the taps at the even positions below the centre,
    the centre tap, and how many input samples a pair sum reaches over. */
struct HalfBandTaps
{
    const float* pairTaps = nullptr;
    int numPairs = 0;
    int span = 0;
    float centreTap = 0.0f;
};

/** One kernel: the two passes computed with one instruction set. */
struct HalfBandKernel
{
    /** 2 x numInput outputs of a 2x up-sampling stage, from a window that holds span - 1
        samples of history followed by numInput new ones (already doubled). */
    void (*up) (const HalfBandTaps& filter, const float* window, float* output, int numInput) noexcept;

    /** numOutput outputs of a 2x down-sampling stage, from the window of even input samples
        (span - 1 of history, then numOutput new ones) and the odd samples delayed by span / 2. */
    void (*down) (const HalfBandTaps& filter, const float* evenWindow, const float* delayedOdd, float* output, int numOutput) noexcept;

    /** An up-sampling stage's new input, doubled (the zero-stuffed signal needs a gain of 2),
        into its window. */
    void (*doubleInto) (const float* input, float* window, int numInput) noexcept;

    /** A down-sampling stage's input, 2 x numOutput samples, split into its even and its odd
        samples. */
    void (*split) (const float* input, float* even, float* odd, int numOutput) noexcept;
};

/** The kernels built into the plug-in, each in its own unit compiled for its instruction set: the
    128-bit one (SSE2 on x86-64, NEON on arm64) always, the wider ones nullptr where the compiler
    does not target x86. Whether the processor can run a wider one is for the caller to ask. */
const HalfBandKernel* vector128HalfBandKernel() noexcept;
const HalfBandKernel* avx2HalfBandKernel() noexcept;
const HalfBandKernel* avx512HalfBandKernel() noexcept;

/** The most outputs any kernel computes in one pass. The filters' memories keep this much room
    beyond a block, since the last pass of a block reads that far (and stores only the outputs
    that belong to the block). */
constexpr int maxHalfBandOutputsPerPass = 64;

/** The passes, for a vector type V of V::lanes floats with load, broadcast, zero, store, + and *
    (each lane one IEEE single-precision operation, as scalar code) and storeInterleaved, and
    `groups` vectors of consecutive outputs in flight, enough independent sums to hide the latency
    of each addition. What is left of a block after its full passes takes one pass with only as
    many vectors as it fills.

    Every output is computed as JUCE's FIR stages compute it: a sum starting at zero to which each
    pair (older + newer sample) times its tap is added, pairs in ascending order, and in the down
    stage the centre tap's product added last. The width of the vectors changes how many outputs
    are computed at once, never the operations or their order within one output, so every width
    gives the same bits. */
template <typename V, int groups>
struct HalfBandPasses
{
    static constexpr int lanes = V::lanes;
    static constexpr int outputsPerPass = lanes * groups;
    static_assert (outputsPerPass <= maxHalfBandOutputsPerPass);

    // Array sizes.
    static constexpr std::size_t passLength = outputsPerPass;

    template <int g>
    static void sumPairs (const float* window, const HalfBandTaps& filter, V (&sums)[(std::size_t) g]) noexcept
    {
        for (int k = 0; k < g; ++k)
            sums[k] = V::zero();

        for (int p = 0; p < filter.numPairs; ++p)
        {
            const V tap = V::broadcast (filter.pairTaps[p]);
            const float* older = window + p;
            const float* newer = window + filter.span - 1 - p;

            for (int k = 0; k < g; ++k)
                sums[k] = sums[k] + (V::load (older + lanes * k) + V::load (newer + lanes * k)) * tap;
        }
    }

    /** `count` outputs (at most g vectors' worth) of an up-sampling stage's pass from input i on,
        with g vectors in flight. */
    template <int g>
    static void upPass (const HalfBandTaps& filter, const float* window, float* output, int i, int count) noexcept
    {
        // Even outputs: the pair taps. Odd outputs: the centre tap alone, on the sample half a
        // span back.
        const float* centre = window + filter.span / 2;
        const V centreTap = V::broadcast (filter.centreTap);

        V even[(std::size_t) g], odd[(std::size_t) g];
        sumPairs<g> (window + i, filter, even);

        for (int k = 0; k < g; ++k)
            odd[k] = V::load (centre + i + lanes * k) * centreTap;

        float* out = output + 2 * i;

        if (count == g * lanes)
        {
            for (int k = 0; k < g; ++k)
                V::storeInterleaved (out + 2 * lanes * k, even[k], odd[k]);
        }
        else
        {
            float all[2 * passLength];
            for (int k = 0; k < g; ++k)
                V::storeInterleaved (all + 2 * lanes * k, even[k], odd[k]);
            for (int k = 0; k < 2 * count; ++k)
                out[k] = all[k];
        }
    }

    /** The same for a down-sampling stage: `count` outputs from output i on. */
    template <int g>
    static void downPass (const HalfBandTaps& filter, const float* evenWindow, const float* delayedOdd, float* output, int i, int count) noexcept
    {
        const V centreTap = V::broadcast (filter.centreTap);

        V sums[(std::size_t) g];
        sumPairs<g> (evenWindow + i, filter, sums);

        for (int k = 0; k < g; ++k)
            sums[k] = sums[k] + V::load (delayedOdd + i + lanes * k) * centreTap;

        float* out = output + i;

        if (count == g * lanes)
        {
            for (int k = 0; k < g; ++k)
                sums[k].store (out + lanes * k);
        }
        else
        {
            float all[passLength];
            for (int k = 0; k < g; ++k)
                sums[k].store (all + lanes * k);
            for (int k = 0; k < count; ++k)
                out[k] = all[k];
        }
    }

    /** The outputs left after the full passes (fewer than a pass), with only as many vectors as
        they fill: a short block does not pay for a whole pass. */
    template <int g>
    static void upRest (const HalfBandTaps& filter, const float* window, float* output, int i, int count) noexcept
    {
        if constexpr (g > 1)
        {
            if (count <= (g - 1) * lanes)
            {
                upRest<g - 1> (filter, window, output, i, count);
                return;
            }
        }
        upPass<g> (filter, window, output, i, count);
    }

    template <int g>
    static void downRest (const HalfBandTaps& filter, const float* evenWindow, const float* delayedOdd, float* output, int i, int count) noexcept
    {
        if constexpr (g > 1)
        {
            if (count <= (g - 1) * lanes)
            {
                downRest<g - 1> (filter, evenWindow, delayedOdd, output, i, count);
                return;
            }
        }
        downPass<g> (filter, evenWindow, delayedOdd, output, i, count);
    }

    static void up (const HalfBandTaps& filter, const float* window, float* output, int numInput) noexcept
    {
        int i = 0;
        for (; i + outputsPerPass <= numInput; i += outputsPerPass)
            upPass<groups> (filter, window, output, i, outputsPerPass);
        if (i < numInput)
            upRest<groups> (filter, window, output, i, numInput - i);
    }

    static void down (const HalfBandTaps& filter, const float* evenWindow, const float* delayedOdd, float* output, int numOutput) noexcept
    {
        int i = 0;
        for (; i + outputsPerPass <= numOutput; i += outputsPerPass)
            downPass<groups> (filter, evenWindow, delayedOdd, output, i, outputsPerPass);
        if (i < numOutput)
            downRest<groups> (filter, evenWindow, delayedOdd, output, i, numOutput - i);
    }

    // Plain loops, which the compiler spreads over the vector unit this unit is compiled for.
    static void doubleInto (const float* input, float* window, int numInput) noexcept
    {
        for (int k = 0; k < numInput; ++k)
            window[k] = 2.0f * input[k];
    }

    static void split (const float* input, float* even, float* odd, int numOutput) noexcept
    {
        for (int k = 0; k < numOutput; ++k)
        {
            even[k] = input[2 * k];
            odd[k] = input[2 * k + 1];
        }
    }

    static constexpr HalfBandKernel kernel() noexcept { return { &up, &down, &doubleInto, &split }; }
};

/** N floats side by side in plain arrays: what any compiler makes of it, lane by lane the same
    results as the vector registers give. */
template <int N>
struct PortableFloats
{
    static constexpr int lanes = N;
    float v[(std::size_t) N];

    static PortableFloats load (const float* p) noexcept
    {
        PortableFloats r;
        for (int k = 0; k < N; ++k)
            r.v[k] = p[k];
        return r;
    }

    static PortableFloats broadcast (float x) noexcept
    {
        PortableFloats r;
        for (int k = 0; k < N; ++k)
            r.v[k] = x;
        return r;
    }

    static PortableFloats zero() noexcept { return broadcast (0.0f); }

    void store (float* p) const noexcept
    {
        for (int k = 0; k < N; ++k)
            p[k] = v[k];
    }

    friend PortableFloats operator+ (PortableFloats a, PortableFloats b) noexcept
    {
        for (int k = 0; k < N; ++k)
            a.v[k] += b.v[k];
        return a;
    }

    friend PortableFloats operator* (PortableFloats a, PortableFloats b) noexcept
    {
        for (int k = 0; k < N; ++k)
            a.v[k] *= b.v[k];
        return a;
    }

    /** Stores a[0] b[0] a[1] b[1] ...: 2N interleaved floats. */
    static void storeInterleaved (float* p, PortableFloats a, PortableFloats b) noexcept
    {
        for (int k = 0; k < N; ++k)
        {
            p[2 * k] = a.v[k];
            p[2 * k + 1] = b.v[k];
        }
    }
};

} // namespace vorn

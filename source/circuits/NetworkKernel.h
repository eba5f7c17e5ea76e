#pragma once

// The 245F network at the oversampled rate, written once for vector registers of doubles of any
// width.
//
// Only the recursion (band-pass, fixed stage, the two RC stages) has to go one oversampled sample
// after another; it is bound by the latency of its chain of dependent additions and
// multiplications, and what it computes off that chain (such as the side's division) costs next to
// nothing. The limiters of the input and gain stages with the drive before it, and the output
// limiters after it, are independent from sample to sample: they are computed several samples at
// a time, in passes of their own. Every stage computes, lane by lane, the equations of one sample
// in Circuit245F.h, and the recursion calls them: the soft limiter's three cases are all computed
// and the right one picked per lane, with the arithmetic the scalar limiter does for that case.
// Every width gives the same bits.
//
// As with the oversampler's kernels, each instruction set has a translation unit of its own,
// compiled for it, which instantiates these templates with a vector type defined inside that
// unit, so that everything here has internal linkage in each unit; nothing here calls a function
// of the standard library, or of another header but the circuit's equations, which have internal
// linkage too, so that no shared inline function compiled for a wider instruction set can be the
// copy the linker keeps.

#include "circuits/Circuit245F.h"

namespace vorn
{

/** One run of the network: the controls of each of its host samples, and its signals at the
    oversampled rate, four samples for each host sample. */
struct NetworkRun
{
    // Per host sample. The network sees the gain and separation factors in single precision.
    const float* gain = nullptr;
    const float* separation = nullptr;
    const double* headroom = nullptr;       // 0 linear ... 1 fully limited
    const double* mono = nullptr;           // 1 stereo ... 0 mono
    const double* lowCoefficient = nullptr; // the RC stages' coefficients
    const double* highCoefficient = nullptr;

    // The side drive and the mid go in; the side output and the mid correction (not yet delayed
    // to a whole host sample) come out in their place.
    float* side = nullptr;
    float* mid = nullptr;

    // Room for the run's signals between the stages, as many as the run's oversampled samples.
    double* gainedMid = nullptr;
    double* midCorrection = nullptr;
    double* drive = nullptr;
    double* networkSide = nullptr; // the high RC stage's high-pass output, then
    double* lowAllPass = nullptr;  // the low RC stage's all-pass output: the side is made of both

    int numHostSamples = 0;
};

/** The network computed with one instruction set. */
struct NetworkKernel
{
    /** Runs the network over a run. The filters' memories in the state carry on from where they
        were and are left where the run ends; the band-pass coefficients are read from it. */
    void (*run) (const NetworkRun&, PhaseNetworkState&) noexcept;

    /** The host-rate work before the network, over `count` host samples at one gain and one
        separation factor: the mid of left and right goes into `mid`, the gained mid, which takes
        the direct path, replaces `left`, and the side drive (the gained mid times the separation)
        goes into `sideDrive`. */
    void (*takeHostSamples) (float* left, const float* right, float* sideDrive, float* mid, int count, double gain, double separation) noexcept;

    /** The host-rate work after it: left and right are the delayed gained mid (in `left`) and the
        mid correction, plus and minus the side output. */
    void (*mixHostSamples) (float* left, float* right, const float* midCorrection, const float* sideOutput, int count) noexcept;
};

/** The kernels built into the plug-in, each in its own unit compiled for its instruction set: the
    128-bit one (SSE2 on x86-64, NEON on arm64) always, the wider ones nullptr where the compiler
    does not target x86. Whether the processor can run a wider one is for the caller to ask. */
const NetworkKernel* vector128NetworkKernel() noexcept;
const NetworkKernel* avx2NetworkKernel() noexcept;
const NetworkKernel* avx512NetworkKernel() noexcept;

/** The network for a vector type V of V::lanes doubles, which holds the four oversampled samples
    of a host sample, or a whole number of host samples; where it holds more than one, an odd host
    sample left at the end of a run is computed with `Tail`, a vector of four lanes or fewer.

    V offers load, store, broadcast, spread (V::lanes / 4 host samples' values, each in four
    lanes), loadFloats and storeFloats (with single-precision conversions), + - * / (each lane one
    IEEE double-precision operation, as scalar code), abs, copySign, and the comparisons <= and >=
    (false for NaN) giving masks for |, allOf and select. */
template <typename V, typename Tail = V>
struct NetworkPasses
{
    static constexpr int perHostSample = 4;

    /** Where the side output is made of the high stage's high-pass and the low stage's all-pass:
        with two lanes a vector division costs more than the same division in the recursion,
        where it waits beside the chain of dependent operations; wider vectors make it in the
        pass after, several samples at a time. The same arithmetic either way, lane by lane. */
    static constexpr bool sideInTheRecursion = V::lanes <= 2;
    static_assert (V::lanes <= perHostSample ? perHostSample % V::lanes == 0 : V::lanes % perHostSample == 0);
    static_assert (perHostSample % Tail::lanes == 0);

    /** The soft limiter (circuit245f::softLimit) on a vector: lanes below the knee pass
        untouched, lanes beyond it stop at the level, lanes on it bend. The knee's division is
        only made when a lane is on it. */
    template <typename W>
    static W softLimit (W x, double level) noexcept
    {
        const double c = level * 0.015;
        const W magnitude = abs (x);
        const auto below = magnitude <= W::broadcast (level - c);

        if (allOf (below))
            return x;

        const auto beyond = magnitude >= W::broadcast (level + c);
        W limited = W::broadcast (level);

        if (! allOf (below | beyond))
        {
            const W over = W::broadcast (level + c) - magnitude;
            limited = select (beyond, limited, W::broadcast (level) - over * over / W::broadcast (c * 4.0));
        }

        return select (below, x, copySign (limited, x));
    }

    /** A control for the oversampled samples from `sample` on, for each lane. */
    template <typename W>
    static W control (const double* perHost, int sample) noexcept
    {
        return W::spread (perHost + sample / perHostSample);
    }

    template <typename W>
    static W control (const float* perHost, int sample) noexcept
    {
        constexpr unsigned count = W::lanes < perHostSample ? 1 : W::lanes / perHostSample;
        double converted[count];
        for (unsigned h = 0; h < count; ++h)
            converted[h] = (double) perHost[sample / perHostSample + (int) h];
        return W::spread (converted);
    }

    /** Before the recursion, W::lanes samples from k: the input and gain stages
        (circuit245f::gainStage) and the drive of the phase network (circuit245f::drive). */
    template <typename W>
    static void before (const NetworkRun& r, int k) noexcept
    {
        const W gain = control<W> (r.gain, k);
        const W headroom = control<W> (r.headroom, k);

        const W x = W::loadFloats (r.mid + k);
        const W linear = x * gain;
        const W correction = (softLimit (softLimit (x, headroom::inputStageLevel) * gain, headroom::gainStageLevel) - linear) * headroom;

        (linear + correction).store (r.gainedMid + k);
        correction.store (r.midCorrection + k);
        ((W::loadFloats (r.side + k) + correction * control<W> (r.separation, k)) * control<W> (r.mono, k)).store (r.drive + k);
    }

    /** After the recursion, W::lanes samples from k: the side's output stage where the
        recursion did not make it (circuit245f::side), and the output stages
        (circuit245f::outputStages), whose side and mid correction go down to the host rate. */
    template <typename W>
    static void after (const NetworkRun& r, int k) noexcept
    {
        const W headroom = control<W> (r.headroom, k);

        const W s = sideInTheRecursion
                        ? W::load (r.networkSide + k)
                        : (W::load (r.networkSide + k) * W::broadcast (sideStage::highPassWeight)
                                 - W::load (r.lowAllPass + k) * W::broadcast (sideStage::directWeight))
                              / W::broadcast (sideStage::divisor);
        const W m = W::load (r.gainedMid + k);

        const W rightRaw = m - s;
        const W rightCorrection = (softLimit (rightRaw, headroom::outputLevel) - rightRaw) * headroom;
        const W leftRaw = s + m - rightCorrection;
        const W leftCorrection = (softLimit (leftRaw, headroom::outputLevel) - leftRaw) * headroom * W::broadcast (0.5);

        (s - rightCorrection + leftCorrection).storeFloats (r.side + k);
        (leftCorrection + W::load (r.midCorrection + k)).storeFloats (r.mid + k);
    }

    /** A stage over the run's samples: V::lanes at a time, and a host sample left at the end
        with Tail. */
    template <bool beforeTheRecursion>
    static void stage (const NetworkRun& r, int numSamples) noexcept
    {
        int k = 0;
        for (; k + V::lanes <= numSamples; k += V::lanes)
            beforeTheRecursion ? before<V> (r, k) : after<V> (r, k);
        for (; k < numSamples; k += Tail::lanes)
            beforeTheRecursion ? before<Tail> (r, k) : after<Tail> (r, k);
    }

    /** The recursion, one sample after another, and the side it makes. */
    static void recurse (const NetworkRun& r, PhaseNetworkState& state, int numSamples) noexcept
    {
        const double b0 = state.bandB0, a1 = state.bandA1, a2 = state.bandA2;
        double s1 = state.bandS1, s2 = state.bandS2, lowState = state.lowStageState, highState = state.highStageState;

        for (int j = 0; j < numSamples / perHostSample; ++j)
        {
            const double low = r.lowCoefficient[j];
            const double high = r.highCoefficient[j];

            for (int k = perHostSample * j; k < perHostSample * (j + 1); ++k)
            {
                const auto outputs = circuit245f::recursionStep (s1, s2, lowState, highState, b0, a1, a2, r.drive[k], low, high);

                if constexpr (sideInTheRecursion)
                {
                    r.networkSide[k] = circuit245f::side (outputs);
                }
                else
                {
                    // The side is made from these two in the pass after, several samples at a time.
                    r.networkSide[k] = outputs.highHighPass;
                    r.lowAllPass[k] = outputs.lowAllPass;
                }
            }
        }

        state.bandS1 = s1;
        state.bandS2 = s2;
        state.lowStageState = lowState;
        state.highStageState = highState;
    }

    static void run (const NetworkRun& r, PhaseNetworkState& state) noexcept
    {
        const int numSamples = r.numHostSamples * perHostSample;
        stage<true> (r, numSamples);
        recurse (r, state, numSamples);
        stage<false> (r, numSamples);
    }

    // The host-rate passes: independent from sample to sample, written as plain loops that the
    // compiler spreads over the vector unit this unit is compiled for, each sample's operations
    // as the circuit's equations write them.
    static void takeHostSamples (float* left, const float* right, float* sideDrive, float* mid, int count, double gain, double separation) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            const auto in = circuit245f::hostInput (left[j], right[j], gain, separation);
            sideDrive[j] = in.sideDrive;
            mid[j] = in.mid;
            left[j] = in.gainedMid;
        }
    }

    static void mixHostSamples (float* left, float* right, const float* midCorrection, const float* sideOutput, int count) noexcept
    {
        for (int j = 0; j < count; ++j)
        {
            const auto out = circuit245f::hostOutput (left[j], midCorrection[j], sideOutput[j]);
            left[j] = out.left;
            right[j] = out.right;
        }
    }

    static constexpr NetworkKernel kernel() noexcept { return { &run, &takeHostSamples, &mixHostSamples }; }
};

} // namespace vorn

#pragma once

// The 245F network's work before and after its recursion, written once for vector registers of
// doubles of any width.
//
// Only the recursion has to go one oversampled sample after another. The limiters of the input
// and gain stages with the drive before it, and the side it makes with the output limiters after
// it, are independent from sample to sample, so they are computed several samples at a time. The
// soft limiter's three cases are all computed and the right one picked per lane, the same
// arithmetic the scalar limiter does for that case: every width gives the same bits.
//
// As with the oversampler's kernels, each instruction set has a translation unit of its own,
// compiled for it, which instantiates these templates with a vector type defined inside that
// unit; nothing here uses the standard library, so that no shared inline function compiled for a
// wider instruction set can be the copy the linker keeps.

#include "circuits/SoftLimit.h"

namespace vorn
{

/** The controls of each host sample of a run, as the stages read them: one value for the four
    oversampled samples of a host sample. */
struct StageControls
{
    // The network sees the gain and separation factors in single precision.
    const float* gain = nullptr;
    const float* separation = nullptr;
    const double* headroom = nullptr;   // 0 linear ... 1 fully limited
    const double* mono = nullptr;       // 1 stereo ... 0 mono
};

/** The two stages, computed with one instruction set. Both take host samples: each stands for
    four oversampled samples of the arrays. */
struct NetworkStageKernel
{
    const char* name;

    /** Before the recursion: the input and gain stages' limiters, whose corrections the headroom
        blends in (so that headroom off leaves the circuit exactly linear), and the drive of the
        phase network. From the oversampled mid and side drive: the gained mid with its
        correction, the correction alone, and the drive. */
    void (*beforeRecursion) (const StageControls& controls, const float* mid, const float* side, double* gainedMid,
                             double* midCorrection, double* drive, int numHostSamples) noexcept;

    /** After the recursion: the side made from the last RC stage's high-pass and its input, the
        output limiters, and the side output and mid correction that go down to the host rate. */
    void (*afterRecursion) (const StageControls& controls, const double* highHighPass, const double* lowAllPass,
                            const double* gainedMid, const double* midCorrection, float* sideOut, float* midCorrectionOut,
                            int numHostSamples) noexcept;
};

/** The stages of each unit; nullptr where the compiler does not target the instruction set. */
const NetworkStageKernel* vector128NetworkStages() noexcept;
const NetworkStageKernel* avx2NetworkStages() noexcept;
const NetworkStageKernel* avx512NetworkStages() noexcept;

namespace stages
{
    // The output stage of the side: gain 1.5 at DC, about 1.498 at high frequencies.
    constexpr double sideHighPassWeight = 6.016666666666667;
    constexpr double sideDirectWeight = 3.01;
    constexpr double sideDivisor = 2.006666666666667;

    constexpr int samplesPerHostSample = 4;

    /** The soft limiter (see softLimit in SoftLimit.h) on a vector: lanes below the knee pass
        untouched, lanes beyond it stop at the level, lanes on it bend. The knee's division is
        only made when a lane is on or beyond it. */
    template <typename V>
    V softLimit (V x, double level) noexcept
    {
        const double c = level * 0.015;
        const V magnitude = abs (x);
        const auto below = magnitude <= V::broadcast (level - c);

        if (allOf (below))
            return x;

        const auto beyond = magnitude >= V::broadcast (level + c);
        const V over = V::broadcast (level + c) - magnitude;
        const V bent = V::broadcast (level) - over * over / V::broadcast (c * 4.0);

        return select (below, x, copySign (select (beyond, V::broadcast (level), bent), x));
    }

    /** A control for the oversampled samples from `sample` on: V::lanes / 4 host samples' values,
        each repeated four times (or one host sample's value, where a vector holds fewer than
        four lanes). */
    template <typename V>
    V perHostSample (const double* values, int sample) noexcept
    {
        return V::spread (values + sample / samplesPerHostSample);
    }

    template <typename V>
    V perHostSample (const float* values, int sample) noexcept
    {
        constexpr unsigned count = V::lanes < samplesPerHostSample ? 1 : V::lanes / samplesPerHostSample;
        double converted[count];
        for (unsigned h = 0; h < count; ++h)
            converted[h] = (double) values[sample / samplesPerHostSample + (int) h];
        return V::spread (converted);
    }

    /** Oversampled samples [begin, end) of the stage before the recursion, V::lanes at a time;
        begin and end are multiples of V::lanes. */
    template <typename V>
    void beforeRecursion (const StageControls& controls, const float* mid, const float* side, double* gainedMid,
                          double* midCorrection, double* drive, int begin, int end) noexcept
    {
        for (int k = begin; k < end; k += V::lanes)
        {
            const V gain = perHostSample<V> (controls.gain, k);
            const V separation = perHostSample<V> (controls.separation, k);
            const V blend = perHostSample<V> (controls.headroom, k);
            const V mono = perHostSample<V> (controls.mono, k);

            const V x = V::loadFloats (mid + k);
            const V linear = x * gain;
            const V correction = (softLimit (softLimit (x, headroom::inputStageLevel) * gain, headroom::gainStageLevel) - linear) * blend;

            (linear + correction).store (gainedMid + k);
            correction.store (midCorrection + k);
            ((V::loadFloats (side + k) + correction * separation) * mono).store (drive + k);
        }
    }

    /** Oversampled samples [begin, end) of the stage after the recursion, V::lanes at a time;
        begin and end are multiples of V::lanes. */
    template <typename V>
    void afterRecursion (const StageControls& controls, const double* highHighPass, const double* lowAllPass,
                         const double* gainedMid, const double* midCorrection, float* sideOut, float* midCorrectionOut,
                         int begin, int end) noexcept
    {
        for (int k = begin; k < end; k += V::lanes)
        {
            const V blend = perHostSample<V> (controls.headroom, k);

            const V s = (V::load (highHighPass + k) * V::broadcast (sideHighPassWeight)
                         - V::load (lowAllPass + k) * V::broadcast (sideDirectWeight)) / V::broadcast (sideDivisor);
            const V m = V::load (gainedMid + k);

            const V rightRaw = m - s;
            const V rightCorrection = (softLimit (rightRaw, headroom::outputLevel) - rightRaw) * blend;
            const V leftRaw = s + m - rightCorrection;
            const V leftCorrection = (softLimit (leftRaw, headroom::outputLevel) - leftRaw) * blend * V::broadcast (0.5);

            (s - rightCorrection + leftCorrection).storeFloats (sideOut + k);
            (leftCorrection + V::load (midCorrection + k)).storeFloats (midCorrectionOut + k);
        }
    }

    /** The two stages for a vector type whose lanes divide the four oversampled samples of a
        host sample, or hold a whole number of them. Where a vector holds more than one host
        sample, an odd host sample left over at the end is computed with `Tail`, a vector of four
        lanes or fewer. */
    template <typename V, typename Tail = V>
    struct Stages
    {
        static_assert (V::lanes <= samplesPerHostSample ? samplesPerHostSample % V::lanes == 0 : V::lanes % samplesPerHostSample == 0);
        static_assert (samplesPerHostSample % Tail::lanes == 0);

        static int wholeVectorsEnd (int numSamples) noexcept { return numSamples - numSamples % V::lanes; }

        static void before (const StageControls& controls, const float* mid, const float* side, double* gainedMid,
                            double* midCorrection, double* drive, int numHostSamples) noexcept
        {
            const int numSamples = numHostSamples * samplesPerHostSample;
            const int split = wholeVectorsEnd (numSamples);
            beforeRecursion<V> (controls, mid, side, gainedMid, midCorrection, drive, 0, split);
            beforeRecursion<Tail> (controls, mid, side, gainedMid, midCorrection, drive, split, numSamples);
        }

        static void after (const StageControls& controls, const double* highHighPass, const double* lowAllPass,
                           const double* gainedMid, const double* midCorrection, float* sideOut, float* midCorrectionOut,
                           int numHostSamples) noexcept
        {
            const int numSamples = numHostSamples * samplesPerHostSample;
            const int split = wholeVectorsEnd (numSamples);
            afterRecursion<V> (controls, highHighPass, lowAllPass, gainedMid, midCorrection, sideOut, midCorrectionOut, 0, split);
            afterRecursion<Tail> (controls, highHighPass, lowAllPass, gainedMid, midCorrection, sideOut, midCorrectionOut, split, numSamples);
        }

        static constexpr NetworkStageKernel kernel (const char* name) noexcept { return { name, &before, &after }; }
    };
} // namespace stages

} // namespace vorn

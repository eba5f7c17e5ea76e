// The 245F network's stages around its recursion, computed several samples at a time with each
// instruction set, against the same arithmetic written one sample at a time with the scalar
// limiter: the same bits for every kernel, on any input a run can hold.

#include "TestSupport.h"

#include "circuits/PhaseNetwork.h"
#include "circuits/SoftLimit.h"

#include <cstring>

namespace vorn
{
namespace
{
    using Kernel = HalfBandOversampler::Kernel;
    // Each host sample spans n consecutive oversampled ones: host sample j owns the indices n * j
    // up to, but not including, n * (j + 1).
    constexpr int n = PhaseNetwork::oversamplingFactor;
    constexpr int maxHostSamples = 64;
    constexpr int maxSamples = n * maxHostSamples;

    /** One run's controls and signals, and everything the stages write. */
    struct StageRun
    {
        int numHostSamples = 0;
        // The controls on this line and the next hold one value per host sample; the signals below
        // them hold n per host sample.
        std::vector<float> gain, separation;
        std::vector<double> headroom, mono;
        std::vector<float> mid, side;                              // before the recursion
        std::vector<double> highHighPass, lowAllPass;              // after it
        std::vector<double> gainedMid, midCorrection, drive;       // written before
        std::vector<float> sideOut, midCorrectionOut;              // written after

        // Only the inputs get a size here. The five output vectors stay empty until
        // clearOutputs(), which must therefore run before a stage writes through their pointers.
        explicit StageRun (int hostSamples)
            : numHostSamples (hostSamples),
              gain ((size_t) hostSamples), separation ((size_t) hostSamples), headroom ((size_t) hostSamples), mono ((size_t) hostSamples),
              mid ((size_t) (n * hostSamples)), side ((size_t) (n * hostSamples)),
              highHighPass ((size_t) (n * hostSamples)), lowAllPass ((size_t) (n * hostSamples))
        {
        }

        // Gives raw pointers into this run's vectors, so the result holds only while the run lives
        // and none of those four vectors is resized.
        StageControls controls() const { return { gain.data(), separation.data(), headroom.data(), mono.data() }; }

        // Sizes the outputs and fills them with a marker value. An element that a kernel leaves
        // unwritten then differs from the scalar result, and nothing a previous kernel wrote to
        // the same run can pass for this one's work.
        void clearOutputs()
        {
            const auto size = (size_t) (n * numHostSamples);
            for (auto* v : { &gainedMid, &midCorrection, &drive })
                v->assign (size, -123.0);
            for (auto* v : { &sideOut, &midCorrectionOut })
                v->assign (size, -123.0f);
        }
    };

    /** The stages one sample at a time, with the scalar limiter: the network's arithmetic as it
        was written before it was vectorised. */
    void scalarStages (StageRun& r)
    {
        r.clearOutputs();
        for (int j = 0; j < r.numHostSamples; ++j)
        {
            // The float controls are widened to double before any arithmetic, and each stays
            // constant over the n oversampled samples of its host sample.
            const double gain = r.gain[(size_t) j];
            const double separation = r.separation[(size_t) j];
            const double h = r.headroom[(size_t) j];

            for (int k = n * j; k < n * (j + 1); ++k)
            {
                const auto i = (size_t) k;
                const double x = r.mid[i];
                const double linear = x * gain;
                // Two limiters in series, with the gain between them. Only their difference from
                // the plain gained signal is kept, scaled by h: with h at 0 the correction
                // vanishes and gainedMid is just x * gain, with h at 1 it is the limited signal,
                // up to rounding.
                const double midCorrection = (softLimit (softLimit (x, headroom::inputStageLevel) * gain, headroom::gainStageLevel) - linear) * h;

                r.gainedMid[i] = linear + midCorrection;
                r.midCorrection[i] = midCorrection;
                // The mid correction leaks into the side signal in proportion to separation. A
                // mono value of 0 turns the whole drive to zero.
                r.drive[i] = (r.side[i] + midCorrection * separation) * r.mono[(size_t) j];

                // Works out to about 2.998 times highHighPass less 1.5 times lowAllPass, so 0.5
                // and 0.5 give about 0.749. Folding the constants or multiplying by a reciprocal
                // would round differently, and the comparison is by bits.
                const double s = (r.highHighPass[i] * 6.016666666666667 - r.lowAllPass[i] * 3.01) / 2.006666666666667;
                const double m = r.gainedMid[i];
                // The right side goes first because its correction enters leftRaw below; the two
                // limits cannot be computed independently.
                const double rightRaw = m - s;
                const double rightCorrection = (softLimit (rightRaw, headroom::outputLevel) - rightRaw) * h;
                const double leftRaw = s + m - rightCorrection;
                // Halved because the left correction is added to both outputs below, so it counts
                // twice in their sum and cancels in their difference.
                const double leftCorrection = (softLimit (leftRaw, headroom::outputLevel) - leftRaw) * h * 0.5;

                // Take h = 1, m = 0.7, s = 0.5, and suppose the limiter passes 0.2 and turns 1.2
                // into 1.0. The right correction is then 0 and the left one -0.1, so the side
                // becomes 0.4 and the mid, m plus the left correction, 0.6. Their sum is the
                // limited left 1.0, their difference the untouched right 0.2.
                r.sideOut[i] = (float) (s - rightCorrection + leftCorrection);
                r.midCorrectionOut[i] = (float) (leftCorrection + r.midCorrection[i]);
            }
        }
    }

    // Runs both stages of one kernel on the run's inputs. No recursion happens in between:
    // highHighPass and lowAllPass are drawn as inputs, so the stages are tested apart from it.
    void kernelStages (const NetworkStageKernel& kernel, StageRun& r)
    {
        r.clearOutputs();
        const auto controls = r.controls();
        kernel.beforeRecursion (controls, r.mid.data(), r.side.data(), r.gainedMid.data(), r.midCorrection.data(), r.drive.data(), r.numHostSamples);
        // Must follow beforeRecursion, whose gainedMid and midCorrection it reads. An error in the
        // first stage can therefore show up in these outputs too.
        kernel.afterRecursion (controls, r.highHighPass.data(), r.lowAllPass.data(), r.gainedMid.data(), r.midCorrection.data(),
                               r.sideOut.data(), r.midCorrectionOut.data(), r.numHostSamples);
    }

    // Compares bytes, not values: 0.0 and -0.0 count as different, while two NaNs of the same
    // pattern count as equal, the reverse of what == would say. The length comes from a, so b must
    // be at least as long.
    template <typename T>
    size_t bitMismatches (const std::vector<T>& a, const std::vector<T>& b)
    {
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += std::memcmp (&a[i], &b[i], sizeof (T)) == 0 ? 0u : 1u;
        return count;
    }

    /** Values of a kind, for the signals: each draws one sample. */
    enum class Signal { silence, programme, fullScale, beyondTheKnees, onTheKnees, denormalSized, mixed };

    double draw (Signal kind, std::mt19937& random, double scale)
    {
        std::uniform_real_distribution<double> unit (-1.0, 1.0);
        // Lands within 2 percent of one of the three limiter levels, with either sign: a level of
        // 1.0 would give magnitudes from 0.98 to 1.02. This is where a limiter's choice of branch
        // is most likely to differ between neighbouring samples of one vector.
        const auto onAKnee = [&]
        {
            const double levels[] = { headroom::inputStageLevel, headroom::gainStageLevel, headroom::outputLevel };
            const double level = levels[std::uniform_int_distribution<int> (0, 2) (random)];
            return std::copysign (level + 0.02 * level * unit (random), unit (random));
        };

        switch (kind)
        {
            case Signal::silence:        return 0.0;
            case Signal::programme:      return 0.5 * scale * unit (random);
            case Signal::fullScale:      return std::copysign (scale, unit (random));
            case Signal::beyondTheKnees: return 6.0 * scale * unit (random);
            case Signal::onTheKnees:     return onAKnee();
            // Below the smallest normal float, about 1.18e-38, so the value becomes a denormal
            // once it is cast to float. As a double it is still a normal number.
            case Signal::denormalSized:  return 1.0e-39 * unit (random);
            case Signal::mixed:          break;
        }
        // Picks one of the first six kinds anew for each sample. The bound of 5 leaves out mixed
        // itself, so the call nests only once; mixed has to stay last in the enum for that.
        return draw ((Signal) std::uniform_int_distribution<int> (0, 5) (random), random, scale);
    }

    StageRun makeRun (int hostSamples, Signal kind, std::mt19937& random)
    {
        StageRun r (hostSamples);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        // With three fixed values the index runs from 0 to 5: 0 to 2 choose a fixed value, 3 to 5
        // a random one from 0 to 1.
        const auto pick = [&] (std::initializer_list<double> fixed)
        {
            // Half the time one of the values a control rests at, else anywhere between.
            const auto index = std::uniform_int_distribution<size_t> (0, 2 * fixed.size() - 1) (random);
            return index < fixed.size() ? *(fixed.begin() + index) : unit (random);
        };

        for (size_t j = 0; j < (size_t) hostSamples; ++j)
        {
            // The third fixed value cancels the factor in front and gives a gain of 1, up to
            // rounding; the others give no gain and the full 10 knob units.
            r.gain[j] = (float) (10.0 * gainPerKnobUnit * pick ({ 0.0, 1.0, 1.0 / (10.0 * gainPerKnobUnit) }));
            r.separation[j] = (float) pick ({ 0.0, 0.8, 1.0 });
            r.headroom[j] = pick ({ 0.0, 1.0 });
            r.mono[j] = pick ({ 0.0, 1.0 });
        }

        for (size_t i = 0; i < r.mid.size(); ++i)
        {
            r.mid[i] = (float) draw (kind, random, 1.0);
            r.side[i] = (float) draw (kind, random, 1.0);
            // These two are doubles, for which the 1e-39 that draw() gives would be a normal
            // number. Values near 1e-310 lie below the smallest normal double, about 2.2e-308. The
            // opposite signs of the pair make the two terms of the scalar formula add up instead
            // of cancelling.
            r.highHighPass[i] = kind == Signal::denormalSized ? 1.0e-310 * unit (random) : draw (kind, random, 0.5);
            r.lowAllPass[i] = kind == Signal::denormalSized ? -1.0e-310 * unit (random) : draw (kind, random, 0.5);
        }
        return r;
    }

    /** The kernels this processor runs, by name, and those it lacks said so. */
    std::vector<std::pair<std::string, const NetworkStageKernel*>> kernelsOfThisProcessor()
    {
        std::vector<std::pair<std::string, const NetworkStageKernel*>> kernels;
        const auto available = HalfBandOversampler::availableKernels();

        for (auto kernel : { Kernel::vector128, Kernel::avx2, Kernel::avx512 })
        {
            if (std::find (available.begin(), available.end(), kernel) == available.end())
            {
                std::printf ("    kernel %s: not offered by this processor, not tested here\n", HalfBandOversampler::getKernelName (kernel));
                continue;
            }
            const auto& stages = networkStagesFor (kernel);
            // Shows that the stages returned are those of the kernel asked for, and not another
            // kernel's standing in for them.
            EXPECT_STREQ (stages.name, HalfBandOversampler::getKernelName (kernel));
            // The address is used after this function returns, so the object that networkStagesFor
            // refers to has to outlive the call.
            kernels.emplace_back (stages.name, &stages);
        }
        return kernels;
    }
} // namespace

TEST (NetworkStages, EveryKernelOfThisProcessorGivesTheScalarBits)
{
    // The fixed seed gives the same runs each time, so a failure can be repeated.
    std::mt19937 random (42);
    const auto kernels = kernelsOfThisProcessor();
    // Without a kernel the comparisons below would never run and the test would pass having
    // checked nothing.
    ASSERT_FALSE (kernels.empty());

    // With denormals kept and with them flushed, as the audio callbacks run: both the scalar and
    // the vector arithmetic follow the same mode.
    for (bool flushDenormals : { false, true })
    {
        // Declared inside the loop so that the processor's previous mode returns at the end of
        // each pass. It has to outlive both the scalar and the kernel runs, since a result
        // computed in the other mode could differ.
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        for (auto kind : { Signal::silence, Signal::programme, Signal::fullScale, Signal::beyondTheKnees,
                           Signal::onTheKnees, Signal::denormalSized, Signal::mixed })
        {
            // A single host sample, odd counts (half of a vector of two host samples left over)
            // and the longest run.
            for (int hostSamples : { 1, 2, 3, 7, maxHostSamples })
            {
                auto run = makeRun (hostSamples, kind, random);
                scalarStages (run);
                // Copied before the first kernel runs, because the kernels write their outputs
                // into the same run. The inputs stay as drawn, so each kernel sees the same ones.
                const StageRun expected = run;

                for (const auto& [name, kernel] : kernels)
                {
                    // The kind is printed as its place in the enum, counted from 0: 3 is
                    // beyondTheKnees, 6 is mixed.
                    SCOPED_TRACE (name + ", signal kind " + std::to_string ((int) kind) + ", " + std::to_string (hostSamples)
                                  + " host samples" + (flushDenormals ? ", denormals flushed" : ""));
                    kernelStages (*kernel, run);

                    EXPECT_EQ (bitMismatches (run.gainedMid, expected.gainedMid), 0u);
                    EXPECT_EQ (bitMismatches (run.midCorrection, expected.midCorrection), 0u);
                    EXPECT_EQ (bitMismatches (run.drive, expected.drive), 0u);
                    EXPECT_EQ (bitMismatches (run.sideOut, expected.sideOut), 0u);
                    EXPECT_EQ (bitMismatches (run.midCorrectionOut, expected.midCorrectionOut), 0u);
                }
            }
        }
    }

    for (const auto& entry : kernels)
        std::printf ("    kernel %s: the scalar bits\n", entry.first.c_str());
}

TEST (NetworkStages, TheWholeCircuitGivesTheSameSamplesWithEveryKernel)
{
    // The circuit with each kernel (the oversampler's and the stages' alike) through blocks of one
    // sample, of the longest size and of sizes that are no multiple of a vector, loud enough for
    // the limiters, with every control gliding across blocks.
    constexpr double rate = 44100.0;
    constexpr int maxBlock = 300;
    const auto input = test::noise (20000, 0.9f, 7);
    const int blockSizes[] = { 1, maxBlock, 37, 2, 129, 5 };

    const auto render = [&] (Kernel kernel)
    {
        const auto widest = HalfBandOversampler::getDefaultKernel();
        // The default kernel is changed only while the network is constructed and put back at
        // once, so other tests keep theirs. This relies on the network choosing its kernel in its
        // constructor, not later in prepare().
        EXPECT_TRUE (HalfBandOversampler::setDefaultKernel (kernel));
        PhaseNetwork network;
        HalfBandOversampler::setDefaultKernel (widest);

        PhaseNetwork::Controls controls { 9.0f, 10.0f, 2.0f, 8.0f, 1.0f };
        network.prepare ({ rate, maxBlock }, controls);

        test::Stereo output (input.size());
        size_t start = 0;
        for (int b = 0; start < input.size(); ++b)
        {
            // The six sizes add up to 474, so 42 rounds cover 19908 samples. The last 92 go into a
            // block of 1 and one cut short to 91.
            const auto count = std::min ((size_t) blockSizes[b % 6], input.size() - start);
            juce::AudioBuffer<float> block (2, (int) count);
            std::copy_n (input.left.begin() + (long) start, count, block.getWritePointer (0));
            std::copy_n (input.right.begin() + (long) start, count, block.getWritePointer (1));

            // A new target every few blocks: glides start inside one block and end in another.
            if (b % 7 == 3)
                controls = { (float) (b % 11), (float) (b % 5) * 2.5f, (float) (b % 3) * 4.0f, 10.0f - (float) (b % 10), (b / 7) % 2 == 0 ? 1.0f : 0.0f };

            // Full level for six blocks, then a quarter for seven. The periods of 6 for the sizes,
            // 7 for the controls and 13 for this gain share no factor, so the changes keep meeting
            // different block sizes.
            network.process (block, controls, SampleGains::constant (b % 13 < 6 ? 1.0 : 0.25));

            std::copy_n (block.getReadPointer (0), count, output.left.begin() + (long) start);
            std::copy_n (block.getReadPointer (1), count, output.right.begin() + (long) start);
            start += count;
        }
        return output;
    };

    const auto reference = render (Kernel::vector128);
    const auto loudest = std::max_element (reference.left.begin(), reference.left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    // Guards the test's own premise: a quiet render would hardly reach the limiters, and the
    // kernels could then agree without having been compared there. The peak is found by magnitude,
    // so a negative one counts.
    EXPECT_GT (std::abs (*loudest), 0.8f);

    // On a processor that offers only the 128-bit kernel nothing is compared here, and the
    // loudness check is all that remains.
    for (auto kernel : HalfBandOversampler::availableKernels())
    {
        if (kernel == Kernel::vector128)
            continue;
        SCOPED_TRACE (HalfBandOversampler::getKernelName (kernel));
        const auto output = render (kernel);
        EXPECT_EQ (bitMismatches (output.left, reference.left), 0u);
        EXPECT_EQ (bitMismatches (output.right, reference.right), 0u);
    }
}

} // namespace vorn

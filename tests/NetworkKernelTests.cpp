// The 245F network at the oversampled rate, computed with each instruction set (its stages around
// the recursion several samples at a time), against the circuit's equations one sample at a time:
// the same bits for every kernel, on any input a run can hold.

#include "TestSupport.h"

#include "circuits/Circuit245F.h"
#include "circuits/PhaseNetwork.h"

#include <cstring>

namespace vorn
{
namespace
{
    constexpr int n = PhaseNetwork::oversamplingFactor;
    constexpr int maxHostSamples = 64;

    /** One run's controls, signals and state, and room for what the kernels keep in between. */
    struct RunFixture
    {
        int numHostSamples = 0;
        std::vector<float> gain, separation;
        std::vector<double> headroom, mono, low, high;
        std::vector<float> side, mid;
        std::vector<double> scratch;
        PhaseNetworkState state;

        explicit RunFixture (int hostSamples)
            : numHostSamples (hostSamples)
            , gain ((size_t) hostSamples)
            , separation ((size_t) hostSamples)
            , headroom ((size_t) hostSamples)
            , mono ((size_t) hostSamples)
            , low ((size_t) hostSamples)
            , high ((size_t) hostSamples)
            , side ((size_t) (n * hostSamples))
            , mid ((size_t) (n * hostSamples))
            , scratch ((size_t) (5 * n * hostSamples))
        {
        }
    };

    /** The network one sample at a time: the circuit's equations of one oversampled sample. */
    void scalarNetwork (RunFixture& r)
    {
        for (int j = 0; j < r.numHostSamples; ++j)
        {
            const auto h = (size_t) j;
            const circuit245f::SampleControls controls { r.gain[h], r.separation[h], r.headroom[h], r.mono[h], r.low[h], r.high[h] };

            for (int k = n * j; k < n * (j + 1); ++k)
            {
                const auto i = (size_t) k;
                const auto out = circuit245f::oversampledSample (r.state, r.mid[i], r.side[i], controls);
                r.side[i] = out.side;
                r.mid[i] = out.midCorrection;
            }
        }
    }

    void kernelNetwork (const NetworkKernel& kernel, RunFixture& r)
    {
        const auto size = (size_t) (n * r.numHostSamples);
        NetworkRun run;
        run.gain = r.gain.data();
        run.separation = r.separation.data();
        run.headroom = r.headroom.data();
        run.mono = r.mono.data();
        run.lowCoefficient = r.low.data();
        run.highCoefficient = r.high.data();
        run.side = r.side.data();
        run.mid = r.mid.data();
        run.gainedMid = r.scratch.data();
        run.midCorrection = run.gainedMid + size;
        run.drive = run.midCorrection + size;
        run.networkSide = run.drive + size;
        run.lowAllPass = run.networkSide + size;
        run.numHostSamples = r.numHostSamples;
        kernel.run (run, r.state);
    }

    template <typename T>
    size_t bitMismatches (const std::vector<T>& a, const std::vector<T>& b)
    {
        size_t count = 0;
        for (size_t i = 0; i < a.size(); ++i)
            count += std::memcmp (&a[i], &b[i], sizeof (T)) == 0 ? 0u : 1u;
        return count;
    }

    bool sameBits (double a, double b) { return std::memcmp (&a, &b, sizeof (double)) == 0; }

    /** Kinds of input: each draws one sample. */
    enum class Signal
    {
        silence,
        programme,
        fullScale,
        beyondTheKnees,
        onTheKnees,
        denormalSized,
        mixed
    };

    double draw (Signal kind, std::mt19937& random)
    {
        std::uniform_real_distribution<double> unit (-1.0, 1.0);
        const auto onAKnee = [&]
        {
            const double levels[] = { headroom::inputStageLevel, headroom::gainStageLevel, headroom::outputLevel };
            const double level = levels[std::uniform_int_distribution<int> (0, 2) (random)];
            return std::copysign (level + 0.02 * level * unit (random), unit (random));
        };

        switch (kind)
        {
            case Signal::silence:
                return 0.0;
            case Signal::programme:
                return 0.5 * unit (random);
            case Signal::fullScale:
                return std::copysign (1.0, unit (random));
            case Signal::beyondTheKnees:
                return 6.0 * unit (random);
            case Signal::onTheKnees:
                return onAKnee();
            case Signal::denormalSized:
                return 1.0e-39 * unit (random);
            case Signal::mixed:
                break;
        }
        return draw ((Signal) std::uniform_int_distribution<int> (0, 5) (random), random);
    }

    RunFixture makeRun (int hostSamples, Signal kind, std::mt19937& random)
    {
        RunFixture r (hostSamples);
        std::uniform_real_distribution<double> unit (0.0, 1.0);
        const auto pick = [&] (std::initializer_list<double> fixed)
        {
            // Half the time one of the values a control rests at, else anywhere between.
            const auto index = std::uniform_int_distribution<size_t> (0, 2 * fixed.size() - 1) (random);
            return index < fixed.size() ? *(fixed.begin() + index) : unit (random);
        };

        const double oversampledRates[] = { 4.0 * 44100.0, 4.0 * 48000.0, 4.0 * 192000.0 };
        const double rate = oversampledRates[std::uniform_int_distribution<int> (0, 2) (random)];
        r.state.reset (rate);
        r.state.setRcCoefficients (10.0 * unit (random), 10.0 * unit (random));
        const double tiny = kind == Signal::denormalSized ? 1.0e-310 : 1.0e-3;
        r.state.bandS1 = tiny * unit (random);
        r.state.bandS2 = -tiny * unit (random);
        r.state.lowStageState = tiny * unit (random);
        r.state.highStageState = -tiny * unit (random);

        for (size_t j = 0; j < (size_t) hostSamples; ++j)
        {
            r.gain[j] = (float) (10.0 * gainPerKnobUnit * pick ({ 0.0, 1.0, 1.0 / (10.0 * gainPerKnobUnit) }));
            r.separation[j] = (float) pick ({ 0.0, 0.8, 1.0 });
            r.headroom[j] = pick ({ 0.0, 1.0 });
            r.mono[j] = pick ({ 0.0, 1.0 });
            r.low[j] = j == 0 || unit (random) < 0.8 ? r.state.lowCoefficient : rcStageCoefficient (10.0 * unit (random), lowStageCapacitance, rate);
            r.high[j] =
                j == 0 || unit (random) < 0.8 ? r.state.highCoefficient : rcStageCoefficient (10.0 * unit (random), highStageCapacitance, rate);
        }

        for (size_t i = 0; i < r.mid.size(); ++i)
        {
            r.mid[i] = (float) draw (kind, random);
            r.side[i] = (float) draw (kind, random);
        }
        return r;
    }

    /** The kernels this processor runs, by name, and those it lacks said so. */
    std::vector<std::pair<std::string, const NetworkKernel*>> kernelsOfThisProcessor()
    {
        std::vector<std::pair<std::string, const NetworkKernel*>> kernels;
        const auto available = availableInstructionSets();

        for (auto kernel : { InstructionSet::vector128, InstructionSet::avx2, InstructionSet::avx512 })
        {
            if (std::find (available.begin(), available.end(), kernel) == available.end())
            {
                std::printf ("    kernel %s: not offered by this processor, not tested here\n", instructionSetName (kernel));
                continue;
            }
            const auto& networkKernel = networkKernelFor (kernel);

            // Each instruction set has a kernel of its own: none stands in for a unit the build
            // left out.
            for (const auto& [otherName, other] : kernels)
                EXPECT_NE (other, &networkKernel) << instructionSetName (kernel) << " computes with the kernel of " << otherName;

            kernels.emplace_back (instructionSetName (kernel), &networkKernel);
        }
        return kernels;
    }
} // namespace

TEST (NetworkKernel, EveryKernelOfThisProcessorGivesTheScalarBits)
{
    std::mt19937 random (42);
    const auto kernels = kernelsOfThisProcessor();
    ASSERT_FALSE (kernels.empty());

    // With denormals kept and with them flushed, as the audio callbacks run: the scalar and the
    // vector arithmetic follow the same mode.
    for (bool flushDenormals : { false, true })
    {
        std::unique_ptr<juce::ScopedNoDenormals> noDenormals;
        if (flushDenormals)
            noDenormals = std::make_unique<juce::ScopedNoDenormals>();

        for (auto kind : { Signal::silence, Signal::programme, Signal::fullScale, Signal::beyondTheKnees, Signal::onTheKnees, Signal::denormalSized,
                           Signal::mixed })
        {
            // A single host sample, odd counts (a host sample left over from vectors of two) and
            // the longest run.
            for (int hostSamples : { 1, 2, 3, 7, maxHostSamples })
            {
                const auto input = makeRun (hostSamples, kind, random);
                auto expected = input;
                scalarNetwork (expected);

                for (const auto& [name, kernel] : kernels)
                {
                    SCOPED_TRACE (name + ", signal kind " + std::to_string ((int) kind) + ", " + std::to_string (hostSamples) + " host samples"
                                  + (flushDenormals ? ", denormals flushed" : ""));
                    auto run = input;
                    kernelNetwork (*kernel, run);

                    EXPECT_EQ (bitMismatches (run.side, expected.side), 0u);
                    EXPECT_EQ (bitMismatches (run.mid, expected.mid), 0u);
                    EXPECT_TRUE (sameBits (run.state.bandS1, expected.state.bandS1) && sameBits (run.state.bandS2, expected.state.bandS2)
                                 && sameBits (run.state.lowStageState, expected.state.lowStageState)
                                 && sameBits (run.state.highStageState, expected.state.highStageState));
                }
            }
        }
    }

    for (const auto& entry : kernels)
        std::printf ("    kernel %s: the scalar bits\n", entry.first.c_str());
}

TEST (NetworkKernel, TheHostRatePassesOfEveryKernelGiveTheScalarBits)
{
    // The work at the host rate before and after the network, spread over each vector unit by the
    // compiler, against the same arithmetic a sample at a time: blocks of lengths around every
    // vector width, starting anywhere in memory, on programme, full-scale, huge, denormal-sized and
    // signed-zero samples, at unity, zero, tiny and large gains.
    std::mt19937 random (2451);
    std::uniform_real_distribution<float> unit (-1.0f, 1.0f);
    const float specials[] = { 0.0f, -0.0f, 1.0e-40f, -3.0e-39f, 1.0f, -1.0f, 3.0e38f, -2.5e38f, 1.0e-30f };
    auto sample = [&] (int kind)
    {
        switch (kind)
        {
            case 0:
                return unit (random);
            case 1:
                return unit (random) * 1.0e-39f;
            case 2:
                return unit (random) * 3.0e38f;
            default:
                return specials[random() % std::size (specials)];
        }
    };

    const auto kernels = kernelsOfThisProcessor();
    ASSERT_FALSE (kernels.empty());
    constexpr int longest = 300;

    for (int count : { 0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 33, 63, 64, 65, longest })
    {
        for (int offset : { 0, 1, 3 })
        {
            const int kind = (count + offset) % 4;
            const double gain = std::array<double, 5> { unityGainKnobPosition * gainPerKnobUnit, 0.0, 1.0e-300, 2.7, 0.3 }[(size_t) (count % 5)];
            const double separation = std::array<double, 3> { 0.8, 0.0, 1.0 }[(size_t) (offset % 3)];

            std::vector<float> left ((size_t) (longest + 4)), right (left.size()), correction (left.size()), sideOutput (left.size());
            for (size_t i = 0; i < left.size(); ++i)
            {
                left[i] = sample (kind);
                right[i] = sample (kind);
                correction[i] = sample (kind) * 0.01f;
                sideOutput[i] = sample (kind);
            }

            // The circuit's equations, one sample at a time.
            auto expectedLeft = left;
            std::vector<float> expectedDrive (left.size()), expectedMid (left.size()), expectedRight (left.size());
            for (int j = offset; j < offset + count; ++j)
            {
                const auto i = (size_t) j;
                const auto in = circuit245f::hostInput (left[i], right[i], gain, separation);
                expectedDrive[i] = in.sideDrive;
                expectedMid[i] = in.mid;
                expectedLeft[i] = in.gainedMid;
            }
            auto mixedLeft = expectedLeft;
            for (int j = offset; j < offset + count; ++j)
            {
                const auto i = (size_t) j;
                const auto out = circuit245f::hostOutput (mixedLeft[i], correction[i], sideOutput[i]);
                mixedLeft[i] = out.left;
                expectedRight[i] = out.right;
            }

            for (const auto& [name, kernel] : kernels)
            {
                SCOPED_TRACE (name + ", " + std::to_string (count) + " samples from " + std::to_string (offset) + ", kind " + std::to_string (kind));
                auto l = left;
                std::vector<float> drive (left.size()), mid (left.size()), r (left.size());
                kernel->takeHostSamples (l.data() + offset, right.data() + offset, drive.data() + offset, mid.data() + offset, count, gain,
                                         separation);
                EXPECT_EQ (bitMismatches (l, expectedLeft), 0u);
                EXPECT_EQ (bitMismatches (drive, expectedDrive), 0u);
                EXPECT_EQ (bitMismatches (mid, expectedMid), 0u);

                kernel->mixHostSamples (l.data() + offset, r.data() + offset, correction.data() + offset, sideOutput.data() + offset, count);
                EXPECT_EQ (bitMismatches (l, mixedLeft), 0u);
                EXPECT_EQ (bitMismatches (r, expectedRight), 0u);
            }
        }
    }
}

TEST (NetworkKernel, TheWholeCircuitGivesTheSameSamplesWithEveryKernel)
{
    // The circuit with each kernel (the oversampler's and the stages' alike) through blocks of one
    // sample, of the longest size and of sizes that are no multiple of a vector, loud enough for
    // the limiters, with every control gliding across blocks.
    constexpr double rate = 44100.0;
    constexpr int maxBlock = 300;
    const auto input = test::noise (20000, 0.9f, 7);
    const int blockSizes[] = { 1, maxBlock, 37, 2, 129, 5 };

    const auto render = [&] (InstructionSet kernel)
    {
        const auto widest = HalfBandOversampler::getDefaultKernel();
        EXPECT_TRUE (HalfBandOversampler::setDefaultKernel (kernel));
        PhaseNetwork network;
        HalfBandOversampler::setDefaultKernel (widest);

        PhaseNetwork::Controls controls { 9.0f, 10.0f, 2.0f, 8.0f, 1.0f };
        network.prepare ({ rate, maxBlock }, controls);

        test::Stereo output (input.size());
        size_t start = 0;
        for (int b = 0; start < input.size(); ++b)
        {
            const auto count = std::min ((size_t) blockSizes[b % 6], input.size() - start);
            juce::AudioBuffer<float> block (2, (int) count);
            std::copy_n (input.left.begin() + (long) start, count, block.getWritePointer (0));
            std::copy_n (input.right.begin() + (long) start, count, block.getWritePointer (1));

            // A new target every few blocks: glides start inside one block and end in another.
            if (b % 7 == 3)
                controls = { (float) (b % 11), (float) (b % 5) * 2.5f, (float) (b % 3) * 4.0f, 10.0f - (float) (b % 10),
                             (b / 7) % 2 == 0 ? 1.0f : 0.0f };

            network.process (block, controls, SampleGains::constant (b % 13 < 6 ? 1.0 : 0.25));

            std::copy_n (block.getReadPointer (0), count, output.left.begin() + (long) start);
            std::copy_n (block.getReadPointer (1), count, output.right.begin() + (long) start);
            start += count;
        }
        return output;
    };

    const auto reference = render (InstructionSet::vector128);
    const auto loudest =
        std::max_element (reference.left.begin(), reference.left.end(), [] (float a, float b) { return std::abs (a) < std::abs (b); });
    EXPECT_GT (std::abs (*loudest), 0.8f);

    for (auto kernel : availableInstructionSets())
    {
        if (kernel == InstructionSet::vector128)
            continue;
        SCOPED_TRACE (instructionSetName (kernel));
        const auto output = render (kernel);
        EXPECT_EQ (bitMismatches (output.left, reference.left), 0u);
        EXPECT_EQ (bitMismatches (output.right, reference.right), 0u);
    }
}

} // namespace vorn

// What the 245F phase network costs on top of the 4x oversampler it cannot do without.
//
// (a) the bare oversampler round trip, two channels up and down, with the plug-in's settings;
// (b) the whole processBlock of the plug-in running the 245F network.
// Both process 10 s of stereo noise at 48 kHz in 512-sample blocks.

#include "shell/Processor.h"

#include <benchmark/benchmark.h>

#include <random>

namespace
{
    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int numBlocks = (int) (10.0 * sampleRate) / blockSize;

    juce::AudioBuffer<float> makeNoise()
    {
        juce::AudioBuffer<float> noise (2, numBlocks * blockSize);
        std::mt19937 generator (1);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < noise.getNumSamples(); ++i)
                noise.setSample (c, i, distribution (generator));
        return noise;
    }

    const juce::AudioBuffer<float>& noise()
    {
        static const auto buffer = makeNoise();
        return buffer;
    }

    void BareOversamplerRoundTrip (benchmark::State& state)
    {
        juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        oversampler.initProcessing (blockSize);
        oversampler.reset();
        juce::AudioBuffer<float> block (2, blockSize);

        for (auto _ : state)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                block.copyFrom (0, 0, noise(), 0, b * blockSize, blockSize);
                block.copyFrom (1, 0, noise(), 1, b * blockSize, blockSize);
                juce::dsp::AudioBlock<float> audio (block);
                auto up = oversampler.processSamplesUp (audio);
                benchmark::DoNotOptimize (up.getChannelPointer (0));
                oversampler.processSamplesDown (audio);
            }
            benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        }
    }

    void processBlocks (benchmark::State& state, bool legacyCircuit)
    {
        vorn::Processor processor;
        processor.useLegacyCircuit = legacyCircuit;
        processor.prepareToPlay (sampleRate, blockSize);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;

        for (auto _ : state)
        {
            for (int b = 0; b < numBlocks; ++b)
            {
                block.copyFrom (0, 0, noise(), 0, b * blockSize, blockSize);
                block.copyFrom (1, 0, noise(), 1, b * blockSize, blockSize);
                processor.processBlock (block, midi);
            }
            benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        }
    }

    void PhaseNetworkProcessBlock (benchmark::State& state) { processBlocks (state, false); }
    void LegacyNetworkProcessBlock (benchmark::State& state) { processBlocks (state, true); }

    /** Prints the usual table, then how many times the bare round trip the plug-in costs. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
                if (run.run_type == Run::RT_Aggregate ? run.aggregate_name == "median" : true)
                    seconds[run.run_name.function_name] = run.GetAdjustedRealTime() / 1.0e3;   // reported in ms
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            const auto bare = seconds["BareOversamplerRoundTrip"];
            const auto network = seconds["PhaseNetworkProcessBlock"];
            const auto legacy = seconds["LegacyNetworkProcessBlock"];
            std::printf ("\n10 s of stereo audio at 48 kHz in 512-sample blocks:\n");
            std::printf ("  bare 4x oversampler round trip: %8.2f ms\n", bare * 1.0e3);
            std::printf ("  245F network, whole processBlock: %6.2f ms\n", network * 1.0e3);
            std::printf ("  legacy network, whole processBlock: %4.2f ms\n", legacy * 1.0e3);
            if (bare > 0.0)
                std::printf ("  245F network / bare oversampler: %.3f (goal: at most 1.3)\n", network / bare);
        }

    private:
        std::map<std::string, double> seconds;
    };
} // namespace

BENCHMARK (BareOversamplerRoundTrip)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (PhaseNetworkProcessBlock)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (LegacyNetworkProcessBlock)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}

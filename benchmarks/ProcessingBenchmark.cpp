// What the plug-in costs, measured against JUCE's bare 4x oversampler round trip in the same run.
//
// Each benchmark processes 10 s of stereo noise in 512-sample blocks, at 48 kHz and at 96 kHz:
//   JuceOversamplerRoundTrip   juce::dsp::Oversampling with the plug-in's settings, up and down
//   OwnOversamplerRoundTrip    the plug-in's own oversampler with the same filters, up and down
//   PhaseNetworkCircuit        the 245F circuit on its own
//   PhaseNetworkProcessBlock   the whole processBlock running the 245F network
//   LegacyNetworkProcessBlock  the whole processBlock running the legacy network
// and the table at the end gives each as a ratio to JUCE's round trip at the same rate.

#include "dsp/HalfBandOversampler.h"
#include "shell/Processor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <map>
#include <random>

namespace
{
    constexpr int blockSize = 512;
    constexpr double seconds = 10.0;

    int numBlocks (double rate) { return (int) (seconds * rate) / blockSize; }

    const juce::AudioBuffer<float>& noise (double rate)
    {
        static std::map<int, juce::AudioBuffer<float>> buffers;
        auto& buffer = buffers[(int) rate];
        if (buffer.getNumSamples() == 0)
        {
            buffer.setSize (2, numBlocks (rate) * blockSize);
            std::mt19937 generator (1);
            std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < buffer.getNumSamples(); ++i)
                    buffer.setSample (c, i, distribution (generator));
        }
        return buffer;
    }

    /** Runs `process` on every block of the rate's noise, copied into `block` first. */
    template <typename Process>
    void overNoise (benchmark::State& state, Process&& process)
    {
        const double rate = (double) state.range (0);
        const auto& input = noise (rate);
        juce::AudioBuffer<float> block (2, blockSize);

        for (auto _ : state)
        {
            for (int b = 0; b < numBlocks (rate); ++b)
            {
                block.copyFrom (0, 0, input, 0, b * blockSize, blockSize);
                block.copyFrom (1, 0, input, 1, b * blockSize, blockSize);
                process (block);
            }
            benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
        }
    }

    void JuceOversamplerRoundTrip (benchmark::State& state)
    {
        juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
        oversampler.initProcessing (blockSize);
        oversampler.reset();

        overNoise (state, [&] (juce::AudioBuffer<float>& block)
        {
            juce::dsp::AudioBlock<float> audio (block);
            auto up = oversampler.processSamplesUp (audio);
            benchmark::DoNotOptimize (up.getChannelPointer (0));
            oversampler.processSamplesDown (audio);
        });
    }

    void OwnOversamplerRoundTrip (benchmark::State& state)
    {
        vorn::HalfBandOversampler oversampler;
        oversampler.prepare (blockSize);

        overNoise (state, [&] (juce::AudioBuffer<float>& block)
        {
            oversampler.processUp (block.getArrayOfReadPointers(), blockSize);
            benchmark::DoNotOptimize (oversampler.getOversampled (0));
            oversampler.processDown (block.getArrayOfWritePointers(), blockSize);
        });
    }

    void PhaseNetworkCircuit (benchmark::State& state)
    {
        const double rate = (double) state.range (0);
        const vorn::PhaseNetwork::Controls controls { 3.5825028f, 8.0f, 3.0f, 7.5f, 1.0f };
        vorn::PhaseNetwork network;
        network.prepare (rate, blockSize, controls);
        vorn::LinearSmoothedValue<double> mono;
        mono.reset (rate, 0.015);
        mono.setCurrentAndTargetValue (1.0);

        juce::ScopedNoDenormals noDenormals;
        overNoise (state, [&] (juce::AudioBuffer<float>& block) { network.process (block, controls, mono); });
    }

    void processBlocks (benchmark::State& state, bool legacyCircuit)
    {
        vorn::Processor processor;
        processor.useLegacyCircuit = legacyCircuit;
        processor.prepareToPlay ((double) state.range (0), blockSize);
        juce::MidiBuffer midi;

        overNoise (state, [&] (juce::AudioBuffer<float>& block) { processor.processBlock (block, midi); });
    }

    void PhaseNetworkProcessBlock (benchmark::State& state) { processBlocks (state, false); }
    void LegacyNetworkProcessBlock (benchmark::State& state) { processBlocks (state, true); }

    /** Prints the usual table, then every benchmark as a ratio to JUCE's bare round trip. */
    class RatioReporter : public benchmark::ConsoleReporter
    {
    public:
        void ReportRuns (const std::vector<Run>& runs) override
        {
            ConsoleReporter::ReportRuns (runs);
            for (const auto& run : runs)
            {
                if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                    continue;

                const auto name = run.run_name.function_name;
                const int rate = std::stoi (run.run_name.args);
                milliseconds[rate][name] = run.GetAdjustedRealTime();
                if (std::find (order.begin(), order.end(), name) == order.end())
                    order.push_back (name);
            }
        }

        void Finalize() override
        {
            ConsoleReporter::Finalize();
            std::printf ("\n10 s of stereo noise in %d-sample blocks, median of the repetitions, as a ratio to JUCE's bare\n"
                         "4x oversampler round trip at the same rate:\n\n", blockSize);
            std::printf ("  %-28s", "");
            for (const auto& [rate, times] : milliseconds)
                std::printf ("  %6d Hz: ms   ratio", rate);
            std::printf ("\n");

            for (const auto& name : order)
            {
                std::printf ("  %-28s", name.c_str());
                for (auto& [rate, times] : milliseconds)
                {
                    const double reference = times["JuceOversamplerRoundTrip"];
                    std::printf ("  %13.2f  %6.3f", times[name], reference > 0.0 ? times[name] / reference : 0.0);
                }
                std::printf ("\n");
            }
        }

    private:
        std::map<int, std::map<std::string, double>> milliseconds;
        std::vector<std::string> order;
    };
} // namespace

#define VORN_BENCHMARK(name) \
    BENCHMARK (name)->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true)

VORN_BENCHMARK (JuceOversamplerRoundTrip);
VORN_BENCHMARK (OwnOversamplerRoundTrip);
VORN_BENCHMARK (PhaseNetworkCircuit);
VORN_BENCHMARK (PhaseNetworkProcessBlock);
VORN_BENCHMARK (LegacyNetworkProcessBlock);

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}

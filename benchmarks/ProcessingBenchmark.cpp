// What the plug-in costs, measured against JUCE's bare 4x oversampler round trip in the same run.
//
// Each benchmark processes 10 s of stereo audio in 512-sample blocks, at 48 kHz and at 96 kHz:
//   JuceOversamplerRoundTrip       juce::dsp::Oversampling with the plug-in's settings, up and down
//   OwnOversamplerRoundTrip/<set>  the plug-in's own oversampler with the same filters, with each
//                                  kernel this processor runs (SSE2 or NEON, AVX2, AVX-512)
//   PhaseNetworkCircuit            the 245F circuit on its own
//   PhaseNetworkProcessBlock       the whole processBlock running the 245F network
//   PhaseNetworkProcessBlock/<set> the same with the oversampler and the network held to each
//                                  narrower kernel this processor runs: AVX2, as on processors
//                                  without AVX-512, and SSE2, as on the oldest x86 processors the
//                                  module runs on
//   LegacyNetworkProcessBlock      the whole processBlock running the legacy network
//   PhaseNetworkIdle, LegacyNetworkIdle
//                                  the same instances at rest, given silence
//   PhaseNetworkFirstBlockAfterSilence
//                                  a block of noise reaching the 245F instance at rest (timed alone,
//                                  so it is given per 10 s of such blocks like the others)
// The tables at the end give each as a ratio to JUCE's round trip at the same rate, what one
// instance of each circuit costs as a share of one processor core, and each idle instance as a
// ratio to the same instance processing noise. The repetitions run in a random order.

#include "dsp/HalfBandOversampler.h"
#include "shell/Processor.h"

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>

namespace
{
constexpr int blockSize = 512;
constexpr double seconds = 10.0;

/** The benchmarks' names in the order they were registered: the order of the tables, whatever
    order the repetitions ran in. */
std::vector<std::string> registrationOrder;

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

/** Runs `process` on every block of the rate's noise (or of silence), copied into `block`
    first, as a host hands its blocks over. */
template <typename Process>
void overInput (benchmark::State& state, bool silent, Process&& process)
{
    const double rate = (double) state.range (0);
    const auto& input = noise (rate);
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        for (int b = 0; b < numBlocks (rate); ++b)
        {
            if (silent)
            {
                block.clear();
            }
            else
            {
                block.copyFrom (0, 0, input, 0, b * blockSize, blockSize);
                block.copyFrom (1, 0, input, 1, b * blockSize, blockSize);
            }
            process (block);
        }
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);
    }
}

template <typename Process>
void overNoise (benchmark::State& state, Process&& process)
{
    overInput (state, false, process);
}

void JuceOversamplerRoundTrip (benchmark::State& state)
{
    juce::dsp::Oversampling<float> oversampler (2, 2, juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple, true, false);
    oversampler.initProcessing (blockSize);
    oversampler.reset();

    overNoise (state,
               [&] (juce::AudioBuffer<float>& block)
               {
                   juce::dsp::AudioBlock<float> audio (block);
                   auto up = oversampler.processSamplesUp (audio);
                   benchmark::DoNotOptimize (up.getChannelPointer (0));
                   oversampler.processSamplesDown (audio);
               });
}

void OwnOversamplerRoundTrip (benchmark::State& state, vorn::HalfBandOversampler::Kernel kernel)
{
    vorn::HalfBandOversampler oversampler;
    oversampler.useKernel (kernel);
    oversampler.prepare (blockSize);

    overNoise (state,
               [&] (juce::AudioBuffer<float>& block)
               {
                   oversampler.processUp (block.getArrayOfReadPointers(), blockSize);
                   benchmark::DoNotOptimize (oversampler.getOversampled (0));
                   oversampler.processDown (block.getArrayOfWritePointers(), blockSize);
               });
}

void PhaseNetworkCircuit (benchmark::State& state)
{
    const double rate = (double) state.range (0);
    const vorn::PhaseNetwork::Controls controls { vorn::unityGainKnobPosition, 8.0f, 3.0f, 7.5f, 1.0f };
    vorn::PhaseNetwork network;
    network.prepare ({ rate, blockSize }, controls);
    const auto mono = vorn::SampleGains::constant (1.0);

    juce::ScopedNoDenormals noDenormals;
    overNoise (state, [&] (juce::AudioBuffer<float>& block) { network.process (block, controls, mono); });
}

std::unique_ptr<vorn::Processor> makeProcessor (double rate, bool legacyCircuit)
{
    auto processor = std::make_unique<vorn::Processor>();
    processor->useLegacyCircuit = legacyCircuit;
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

void processBlocks (benchmark::State& state, bool legacyCircuit, bool silent)
{
    auto processor = makeProcessor ((double) state.range (0), legacyCircuit);
    juce::MidiBuffer midi;

    overInput (state, silent, [&] (juce::AudioBuffer<float>& block) { processor->processBlock (block, midi); });

    if (silent && ! processor->isRunningCircuitAtRest())
        state.SkipWithError ("the instance never came to rest");
}

void PhaseNetworkProcessBlock (benchmark::State& state) { processBlocks (state, false, false); }
void LegacyNetworkProcessBlock (benchmark::State& state) { processBlocks (state, true, false); }
void PhaseNetworkIdle (benchmark::State& state) { processBlocks (state, false, true); }
void LegacyNetworkIdle (benchmark::State& state) { processBlocks (state, true, true); }

void PhaseNetworkProcessBlockWith (benchmark::State& state, vorn::HalfBandOversampler::Kernel kernel)
{
    const auto widest = vorn::HalfBandOversampler::getDefaultKernel();
    vorn::HalfBandOversampler::setDefaultKernel (kernel);
    processBlocks (state, false, false);
    vorn::HalfBandOversampler::setDefaultKernel (widest);
}

/** The narrower kernels this processor runs, beside the widest, which instances take. */
std::vector<vorn::HalfBandOversampler::Kernel> narrowerKernels()
{
    auto kernels = vorn::HalfBandOversampler::availableKernels();
    kernels.erase (std::remove (kernels.begin(), kernels.end(), vorn::HalfBandOversampler::getDefaultKernel()), kernels.end());
    return kernels;
}

void PhaseNetworkFirstBlockAfterSilence (benchmark::State& state)
{
    // Each iteration: silence until the instance is at rest (not timed), then one block of
    // noise (timed). Reported per 10 s worth of such blocks, like the other benchmarks.
    const double rate = (double) state.range (0);
    auto processor = makeProcessor (rate, false);
    const auto& input = noise (rate);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int b = 0;

    for (auto _ : state)
    {
        while (! processor->isRunningCircuitAtRest())
        {
            block.clear();
            processor->processBlock (block, midi);
        }

        b = (b + 1) % numBlocks (rate);
        block.copyFrom (0, 0, input, 0, b * blockSize, blockSize);
        block.copyFrom (1, 0, input, 1, b * blockSize, blockSize);

        const auto start = std::chrono::steady_clock::now();
        processor->processBlock (block, midi);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);

        state.SetIterationTime (std::chrono::duration<double> (stop - start).count() * numBlocks (rate));
    }
}

std::string processorModel()
{
    std::ifstream cpuinfo ("/proc/cpuinfo");
    for (std::string line; std::getline (cpuinfo, line);)
        if (line.rfind ("model name", 0) == 0)
            return line.substr (line.find (':') + 2);
    return juce::SystemStats::getCpuModel().toStdString();
}

/** Prints the usual table, then every benchmark as a ratio to JUCE's bare round trip, and the
    idle instances as ratios to the busy ones. */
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

            // "Name/variant/48000" or "Name/48000"
            auto name = run.run_name.function_name;
            const auto args = run.run_name.args;
            const auto slash = args.find ('/');
            const int rate = std::stoi (slash == std::string::npos ? args : args.substr (slash + 1));
            if (slash != std::string::npos)
                name += "/" + args.substr (0, slash);

            milliseconds[rate][name] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nProcessor: %s\n", processorModel().c_str());
        std::printf ("\n10 s of stereo audio in %d-sample blocks, median of the repetitions, as a ratio to JUCE's bare\n"
                     "4x oversampler round trip at the same rate:\n\n",
                     blockSize);
        printHeader();

        for (const auto& name : registrationOrder)
            printRow (name, "JuceOversamplerRoundTrip", name);

        std::printf ("\nWhat one instance costs: the share of one processor core it takes to keep up with the host\n"
                     "(%d-sample blocks), beside its ratio to JUCE's bare round trip:\n\n",
                     blockSize);
        std::printf ("  %-36s", "");
        for (const auto& entry : milliseconds)
            std::printf ("  %6d Hz: %% of a core   ratio", entry.first);
        std::printf ("\n");
        printShareOfACore ("PhaseNetworkProcessBlock", "245F, busy");
        printShareOfACore ("PhaseNetworkIdle", "245F, at rest given silence");
        printShareOfACore ("PhaseNetworkFirstBlockAfterSilence", "245F, first block after silence");
        printShareOfACore ("LegacyNetworkProcessBlock", "legacy, busy");
        printShareOfACore ("LegacyNetworkIdle", "legacy, at rest given silence");

        std::printf ("\nAn instance at rest given silence, as a ratio to the same instance processing noise:\n\n");
        printHeader();
        printRow ("PhaseNetworkIdle", "PhaseNetworkProcessBlock", "245F idle / busy");
        printRow ("LegacyNetworkIdle", "LegacyNetworkProcessBlock", "legacy idle / busy");
        printRow ("PhaseNetworkFirstBlockAfterSilence", "PhaseNetworkProcessBlock", "245F first block / busy");
        for (auto kernel : narrowerKernels())
        {
            const std::string kernelName = vorn::HalfBandOversampler::getKernelName (kernel);
            printRow ("PhaseNetworkProcessBlock/" + kernelName, "PhaseNetworkProcessBlock", "245F " + kernelName + " / widest");
        }
    }

private:
    void printHeader() const
    {
        std::printf ("  %-36s", "");
        for (const auto& entry : milliseconds)
            std::printf ("  %6d Hz: ms   ratio", entry.first);
        std::printf ("\n");
    }

    void printRow (const std::string& name, const std::string& reference, const std::string& label)
    {
        if (! wasRun (name))
            return;

        std::printf ("  %-36s", label.c_str());
        for (auto& [rate, times] : milliseconds)
        {
            const double referenceTime = times[reference];
            std::printf ("  %13.2f  %6.3f", times[name], referenceTime > 0.0 ? times[name] / referenceTime : 0.0);
        }
        std::printf ("\n");
    }

    /** Each benchmark processes `seconds` of audio: the time it takes, as a share of that
        time, is the share of one core the instance needs. */
    void printShareOfACore (const std::string& name, const std::string& label)
    {
        if (! wasRun (name))
            return;

        std::printf ("  %-36s", label.c_str());
        for (auto& [rate, times] : milliseconds)
        {
            const double referenceTime = times["JuceOversamplerRoundTrip"];
            const double percent = times[name] / (seconds * 1000.0) * 100.0;
            std::printf ("  %20.4f %%  %6.3f", percent, referenceTime > 0.0 ? times[name] / referenceTime : 0.0);
        }
        std::printf ("\n");
    }

    bool wasRun (const std::string& name) const
    {
        return std::any_of (milliseconds.begin(), milliseconds.end(), [&name] (const auto& entry) { return entry.second.count (name) > 0; });
    }

    std::map<int, std::map<std::string, double>> milliseconds;
};

template <typename Function>
benchmark::internal::Benchmark* add (const std::string& name, Function&& function)
{
    registrationOrder.push_back (name);
    auto* benchmark = benchmark::RegisterBenchmark (name.c_str(), std::forward<Function> (function));
    benchmark->Arg (48000)->Arg (96000)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
    return benchmark;
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;

    // The repetitions of all the benchmarks are run in a random order, so that a machine that
    // slows down or speeds up for a while moves every benchmark alike and leaves the ratios as
    // they are. A flag given on the command line decides otherwise.
    std::vector<char*> arguments (argv, argv + argc);
    std::string interleaving = "--benchmark_enable_random_interleaving=true";
    if (std::none_of (argv + 1, argv + argc, [] (const char* a) { return std::string (a).rfind ("--benchmark_enable_random_interleaving", 0) == 0; }))
        arguments.insert (arguments.begin() + 1, interleaving.data());
    int numArguments = (int) arguments.size();
    benchmark::Initialize (&numArguments, arguments.data());

    add ("JuceOversamplerRoundTrip", JuceOversamplerRoundTrip);

    for (auto kernel : vorn::HalfBandOversampler::availableKernels())
    {
        const std::string name = std::string ("OwnOversamplerRoundTrip/") + vorn::HalfBandOversampler::getKernelName (kernel);
        add (name, [kernel] (benchmark::State& state) { OwnOversamplerRoundTrip (state, kernel); });
    }

    add ("PhaseNetworkCircuit", PhaseNetworkCircuit);
    add ("PhaseNetworkProcessBlock", PhaseNetworkProcessBlock);

    for (auto kernel : narrowerKernels())
        add (std::string ("PhaseNetworkProcessBlock/") + vorn::HalfBandOversampler::getKernelName (kernel),
             [kernel] (benchmark::State& state) { PhaseNetworkProcessBlockWith (state, kernel); });

    add ("LegacyNetworkProcessBlock", LegacyNetworkProcessBlock);
    add ("PhaseNetworkIdle", PhaseNetworkIdle);
    add ("LegacyNetworkIdle", LegacyNetworkIdle);

    add ("PhaseNetworkFirstBlockAfterSilence", PhaseNetworkFirstBlockAfterSilence)->UseManualTime()->Iterations (300);

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}

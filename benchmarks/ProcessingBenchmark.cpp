// What the plug-in costs at every block size a host runs it at, measured against JUCE's bare 4x
// oversampler round trip at the same block size and rate, in the same run.
//
// Each benchmark processes 10 s of stereo audio in blocks of its size at its rate (its two
// arguments): every block size from 1 to 4096 samples at 48 kHz, and 64 and 512 at 44.1, 96 and
// 192 kHz, where a host setting is measured; fewer settings where a benchmark only compares.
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
//   ModuleProcessBlock             the built VST3 module running the 245F network, loaded and driven
//                                  by the project's module host as a host drives it (its process
//                                  calls, through JUCE's VST3 wrapper)
//
// The tables at the end give each as a ratio to JUCE's round trip at the same block size and rate,
// the fixed cost of a block (the time against the number of blocks for the same audio), what one
// instance costs as a share of one processor core, the idle instances as ratios to the busy ones
// and the narrower kernels as ratios to the widest. The repetitions run in a random order.

#include "dsp/HalfBandOversampler.h"
#include "shell/Processor.h"

#ifdef VORN_BENCHMARK_MODULE
#include "ModuleHost.h"
#endif

#include <juce_dsp/juce_dsp.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <random>
#include <set>

namespace
{
constexpr double seconds = 10.0;

/** A host's setting: its block size and rate. */
struct Setting
{
    int block;
    int rate;
};

/** Every block size at the usual rate, and the low-latency and the usual block size at the other
    rates: what the plug-in costs a host at any setting. */
const std::vector<Setting> everyHostSetting = [] {
    std::vector<Setting> settings;
    for (int block : { 1, 16, 32, 64, 128, 512, 4096 })
        settings.push_back ({ block, 48000 });
    for (int rate : { 44100, 96000, 192000 })
        for (int block : { 64, 512 })
            settings.push_back ({ block, rate });
    return settings;
}();

/** A low-latency block and the usual one, at 48 kHz. */
const std::vector<Setting> lowLatencyAndUsual { { 32, 48000 }, { 512, 48000 } };
const std::vector<Setting> shortBlocksAndUsual { { 16, 48000 }, { 32, 48000 }, { 512, 48000 } };

/** The benchmarks' names in the order they were registered: the order of the tables, whatever
    order the repetitions ran in. */
std::vector<std::string> registrationOrder;

int blockOf (const benchmark::State& state) { return (int) state.range (0); }
double rateOf (const benchmark::State& state) { return (double) state.range (1); }
int numSamples (double rate) { return (int) (seconds * rate); }

const juce::AudioBuffer<float>& noise (double rate)
{
    static std::map<int, juce::AudioBuffer<float>> buffers;
    auto& buffer = buffers[(int) rate];
    if (buffer.getNumSamples() == 0)
    {
        buffer.setSize (2, numSamples (rate));
        std::mt19937 generator (1);
        std::uniform_real_distribution<float> distribution (-0.5f, 0.5f);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                buffer.setSample (c, i, distribution (generator));
    }
    return buffer;
}

/** Runs `process` on every block of the rate's noise (or of silence), copied into `block`
    first, as a host hands its blocks over. The last block of the 10 s is as short as it is. */
template <typename Process>
void overInput (benchmark::State& state, bool silent, Process&& process)
{
    const int blockSize = blockOf (state);
    const double rate = rateOf (state);
    const auto& input = noise (rate);
    const int total = numSamples (rate);
    juce::AudioBuffer<float> block (2, blockSize);

    for (auto _ : state)
    {
        for (int start = 0; start < total; start += blockSize)
        {
            const int count = std::min (blockSize, total - start);
            block.setSize (2, count, false, false, true);
            if (silent)
            {
                block.clear();
            }
            else
            {
                block.copyFrom (0, 0, input, 0, start, count);
                block.copyFrom (1, 0, input, 1, start, count);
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
    oversampler.initProcessing ((size_t) blockOf (state));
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

void OwnOversamplerRoundTrip (benchmark::State& state, vorn::InstructionSet kernel)
{
    vorn::HalfBandOversampler oversampler;
    oversampler.useKernel (kernel);
    oversampler.prepare (blockOf (state));

    overNoise (state,
               [&] (juce::AudioBuffer<float>& block)
               {
                   oversampler.processUp (block.getArrayOfReadPointers(), block.getNumSamples());
                   benchmark::DoNotOptimize (oversampler.getOversampled (0));
                   oversampler.processDown (block.getArrayOfWritePointers(), block.getNumSamples());
               });
}

void PhaseNetworkCircuit (benchmark::State& state)
{
    const vorn::PhaseNetwork::Controls controls { vorn::unityGainKnobPosition, 8.0f, 3.0f, 7.5f, 1.0f };
    vorn::PhaseNetwork network;
    network.prepare ({ rateOf (state), blockOf (state) }, controls);
    const auto mono = vorn::SampleGains::constant (1.0);

    juce::ScopedNoDenormals noDenormals;
    overNoise (state, [&] (juce::AudioBuffer<float>& block) { network.process (block, controls, mono); });
}

std::unique_ptr<vorn::Processor> makeProcessor (double rate, int blockSize, vorn::Circuit circuit)
{
    auto processor = std::make_unique<vorn::Processor>();
    processor->useLegacyCircuit = circuit == vorn::Circuit::legacyNetwork;
    processor->prepareToPlay (rate, blockSize);
    return processor;
}

void processBlocks (benchmark::State& state, vorn::Circuit circuit, bool silent)
{
    auto processor = makeProcessor (rateOf (state), blockOf (state), circuit);
    juce::MidiBuffer midi;

    overInput (state, silent, [&] (juce::AudioBuffer<float>& block) { processor->processBlock (block, midi); });

    if (silent && ! processor->isRunningCircuitAtRest())
        state.SkipWithError ("the instance never came to rest");
}

void PhaseNetworkProcessBlock (benchmark::State& state) { processBlocks (state, vorn::Circuit::phaseNetwork245F, false); }
void LegacyNetworkProcessBlock (benchmark::State& state) { processBlocks (state, vorn::Circuit::legacyNetwork, false); }
void PhaseNetworkIdle (benchmark::State& state) { processBlocks (state, vorn::Circuit::phaseNetwork245F, true); }
void LegacyNetworkIdle (benchmark::State& state) { processBlocks (state, vorn::Circuit::legacyNetwork, true); }

void PhaseNetworkProcessBlockWith (benchmark::State& state, vorn::InstructionSet kernel)
{
    const auto widest = vorn::HalfBandOversampler::getDefaultKernel();
    vorn::HalfBandOversampler::setDefaultKernel (kernel);
    processBlocks (state, vorn::Circuit::phaseNetwork245F, false);
    vorn::HalfBandOversampler::setDefaultKernel (widest);
}

/** The narrower kernels this processor runs, beside the widest, which instances take. */
std::vector<vorn::InstructionSet> narrowerKernels()
{
    auto kernels = vorn::availableInstructionSets();
    kernels.erase (std::remove (kernels.begin(), kernels.end(), vorn::HalfBandOversampler::getDefaultKernel()), kernels.end());
    return kernels;
}

void PhaseNetworkFirstBlockAfterSilence (benchmark::State& state)
{
    // Each iteration: silence until the instance is at rest (not timed), then one block of
    // noise (timed). Reported per 10 s worth of such blocks, like the other benchmarks.
    const int blockSize = blockOf (state);
    const double rate = rateOf (state);
    const int numBlocks = numSamples (rate) / blockSize;
    auto processor = makeProcessor (rate, blockSize, vorn::Circuit::phaseNetwork245F);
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

        b = (b + 1) % numBlocks;
        block.copyFrom (0, 0, input, 0, b * blockSize, blockSize);
        block.copyFrom (1, 0, input, 1, b * blockSize, blockSize);

        const auto start = std::chrono::steady_clock::now();
        processor->processBlock (block, midi);
        const auto stop = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize (block.getReadPointer (0)[0]);

        state.SetIterationTime (std::chrono::duration<double> (stop - start).count() * numBlocks);
    }
}

#ifdef VORN_BENCHMARK_MODULE
/** The built module, loaded once as a host loads it. */
vorn::modulehost::Module& builtModule()
{
    static vorn::modulehost::Module module (VORN_BENCHMARK_MODULE);
    return module;
}

void ModuleProcessBlock (benchmark::State& state)
{
    if (! builtModule().isLoaded())
    {
        state.SkipWithError (("the module does not load: " + builtModule().error()).c_str());
        return;
    }

    const int blockSize = blockOf (state);
    vorn::modulehost::Instance instance (builtModule());
    if (! instance.isValid() || ! instance.arrange (2) || ! instance.start (rateOf (state), blockSize, Steinberg::Vst::kRealtime))
    {
        state.SkipWithError ("the module does not start");
        return;
    }

    juce::AudioBuffer<float> output (2, blockSize);
    overNoise (state,
               [&] (juce::AudioBuffer<float>& block)
               {
                   float* inputs[] = { block.getWritePointer (0), block.getWritePointer (1) };
                   float* outputs[] = { output.getWritePointer (0), output.getWritePointer (1) };
                   instance.process (inputs, 2, outputs, block.getNumSamples(), nullptr, Steinberg::Vst::kRealtime);
                   benchmark::DoNotOptimize (output.getReadPointer (0)[0]);
               });
    instance.stop();
}
#endif

std::string processorModel()
{
    std::ifstream cpuinfo ("/proc/cpuinfo");
    for (std::string line; std::getline (cpuinfo, line);)
        if (line.rfind ("model name", 0) == 0)
            return line.substr (line.find (':') + 2);
    return juce::SystemStats::getCpuModel().toStdString();
}

/** Prints the usual table, then the tables of ratios, fixed costs and shares of a core. */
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

            // The arguments: "BLOCK/RATE".
            const auto& args = run.run_name.args;
            const auto slash = args.find ('/');
            if (slash == std::string::npos)
                continue;
            const Setting setting { std::stoi (args.substr (0, slash)), std::stoi (args.substr (slash + 1)) };
            milliseconds[run.run_name.function_name][key (setting)] = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nProcessor: %s\n", processorModel().c_str());

        std::printf ("\n10 s of stereo audio at 48 kHz in blocks of each size, median of the repetitions, as a ratio to\n"
                     "JUCE's bare 4x oversampler round trip at the same block size:\n\n");
        std::vector<Setting> at48k, otherRates;
        for (const auto& setting : everyHostSetting)
            (setting.rate == 48000 ? at48k : otherRates).push_back (setting);
        printRatios (at48k, [] (const Setting& s) { return std::to_string (s.block); });

        std::printf ("\nThe same at the other rates (block size at rate):\n\n");
        printRatios (otherRates, [] (const Setting& s) { return std::to_string (s.block) + " @ " + std::to_string (s.rate / 1000) + "k"; });

        std::printf ("\nThe fixed cost of a block and the cost of a sample at 48 kHz: the time of the same 10 s of\n"
                     "audio against its number of blocks, fitted over the block sizes from 16 to 4096:\n\n");
        std::printf ("  %-40s %14s %14s %18s\n", "", "ns per block", "ns per sample", "fixed share at 32");
        for (const auto& name : registrationOrder)
            printFixedCost (name);

        std::printf ("\nWhat one instance costs at 48 kHz: the share of one processor core it takes to keep up with the\n"
                     "host:\n\n");
        std::printf ("  %-40s", "");
        for (int block : { 32, 512 })
            std::printf ("  %5d samples: %% of a core", block);
        std::printf ("\n");
        printShareOfACore ("PhaseNetworkProcessBlock", "245F, busy");
        printShareOfACore ("PhaseNetworkIdle", "245F, at rest given silence");
        printShareOfACore ("LegacyNetworkProcessBlock", "legacy, busy");
        printShareOfACore ("LegacyNetworkIdle", "legacy, at rest given silence");
        printShareOfACore ("ModuleProcessBlock", "245F through the VST3 module");

        std::printf ("\nOne against another at 48 kHz:\n\n");
        printComparisons (lowLatencyAndUsual);
    }

private:
    static std::string key (const Setting& s) { return std::to_string (s.block) + "/" + std::to_string (s.rate); }

    double timeOf (const std::string& name, const Setting& setting) const
    {
        const auto found = milliseconds.find (name);
        if (found == milliseconds.end())
            return 0.0;
        const auto time = found->second.find (key (setting));
        return time == found->second.end() ? 0.0 : time->second;
    }

    template <typename Label>
    void printRatios (const std::vector<Setting>& settings, Label&& label) const
    {
        std::printf ("  %-40s", "");
        for (const auto& setting : settings)
            std::printf (" %10s", label (setting).c_str());
        std::printf ("\n");

        for (const auto& name : registrationOrder)
        {
            if (! std::any_of (settings.begin(), settings.end(), [&] (const Setting& s) { return timeOf (name, s) > 0.0; }))
                continue;
            std::printf ("  %-40s", name.c_str());
            for (const auto& setting : settings)
            {
                const double time = timeOf (name, setting), reference = timeOf ("JuceOversamplerRoundTrip", setting);
                if (time > 0.0 && reference > 0.0)
                    std::printf (" %10.3f", time / reference);
                else
                    std::printf (" %10s", "");
            }
            std::printf ("\n");
        }
    }

    /** A least-squares line through (blocks, time) over the block sizes from 16 on: its slope is
        the time of a block that does not shrink with the block, its intercept the time of the
        samples. */
    void printFixedCost (const std::string& name) const
    {
        std::vector<std::pair<double, double>> points; // (blocks, nanoseconds)
        for (const auto& setting : everyHostSetting)
            if (setting.rate == 48000 && setting.block >= 16 && timeOf (name, setting) > 0.0)
                points.emplace_back (std::ceil ((double) numSamples (48000) / setting.block), timeOf (name, setting) * 1.0e6);
        if (points.size() < 3)
            return;

        double meanX = 0.0, meanY = 0.0;
        for (auto [x, y] : points)
        {
            meanX += x / (double) points.size();
            meanY += y / (double) points.size();
        }
        double sxy = 0.0, sxx = 0.0;
        for (auto [x, y] : points)
        {
            sxy += (x - meanX) * (y - meanY);
            sxx += (x - meanX) * (x - meanX);
        }
        const double perBlock = sxy / sxx;
        const double perSample = (meanY - perBlock * meanX) / numSamples (48000);
        const double fixedShareAt32 = perBlock / (perBlock + 32.0 * perSample);
        std::printf ("  %-40s %14.1f %14.2f %17.0f%%\n", name.c_str(), perBlock, perSample, 100.0 * fixedShareAt32);
    }

    /** Each benchmark processes `seconds` of audio: the time it takes, as a share of that
        time, is the share of one core the instance needs. */
    void printShareOfACore (const std::string& name, const std::string& label) const
    {
        if (timeOf (name, { 512, 48000 }) <= 0.0 && timeOf (name, { 32, 48000 }) <= 0.0)
            return;

        std::printf ("  %-40s", label.c_str());
        for (int block : { 32, 512 })
        {
            const double time = timeOf (name, { block, 48000 });
            if (time > 0.0)
                std::printf ("  %24.4f %%", time / (seconds * 1000.0) * 100.0);
            else
                std::printf ("  %26s", "");
        }
        std::printf ("\n");
    }

    void printComparisons (const std::vector<Setting>& settings) const
    {
        std::printf ("  %-40s", "");
        for (const auto& setting : settings)
            std::printf (" %10d", setting.block);
        std::printf ("\n");

        auto row = [&] (const std::string& name, const std::string& reference, const std::string& label)
        {
            if (! std::any_of (settings.begin(), settings.end(), [&] (const Setting& s) { return timeOf (name, s) > 0.0; }))
                return;
            std::printf ("  %-40s", label.c_str());
            for (const auto& setting : settings)
            {
                const double time = timeOf (name, setting), referenceTime = timeOf (reference, setting);
                if (time > 0.0 && referenceTime > 0.0)
                    std::printf (" %10.4f", time / referenceTime);
                else
                    std::printf (" %10s", "");
            }
            std::printf ("\n");
        };

        row ("PhaseNetworkIdle", "PhaseNetworkProcessBlock", "245F idle / busy");
        row ("LegacyNetworkIdle", "LegacyNetworkProcessBlock", "legacy idle / busy");
        row ("PhaseNetworkFirstBlockAfterSilence", "PhaseNetworkProcessBlock", "245F first block after silence / busy");
        row ("ModuleProcessBlock", "PhaseNetworkProcessBlock", "245F through the VST3 module / in-process");
        for (auto kernel : narrowerKernels())
        {
            const std::string kernelName = vorn::instructionSetName (kernel);
            row ("PhaseNetworkProcessBlock/" + kernelName, "PhaseNetworkProcessBlock", "245F " + kernelName + " / widest");
        }
    }

    std::map<std::string, std::map<std::string, double>> milliseconds; // by name, then by setting
};

template <typename Function>
void add (const std::string& name, Function&& function, const std::vector<Setting>& settings, bool manualTime = false)
{
    registrationOrder.push_back (name);
    auto* benchmark = benchmark::RegisterBenchmark (name.c_str(), std::forward<Function> (function));
    for (const auto& setting : settings)
        benchmark->Args ({ setting.block, setting.rate });
    benchmark->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
    if (manualTime)
        benchmark->UseManualTime()->Iterations (300);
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

    add ("JuceOversamplerRoundTrip", JuceOversamplerRoundTrip, everyHostSetting);

    for (auto kernel : vorn::availableInstructionSets())
    {
        const std::string name = std::string ("OwnOversamplerRoundTrip/") + vorn::instructionSetName (kernel);
        add (name, [kernel] (benchmark::State& state) { OwnOversamplerRoundTrip (state, kernel); }, shortBlocksAndUsual);
    }

    add ("PhaseNetworkCircuit", PhaseNetworkCircuit, shortBlocksAndUsual);
    add ("PhaseNetworkProcessBlock", PhaseNetworkProcessBlock, everyHostSetting);

    for (auto kernel : narrowerKernels())
        add (std::string ("PhaseNetworkProcessBlock/") + vorn::instructionSetName (kernel),
             [kernel] (benchmark::State& state) { PhaseNetworkProcessBlockWith (state, kernel); }, lowLatencyAndUsual);

    add ("LegacyNetworkProcessBlock", LegacyNetworkProcessBlock, everyHostSetting);
    add ("PhaseNetworkIdle", PhaseNetworkIdle, lowLatencyAndUsual);
    add ("LegacyNetworkIdle", LegacyNetworkIdle, lowLatencyAndUsual);
    add ("PhaseNetworkFirstBlockAfterSilence", PhaseNetworkFirstBlockAfterSilence, lowLatencyAndUsual, true);
#ifdef VORN_BENCHMARK_MODULE
    add ("ModuleProcessBlock", ModuleProcessBlock, shortBlocksAndUsual);
#endif

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}

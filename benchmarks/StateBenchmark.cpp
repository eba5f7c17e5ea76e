// How long the plug-in takes to load, or to refuse, each state a damaged or hostile project file
// may hold (tests/HostileStates.h): the time the host's thread that opens the project stands
// still in setStateInformation. For a state that loads, also the state the instance then saves,
// loaded into another instance (the project saved and opened again). Every one of them is under a
// megabyte of text or refused at the first look; the slowest should take milliseconds, not
// seconds.

#include "HostileStates.h"
#include "shell/Processor.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
struct Row
{
    std::string name;
    bool loads;
    double milliseconds = 0.0, savedMilliseconds = 0.0;
};

std::vector<Row> rows;

void loadState (benchmark::State& state, const std::string& block)
{
    // Each state meets JUCE's pool of names as a host's first project would: holding only what
    // the plug-in uses, not the tens of thousands of names of the states before it.
    juce::StringPool::getGlobalPool().garbageCollect();
    vorn::Processor processor;
    for (auto _ : state)
        processor.setStateInformation (block.data(), (int) block.size());
    benchmark::DoNotOptimize (processor.useLegacyCircuit.load());
}

class TableReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns (const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns (runs);
        for (const auto& run : runs)
        {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median")
                continue;
            const auto index = (size_t) std::stoul (run.run_name.args);
            if (index < rows.size())
                (run.run_name.function_name == "SavedStateLoad" ? rows[index].savedMilliseconds : rows[index].milliseconds) = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nEach state loaded (or refused) by setStateInformation, and the state it saves loaded into\n"
                     "another instance; median of the repetitions, in milliseconds:\n\n");
        std::printf ("  %-56s %-8s %10s %10s\n", "state", "", "load", "its save");
        const Row* slowest = nullptr;
        for (const auto& row : rows)
        {
            std::printf ("  %-56s %-8s %10.3f", row.name.c_str(), row.loads ? "loads" : "refused", row.milliseconds);
            if (row.loads)
                std::printf (" %10.3f", row.savedMilliseconds);
            std::printf ("\n");
            if (slowest == nullptr || std::max (row.milliseconds, row.savedMilliseconds) > std::max (slowest->milliseconds, slowest->savedMilliseconds))
                slowest = &row;
        }
        if (slowest != nullptr)
            std::printf ("\n  slowest: %s, %.3f ms\n", slowest->name.c_str(), std::max (slowest->milliseconds, slowest->savedMilliseconds));
    }
};
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    benchmark::Initialize (&argc, argv);

    for (const auto& hostileState : vorn::hostile::states())
    {
        const auto index = rows.size();
        rows.push_back ({ hostileState.name, hostileState.loads });
        const auto block = vorn::state::storedBlockOf (hostileState.text);
        benchmark::RegisterBenchmark ("StateLoad", [block] (benchmark::State& state) { loadState (state, block); })
            ->Arg ((int64_t) index)
            ->Unit (benchmark::kMillisecond)
            ->Repetitions (3)
            ->ReportAggregatesOnly (true);

        if (hostileState.loads)
        {
            vorn::Processor source;
            source.setStateInformation (block.data(), (int) block.size());
            juce::MemoryBlock saved;
            source.getStateInformation (saved);
            benchmark::RegisterBenchmark ("SavedStateLoad", [bytes = std::string (static_cast<const char*> (saved.getData()), saved.getSize())] (benchmark::State& state)
                                          { loadState (state, bytes); })
                ->Arg ((int64_t) index)
                ->Unit (benchmark::kMillisecond)
                ->Repetitions (3)
                ->ReportAggregatesOnly (true);
        }
    }

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}

// How long the plug-in takes to load, or to refuse, each state a damaged or hostile project file
// may hold (tests/HostileStates.h): the time the host's thread that opens the project stands
// still in setStateInformation. Every one of them is under a megabyte of text or refused at the
// first look; the slowest should take milliseconds, not seconds.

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
    double milliseconds = 0.0;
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
                rows[index].milliseconds = run.GetAdjustedRealTime();
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf ("\nEach state loaded (or refused) by setStateInformation, median of the repetitions:\n\n");
        std::printf ("  %-56s %-8s %10s\n", "state", "", "ms");
        for (const auto& row : rows)
            std::printf ("  %-56s %-8s %10.3f\n", row.name.c_str(), row.loads ? "loads" : "refused", row.milliseconds);
        const auto slowest = std::max_element (rows.begin(), rows.end(), [] (const Row& a, const Row& b) { return a.milliseconds < b.milliseconds; });
        if (slowest != rows.end())
            std::printf ("\n  slowest: %s, %.3f ms\n", slowest->name.c_str(), slowest->milliseconds);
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
        benchmark::RegisterBenchmark ("StateLoad", [block = vorn::state::storedBlockOf (hostileState.text)] (benchmark::State& state)
                                      { loadState (state, block); })
            ->Arg ((int64_t) index)
            ->Unit (benchmark::kMillisecond)
            ->Repetitions (3)
            ->ReportAggregatesOnly (true);
    }

    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}

#!/usr/bin/env bash
# Builds and runs the processing benchmark (CMake's workflow preset "bench", build-bench/): the
# plug-in's cost as ratios to JUCE's bare 4x oversampler round trip. Arguments go to the benchmark.
#   scripts/bench.sh states [ARGUMENTS]   instead: how long each hostile state takes to load or be
#                                         refused (vorn_state_benchmark)
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build bench
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

cmake --workflow --preset bench
if [ "${1:-}" = states ]; then
    shift
    exec build-bench/benchmarks/vorn_state_benchmark --benchmark_color=false "$@"
fi
build-bench/benchmarks/vorn_benchmark --benchmark_color=false "$@"

#!/usr/bin/env bash
# Builds and runs the processing benchmark: the 245F network against the bare 4x oversampler.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build bench

build_dir=${VORN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release -DVORN_BUILD_BENCHMARKS=ON
cmake --build "$build_dir" --target vorn_benchmark --parallel "$(nproc)"
"$build_dir/benchmarks/vorn_benchmark" --benchmark_color=false "$@"

#!/usr/bin/env bash
# Builds the plug-in (Release; the VST3 bundle and the LV2 bundle) and runs the product's main
# job: tevran-render loads the built VST3 bundle as a host does, lists what the host sees, renders
# the demo signal and draws the phase response. Extra arguments go to tevran-render (see tevran-render --help).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build test   # the build folder configures the tests too

build_dir=${VORN_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
cmake --build "$build_dir" --target VornTevranStereo_All tevran-render --parallel "$(nproc)"

bundle="$build_dir/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3"
lv2_bundle="$build_dir/VornTevranStereo_artefacts/Release/LV2/VORN Tevran Stereo.lv2"
echo
echo "VST3 bundle: $(cd "$bundle" && pwd)"
echo "LV2 bundle:  $(cd "$lv2_bundle" && pwd)  (to install: cp -r it into ~/.lv2/)"
echo

mkdir -p "$build_dir/demo"
"$build_dir/tevran-render" --output "$build_dir/demo/demo.wav" --plot "$build_dir/demo/phase-response.png" "$@"

#!/usr/bin/env bash
# Builds the plug-in (Release; the VST3 bundle, the LV2 bundle and the factory presets) and runs the
# product's main job: tevran-render loads the built VST3 bundle as a host does, lists what the host
# sees, renders the demo signal and draws the phase response. Extra arguments go to tevran-render
# (see tevran-render --help). The build is CMake's workflow preset "plugin".
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-dependencies.sh build test   # the build folder configures the tests too
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}

cmake --workflow --preset plugin

bundle="build/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3"
lv2_bundle="build/VornTevranStereo_artefacts/Release/LV2/VORN Tevran Stereo.lv2"
echo
echo "VST3 bundle: $(cd "$bundle" && pwd)"
echo "LV2 bundle:  $(cd "$lv2_bundle" && pwd)  (to install: cp -r it into ~/.lv2/)"
echo

mkdir -p build/demo
build/tevran-render --output build/demo/demo.wav --plot build/demo/phase-response.png "$@"

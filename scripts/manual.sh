#!/usr/bin/env bash
# Makes the user's manual (HTML and an A4 PDF) from docs/manual.md and from the built plug-in:
# its pictures, figures and presets are what the plug-in shows and says when it is built (see
# tools/manual/make_manual.py).
#
# Usage: scripts/manual.sh [--plugin VST3_BUNDLE --presets PRESET_FOLDER] [--output FOLDER]
#   Without --plugin: the plug-in and the factory presets of the ordinary build (build/, or
#   VORN_BUILD_DIR), built first. With --plugin (the release's module): that module and the
#   presets its build wrote. tevran-render always comes from the ordinary build.
#   --output: where the manual goes (default: BUILD/manual).
set -euo pipefail
cd "$(dirname "$0")/.."

plugin=""
presets=""
output=""
while [ $# -gt 0 ]; do
    case "$1" in
        --plugin|--presets|--output)
            [ $# -ge 2 ] && [ -n "$2" ] || { echo "manual.sh: $1 needs a path" >&2; exit 2; }
            case "$1" in --plugin) plugin=$2 ;; --presets) presets=$2 ;; --output) output=$2 ;; esac
            shift ;;
        -h|--help) sed -n '2,/^set -euo/p' "$0" | sed -e '$d' -e 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "manual.sh: unknown argument '$1' (see --help)" >&2; exit 2 ;;
    esac
    shift
done
if [ -n "$plugin" ] && [ -z "$presets" ]; then
    echo "manual.sh: --plugin goes with --presets (the presets written by that plug-in's build)" >&2
    exit 2
fi

scripts/install-dependencies.sh build test display manual

build_dir=${VORN_BUILD_DIR:-build}
targets=(tevran-render)
[ -n "$plugin" ] || targets+=(VornTevranStereo_VST3 VornTevranStereo_Presets)
if [ ! -f "$build_dir/CMakeCache.txt" ]; then
    cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build_dir" --target "${targets[@]}" --parallel "$(nproc)"

plugin=${plugin:-"$build_dir/VornTevranStereo_artefacts/Release/VST3/VORN Tevran Stereo.vst3"}
presets=${presets:-"$build_dir/presets"}
output=${output:-"$build_dir/manual"}
[ -f "$presets/written.stamp" ] || { echo "manual.sh: no factory presets in $presets (the build writes them where the VST3 SDK archive is)" >&2; exit 1; }

# The window's pictures need a display: a virtual one when there is none, room for scale 2.
run=()
[ -n "${DISPLAY:-}" ] || run=(xvfb-run -a -s "-screen 0 1920x1200x24")

"${run[@]}" python3 tools/manual/make_manual.py --render "$build_dir/tevran-render" --plugin "$plugin" \
    --presets "$presets" --source docs --output "$output"

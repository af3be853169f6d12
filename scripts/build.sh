#!/usr/bin/env bash
# Configures and builds everything, or the targets named, into build/ (or $TORVO_BUILD_DIR).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TORVO_BUILD_DIR:-$root/build}
args=(-G Ninja -DCMAKE_BUILD_TYPE=Release)
[ -n "${TORVO_JUCE_DIR:-}" ] && args+=("-DTORVO_JUCE_DIR=$TORVO_JUCE_DIR")
[ -n "${TORVO_SANITIZE:-}" ] && args+=("-DTORVO_SANITIZE=$TORVO_SANITIZE")
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Lets clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$root"
[ -f "$build/build.ninja" ] || cmake -S "$root" -B "$build" "${args[@]}"
cmake --build "$build" ${1:+--target "$@"}

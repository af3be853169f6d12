#!/usr/bin/env bash
# Configures and builds everything, or the targets named, into build/ (or $TORVO_BUILD_DIR).
# TORVO_BUILD_TYPE=Debug builds with the framework's assertions on.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TORVO_BUILD_DIR:-$root/build}
# A tree of one's own is built from setup.sh's patched copy of it.
juce=$root/.cache/JUCE-8.0.6
[ -z "${TORVO_JUCE_DIR:-}" ] || juce=$root/.cache/JUCE-given
args=(-G Ninja "-DCMAKE_BUILD_TYPE=${TORVO_BUILD_TYPE:-Release}"
      "-DTORVO_JUCE_DIR=$juce" "-DTORVO_SANITIZE=${TORVO_SANITIZE:-}")
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
# Lets clones in other folders share the compiler cache.
export CCACHE_BASEDIR="$root"
# A build folder configured with other options is configured again, not silently reused.
stamp="$build/torvo-options"
if [ ! -f "$build/build.ninja" ] || [ "$(cat "$stamp" 2>/dev/null)" != "${args[*]}" ]; then
  cmake -S "$root" -B "$build" "${args[@]}"
  printf '%s' "${args[*]}" >"$stamp"
fi
cmake --build "$build" ${1:+--target "$@"}

#!/usr/bin/env bash
# Builds and runs the tests under a sanitizer: `address` (AddressSanitizer with
# UndefinedBehaviorSanitizer, and its check of float-to-integer conversions, which gcc leaves out
# of `undefined`) or `thread` (ThreadSanitizer), each in its own build folder.
# The tests labelled host are left out: those that load the plug-in into another program (jalv,
# Ardour, the hosting tool), since a sanitizer runtime must be the first thing a program loads,
# and the one that builds through the top-level script. Only what the others run is built; the LV2
# lifecycle host is built with the same sanitizer, so it loads the bundle built beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-address}
case "$kind" in
  address) flags=address,undefined,float-cast-overflow ;;
  thread) flags=thread ;;
  *) echo "usage: scripts/sanitize.sh address|thread" >&2; exit 2 ;;
esac
bash "$root/scripts/setup.sh"
build="$root/build-$kind"
TORVO_BUILD_DIR="$build" TORVO_SANITIZE="$flags" bash "$root/scripts/build.sh" \
  torvo-tests torvo-engine-tests torvo-soak torvo-corpus fuzz-state fuzz-nav fuzz-midi torvo-render torvo-nav \
  Torvo_LV2 torvo-lv2-lifecycle torvo-lv2-input fuzz-lv2
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
cd "$build"
# Menus and windows need a display, as in scripts/test.sh.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a ctest --output-on-failure -j "$(nproc)" -LE host
fi
exec ctest --output-on-failure -j "$(nproc)" -LE host

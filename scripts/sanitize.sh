#!/usr/bin/env bash
# Builds and runs the tests under a sanitizer: `address` (AddressSanitizer with
# UndefinedBehaviorSanitizer) or `thread` (ThreadSanitizer), each in its own build folder.
# Tests that load the plug-in into another program (jalv, Ardour, the hosting tool) are left out:
# a sanitizer runtime must be the first thing a program loads. So are those of the bundles' files
# (their description, the package), which are not built here. The lifecycle host is built here
# with the same sanitizer, so it loads the bundle built beside it.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-address}
case "$kind" in
  address) flags=address,undefined ;;
  thread) flags=thread ;;
  *) echo "usage: scripts/sanitize.sh address|thread" >&2; exit 2 ;;
esac
bash "$root/scripts/setup.sh"
build="$root/build-$kind"
TORVO_BUILD_DIR="$build" TORVO_SANITIZE="$flags" bash "$root/scripts/build.sh" \
  torvo-tests torvo-engine-tests torvo-soak torvo-corpus fuzz-state fuzz-nav fuzz-midi torvo-render torvo-nav \
  Torvo_LV2 torvo-lv2-lifecycle
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
cd "$build"
skip='^(lv2_host_smoke|jack_transport_host|hosted_vst3_lv2|run_without_display|ardour_lv2_vst3|debian_package|lv2_ttl)$'
# Menus and windows need a display, as in scripts/test.sh.
if [ -z "${DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec xvfb-run -a ctest --output-on-failure -j "$(nproc)" -E "$skip"
fi
exec ctest --output-on-failure -j "$(nproc)" -E "$skip"

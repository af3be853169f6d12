#!/usr/bin/env bash
# Builds and runs the unit tests under a sanitizer: `address` (AddressSanitizer with
# UndefinedBehaviorSanitizer) or `thread` (ThreadSanitizer). Each has its own build folder.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
kind=${1:-address}
case "$kind" in
  address) flags=address,undefined ;;
  thread) flags=thread ;;
  *) echo "usage: scripts/sanitize.sh address|thread" >&2; exit 2 ;;
esac
bash "$root/scripts/setup.sh"
export TORVO_BUILD_DIR="$root/build-$kind" TORVO_SANITIZE=$flags
bash "$root/scripts/build.sh"
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$root/tests/tsan.supp"
cd "$TORVO_BUILD_DIR"
exec ctest --output-on-failure -j "$(nproc)" -R '^(Params|Panel|Voltage|BlockLoop|RealTime|Engine|Motor|Expansion|Mechanics|Performance|Preset|Bank|State|Randomiser|Nav|Ports|ApplyPreset|Look|Lang|Sprak|About)'

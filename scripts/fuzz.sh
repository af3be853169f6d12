#!/usr/bin/env bash
# Coverage-guided fuzzing with clang's libFuzzer (AddressSanitizer and UBSan on):
# `bash scripts/fuzz.sh [seconds per target] [targets...]` (state nav midi lv2; all by default).
# Each target first replays the inputs kept in tests/fuzz/corpus; what it finds goes to
# build-fuzz/corpus, and a crashing input to build-fuzz/corpus/TARGET-crash-*, to be kept in
# tests/fuzz/corpus/TARGET once its fault is fixed. The LV2 target loads the bundle built here,
# with the same sanitizers. Without clang it says so and exits 0.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(state nav midi lv2)
bash "$root/scripts/setup.sh"
if ! command -v clang++ >/dev/null || ! dpkg-query -W -f='${Status}' libclang-rt-14-dev 2>/dev/null | grep -q 'install ok installed'; then
  echo "fuzz: skipped, clang++ or libclang-rt-14-dev (libFuzzer) is not installed"
  exit 0
fi
build="$root/build-fuzz"
export CCACHE_BASEDIR="$root" CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
[ -f "$build/build.ninja" ] || CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTORVO_SANITIZE=fuzzer-no-link,address,undefined -DTORVO_LIBFUZZER=ON -DTORVO_BENCH=OFF
cmake --build "$build" --target "${targets[@]/#/fuzz-}"
export ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
export HOME="$build/home" XDG_CONFIG_HOME="$build/home/.config"
status=0
for target in "${targets[@]}"; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$HOME"
  echo "fuzz: $target for ${seconds}s"
  # An LV2 input runs an instance's whole life, some 60 a second: its inputs may be long from the start.
  long=(); [ "$target" != lv2 ] || long=(-len_control=0 -max_len=2048)
  # The kept inputs are replayed and merged in, but never written to.
  "$build/tests/fuzz-$target" -max_total_time="$seconds" -print_final_stats=1 -timeout=25 "${long[@]}" \
    -artifact_prefix="$build/corpus/$target-" "$corpus" "$root/tests/fuzz/corpus/$target" >"$build/fuzz-$target.log" 2>&1 || status=1
  grep -E '^#[0-9]+[[:space:]]+DONE|stat::number_of_executed_units|stat::new_units_added|ERROR|SUMMARY|Test unit written' "$build/fuzz-$target.log" || true
done
[ "$status" -eq 0 ] || echo "fuzz: a target failed; its log is in $build/fuzz-TARGET.log"
exit "$status"

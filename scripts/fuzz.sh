#!/usr/bin/env bash
# Coverage-guided fuzzing with clang's libFuzzer (AddressSanitizer and UBSan on):
# `bash scripts/fuzz.sh [seconds per target]`. Each target first replays the inputs kept in
# tests/fuzz/corpus; what it finds and crashes go to build-fuzz/corpus.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
bash "$root/scripts/setup.sh"
missing=()
for p in clang libclang-rt-14-dev; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq && DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
build="$root/build-fuzz"
export CCACHE_BASEDIR="$root" CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}
[ -f "$build/build.ninja" ] || CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DTORVO_SANITIZE=fuzzer-no-link,address,undefined -DTORVO_LIBFUZZER=ON -DTORVO_BENCH=OFF
cmake --build "$build" --target fuzz-state fuzz-nav fuzz-midi
export ASAN_OPTIONS=detect_leaks=0 HOME="$build/home" XDG_CONFIG_HOME="$build/home/.config"
for target in state nav midi; do
  corpus="$build/corpus/$target"
  mkdir -p "$corpus" "$HOME"
  kept=(); [ -d "$root/tests/fuzz/corpus/$target" ] && kept=("$root/tests/fuzz/corpus/$target")
  echo "fuzz: $target for ${seconds}s"
  "$build/tests/fuzz-$target" -max_total_time="$seconds" -print_final_stats=1 -artifact_prefix="$build/corpus/$target-" "$corpus" "${kept[@]}" 2>&1 \
    | grep -E 'stat::number_of_executed_units|stat::new_units_added|ERROR|SUMMARY' || true
done

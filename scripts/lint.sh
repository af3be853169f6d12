#!/usr/bin/env bash
# Static checks of the project's own code (not the framework's): cppcheck, the formatting, the
# audio thread's function sizes, and the docs against the code.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v cppcheck >/dev/null || { echo "lint: cppcheck is not installed" >&2; exit 2; }
cppcheck --enable=warning,performance,portability --std=c++17 --quiet --inline-suppr --error-exitcode=1 \
  --suppress=missingInclude --suppress=missingIncludeSystem --library=googletest -I . \
  engine family ports presets plugin tools tests look lang editor
echo "lint: cppcheck clean"
bash scripts/format.sh --check
echo "lint: formatting clean"

# The audio thread's code stays in short named steps: no function body over 58 lines, so none
# is over 60 with its signature and braces. It reads the build's compile commands.
build=${TORVO_BUILD_DIR:-build}
command -v clang-tidy >/dev/null || { echo "lint: clang-tidy is not installed" >&2; exit 2; }
[ -f "$build/compile_commands.json" ] || { echo "lint: no $build/compile_commands.json: build first" >&2; exit 2; }
out=$(clang-tidy -p "$build" --quiet --checks='-*,readability-function-size' --warnings-as-errors='*' \
  --config='{CheckOptions: [{key: readability-function-size.LineThreshold, value: 58}]}' \
  --header-filter='/(engine|family)/' engine/*.cpp family/*.cpp plugin/BlockLoop.cpp plugin/Lage.cpp 2>&1) \
  || { grep -E "error:|note: [0-9]+ lines" <<<"$out" >&2; echo "lint: an audio-thread function is too long" >&2; exit 1; }
echo "lint: audio-thread functions within 60 lines"
bash scripts/docs_lint.sh

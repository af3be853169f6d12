#!/usr/bin/env bash
# Static checks of the project's own code (not the framework's): cppcheck, and the formatting.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v cppcheck >/dev/null || { echo "lint: cppcheck is not installed" >&2; exit 2; }
cppcheck --enable=warning,performance,portability --std=c++17 --quiet --inline-suppr --error-exitcode=1 \
  --suppress=missingInclude --suppress=missingIncludeSystem --library=googletest -I . \
  engine family ports presets plugin tools tests look lang editor
echo "lint: cppcheck clean"
bash scripts/format.sh --check
echo "lint: formatting clean"

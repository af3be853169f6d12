#!/usr/bin/env bash
# Formats every tracked C++ file of the project's own code with .clang-format.
# --check changes nothing and fails, naming each line, where a file is not formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
command -v clang-format >/dev/null || { echo "format: clang-format is not installed" >&2; exit 2; }
mode=(-i)
[ "${1:-}" = "--check" ] && mode=(--dry-run -Werror)
git ls-files -z -- engine family ports presets plugin editor look lang tools tests bench \
  | grep -z -E '\.(cpp|h)$' | xargs -0 clang-format "${mode[@]}" \
  || { echo "format: files differ from .clang-format; bash scripts/format.sh formats them" >&2; exit 1; }

#!/usr/bin/env bash
# in_root.sh NAME SRC BUILD -- CMD...: CMD inside the Debian root NAME that scripts/roots.sh made
# (trixie: Debian 13, sid: Debian unstable), with the source and build folders at their own
# paths; skipped, saying why, when there is no such root or it cannot be entered.
set -uo pipefail
name=$1 src=$2 build=$3
shift 4
roots="$(dirname "$0")/../scripts/roots.sh"
if ! why=$(bash "$roots" why "$name"); then
  echo "$name: skipped, $why"
  exit 77
fi
if [ "$(id -u)" -ne 0 ]; then
  echo "$name: skipped, entering the $name root needs root"
  exit 77
fi
exec bash "$roots" run "$name" "$src" "$build" -- "$@"

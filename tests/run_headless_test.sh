#!/usr/bin/env bash
# The README's first command on a machine without a display: it says so before anything else,
# renders the default program and prints the MIDI file's path.
set -euo pipefail
root=$1
build=$2
log=$(mktemp)
trap 'rm -f "$log"' EXIT
for display in "" ":93"; do
  rm -f "$build/torvo-default.mid"
  out=$(env DISPLAY="$display" TORVO_BUILD_DIR="$build" timeout 120 bash "$root/scripts/run.sh" 2>"$log")
  head -n1 "$log" | grep -q "^run: no display" || { echo "first line was: $(head -n1 "$log")"; exit 1; }
  [ "$out" = "$build/torvo-default.mid" ] || { echo "printed: $out"; exit 1; }
  [ "$(head -c4 "$out")" = "MThd" ] || { echo "not a MIDI file: $out"; exit 1; }
  # Notes of the default program, not just a header: a note-on status byte past the header chunk.
  tail -c +15 "$out" | od -An -tx1 | grep -q " 9[0-9a-f] " || { echo "no notes in $out"; exit 1; }
done
echo "ok"

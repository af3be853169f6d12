#!/usr/bin/env bash
# Qtractor's transport as recorded in Qtractor (tests/qtractor/positions-BPM.txt, written by
# tests/position_log.c on a MIDI track, two rolls each: from the start and from a locate
# mid-bar), played again to the LV2: what it plays in each roll must be what torvo-render
# plays from the same place, event for event and to the sample.
set -uo pipefail
replay=${1:?torvo-lv2-replay} render=${2:?torvo-render} dir=${3:?recordings}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
# recording roll bpm first-frame first-ppq seconds-compared
while read -r rec roll bpm frame ppq seconds; do
  "$replay" "$dir/$rec" >"$work/$rec.csv" || { echo "FAIL $rec: the replay failed"; failures=$((failures + 1)); continue; }
  "$render" --block 1024 --bpm "$bpm" --start-ppq "$ppq" --seconds "$seconds" --events "$work/ref.csv" 2>/dev/null
  limit=$(awk -v s="$seconds" 'BEGIN { print int(s * 48000) - 2048 }')
  awk -F, -v n="$limit" '$1 < n' "$work/ref.csv" >"$work/want.csv"
  # Qtractor's own all-notes-off at a stop is not in the recording; the roll's events, from its start.
  awk -F, -v r="$roll" -v f="$frame" -v n="$limit" '$1 == r && $2 - f < n { print $2 - f "," $3 "," $4 "," $5 }' \
    "$work/$rec.csv" >"$work/got.csv"
  if cmp -s "$work/want.csv" "$work/got.csv" && [ -s "$work/want.csv" ]; then
    echo "ok   $rec roll $roll (from ppq $ppq at $bpm bpm): $(wc -l <"$work/want.csv") events as torvo-render plays them"
  else
    echo "FAIL $rec roll $roll (from ppq $ppq at $bpm bpm): first difference, wanted < played >"
    diff "$work/want.csv" "$work/got.csv" | head -n 6
    failures=$((failures + 1))
  fi
done <<'CASES'
positions-120.txt 1 120 0 0 4
positions-120.txt 2 120 127200 5.3 4
positions-90.txt 1 90 0 0 6
positions-90.txt 2 90 240000 7.5 2.5
CASES
[ "$failures" -eq 0 ]

#!/bin/bash
# What one block of a plug-in touches when it starts with cold caches: torvo-lv2-compare --cold
# under callgrind's cache simulation (a 32 KB, 8-way first-level instruction cache, 48 KB data,
# 2 MB last level, 64-byte lines), one profile a block, each read for the distinct instruction
# cache lines it ran and its misses. The first four blocks, which read every parameter and report
# them to the host once, are left out.
#   usage: bash bench/cold_profile.sh [SUBJECT] [BLOCK] [SECONDS]
#   SUBJECT as torvo-lv2-compare prints it (default "TORVO stopped"), BLOCK samples (default 64),
#   SECONDS of audio (default 0.25); TORVO_BUILD_DIR chooses the build (default build), TORVO_LV2
#   another bundle to profile (as torvo-lv2-compare's last argument), TORVO_FUNCTIONS=N the N
#   functions that touch the most lines, each line counted for the function it first ran in.
set -euo pipefail
build=${TORVO_BUILD_DIR:-build}
subject=${1:-TORVO stopped}
block=${2:-64}
seconds=${3:-0.25}
functions=${TORVO_FUNCTIONS:-0}
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

if ! valgrind --tool=callgrind --cache-sim=yes --I1=32768,8,64 --D1=49152,12,64 --LL=2097152,16,64 \
    --collect-atstart=no --toggle-collect=torvoBenchRun --dump-after=torvoBenchRun \
    --dump-instr=yes --dump-line=no --compress-pos=no --compress-strings=no --callgrind-out-file="$out/cg" \
    "$build/bench/torvo-lv2-compare" --cold --only "$subject" --block "$block" --seconds "$seconds" --rounds 1 ${TORVO_LV2:+"$TORVO_LV2"} \
    >"$out/log" 2>&1; then
    cat "$out/log" >&2
    exit 1
fi

# Each profile: the addresses of what ran (a line each, absolute) and the block's totals.
awk -v subject="$subject" -v block="$block" -v functions="$functions" '
function number(hex,   v, i) {
    v = 0
    for (i = 3; i <= length(hex); i++)
        v = v * 16 + index("0123456789abcdef", tolower(substr(hex, i, 1))) - 1
    return v
}
FNR == 1 { n = FILENAME; sub(/.*\./, "", n); skip = n + 0 <= 4; if (! skip) blocks++; delete seen }
skip { next }
/^fn=/ { fn = substr($0, 4) }
/^events:/ { for (i = 2; i <= NF; i++) column[$i] = i }
/^summary:/ {
    ir += $column["Ir"]; i1 += $column["I1mr"]
    d1 += $column["D1mr"] + $column["D1mw"]; ll += $column["ILmr"] + $column["DLmr"] + $column["DLmw"]
}
/^0x[0-9a-fA-F]+ / {
    key = sprintf("%.0f", int(number($1) / 64))
    if (! (key in seen)) { seen[key] = 1; lines++; per[fn]++ }
}
END {
    if (blocks == 0) { print "cold_profile: no block profiled" > "/dev/stderr"; exit 1 }
    printf "%s, blocks of %d, %d blocks profiled, per block:\n", subject, block, blocks
    printf "  instructions %.0f\n  distinct instruction lines %.1f (%.1f KB)\n", ir / blocks, lines / blocks, lines / blocks / 16
    printf "  I1 misses %.1f\n  D1 misses %.1f\n  last-level misses %.1f\n", i1 / blocks, d1 / blocks, ll / blocks
    if (functions > 0) {
        printf "  lines a block by function:\n"
        for (f in per) printf "%8.1f  %s\n", per[f] / blocks, f | "sort -rn | head -n " functions
    }
}' "$out"/cg.*

#!/usr/bin/env bash
# Drives torvo-render as a user would: listings, files written, bad arguments refused.
set -uo pipefail
render=${1:?torvo-render binary}
nav=${2:?torvo-nav binary}
work=$(mktemp -d)
writer=""
trap '[ -n "$writer" ] && kill "$writer" 2>/dev/null; rm -rf "$work"' EXIT
# Keep the shared song-engine file away from the user's own folders.
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config"
failures=0
passes=0
check() { # name, command...
  local name=$1; shift
  if "$@"; then echo "ok   $name"; passes=$((passes + 1)); else echo "FAIL $name"; failures=$((failures + 1)); fi
}

"$render" --list-params >"$work/params.tsv"
check "numbered from 0 without a gap" test -z "$(awk -F'\t' '$1 != NR - 1' "$work/params.tsv")"
check "first is a1" test "$(head -n1 "$work/params.tsv" | cut -f2)" = a1
check "last is tv2_180" test "$(tail -n1 "$work/params.tsv" | cut -f2-)" = "$(printf 'tv2_180\tA notes only 180\tint\t0\t1\t0\tOFF')"
check "mode row" grep -qP '^96\tmode\tMODE\tchoice\t0\t5\t1\tb$' "$work/params.tsv"
check "tid text" grep -qP '^6\ttid1\tTID 1\tfloat\t0\t1\t0.5\t1x$' "$work/params.tsv"

check "--version is the project's" test "$("$render" --version)" = "torvo-render ${TORVO_VERSION:?}"

"$render" --list-programs >"$work/programs.tsv"
check "1024 programs" test "$(wc -l <"$work/programs.tsv")" -eq 1024
check "first program" test "$(head -n1 "$work/programs.tsv")" = "$(printf '0\tMINIMAL \xc2\xb7 Dimmaig tegel')"
check "a program renders notes" "$render" --program 8 --seconds 1 --events "$work/p8.csv"
check "program notes" grep -q ',144,' "$work/p8.csv"

check "renders a MIDI file" "$render" --seconds 2 -o "$work/x.mid" --events "$work/x.csv" --state-out "$work/x.torvo"
check "MIDI file header" test "$(head -c 4 "$work/x.mid")" = MThd
check "the file reads back" "$render" --seconds 1 --midi-in "$work/x.mid"
check "state reads back" "$render" --seconds 0.1 --state "$work/x.torvo" --state-out "$work/y.torvo"
check "state round trip" cmp -s "$work/x.torvo" "$work/y.torvo"
check "history export" "$render" --seconds 2 --export-history "$work/h.mid"
check "history reads back" "$render" --seconds 0.1 --midi-in "$work/h.mid"

# Panic at 0.5 s: the 48 controller and bend messages at the start of the block holding it.
"$render" --seconds 1 --transport stop --request panic@0.5 --events "$work/panic.csv" 2>/dev/null
check "panic events" test "$(wc -l <"$work/panic.csv")" -eq 48
check "panic order" test "$(head -n3 "$work/panic.csv" | tr '\n' ' ')" = "23552,176,64,0 23552,176,123,0 23552,224,0,64 "

# The song-engine follower: a writer publishing BREAK mutes, unless BREAK is set to play.
notes() { "$render" --seconds 1 --events "$work/nav.csv" "$@" 2>/dev/null && grep -c ',144,' "$work/nav.csv" || true; }
# eventually SECONDS command...: the command holds within that time, polled every 50 ms
eventually() {
  local end=$((SECONDS + $1)); shift
  until "$@"; do [ "$SECONDS" -lt "$end" ] || return 1; sleep 0.05; done
}
muted() { test "$(notes --set nav=1)" -eq 0; }
playing() { test "$(notes --set nav=1)" -gt 0; }
"$nav" --kind 4 --rate 100 --seconds 30 &
writer=$!
check "break mutes" eventually 10 muted
check "break set to play" test "$(notes --set nav=1 --set tv2_145=1)" -gt 0
check "nav off ignores it" test "$(notes --set nav=0)" -gt 0
kill "$writer"; wait "$writer" 2>/dev/null; writer=""
check "a stale writer lets it play" eventually 10 playing

# A tempo map: past the change the host tells what a song at the new tempo tells; before
# it, what one at the old tempo does; across it, neither.
events() { "$render" --program 18 --events "$work/$1.csv" "${@:2}" 2>/dev/null; }
events after --seconds 2 --start-ppq 16 --tempo-at 8=90
events at90 --seconds 2 --start-ppq 16 --bpm 90
check "past a tempo change" cmp -s "$work/after.csv" "$work/at90.csv"
events across --seconds 6 --tempo-at 8=90
events at120 --seconds 6
check "before a tempo change" cmp -s <(awk -F, '$1 < 192000' "$work/across.csv") <(awk -F, '$1 < 192000' "$work/at120.csv")
differ() { ! cmp -s "$1" "$2"; }
check "across a tempo change" differ "$work/across.csv" "$work/at120.csv"
check "--help names the map" sh -c "'$render' --help | grep -q -- '--tempo-at PPQ=BPM' && '$render' --help | grep -q -- '--meter-at PPQ=N/D'"

# A value set at a time, as a host's automation: before that time the render is the plain one,
# from the first block at or after it the one set from the start (C 1 is the first step's
# velocity, so only that step's notes differ).
events plain --seconds 3 --block 1000
events late --seconds 3 --block 1000 --set-at 1.5:c1=0.25
events early --seconds 3 --block 1000 --set c1=0.25
check "before a timed set" cmp -s <(awk -F, '$1 < 72000' "$work/late.csv") <(awk -F, '$1 < 72000' "$work/plain.csv")
check "from a timed set on" cmp -s <(awk -F, '$1 >= 72000' "$work/late.csv") <(awk -F, '$1 >= 72000' "$work/early.csv")
check "a timed set changes what plays" differ "$work/late.csv" "$work/plain.csv"

refused() { # args...: exit code 2, one line on stderr, nothing written, and soon
  local err
  err=$(timeout 60 "$render" "$@" -o "$work/refused.mid" 2>&1 >/dev/null)
  local rc=$?
  [ "$rc" -eq 2 ] && [ "$(printf '%s\n' "$err" | wc -l)" -eq 1 ] && [ ! -e "$work/refused.mid" ]
}
check "unknown id" refused --set nope=1
check "out of range" refused --set speed=7
check "bad choice" refused --set mode=6
check "unreadable state" refused --state /nonexistent
check "garbage state" refused --state "$work/params.tsv"
check "endless state" refused --state /dev/zero
mkfifo "$work/pipe.torvo"
check "FIFO state" refused --state "$work/pipe.torvo"
check "bad block" refused --block 0
check "unknown option" refused --frobnicate
check "bad request" refused --request dance@1
check "meter off a bar line" refused --meter-at 6=3/4
check "meter of no beat" refused --meter-at 16=3/5
check "bars on a map" refused --bars 2 --tempo-at 8=90
check "bad tempo" refused --tempo-at 8=0
check "timed set of no parameter" refused --set-at 1:nope=1
check "timed set out of range" refused --set-at 1:c1=2
check "timed set without a time" refused --set-at c1=0.5

echo "render: $passes passed, $failures failed"
[ "$failures" -eq 0 ]

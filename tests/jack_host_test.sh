#!/usr/bin/env bash
# The LV2 in a real host: jalv on a dummy JACK server whose transport rolls at 120 bpm.
# With FOLJ DAW on, row A's notes must arrive on the sixteenths and stop with the transport.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
export LV2_PATH="${2:-$(cat "$build/torvo-artefacts")}/LV2"
work=$(mktemp -d)
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
pids=()
. "$(dirname "$0")/jack_server.sh"
# jalv crashes without a server.
serve_jack "jack host" "$JACK_DEFAULT_SERVER"

mkfifo "$work/in"
jalv -n tv urn:smedjeborg:torvo <"$work/in" >"$work/jalv.log" 2>&1 &
pids+=($!)
exec 3>"$work/in"
for _ in $(seq 100); do jack_lsp 2>/dev/null | grep -q '^tv:out$' && break; sleep 0.1; done
jack_lsp | grep -q '^tv:out$' || die "no MIDI output port"

jack_midi_dump -a mon >"$work/dump.txt" 2>"$work/dump.log" &
pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^mon:input$' && break; sleep 0.1; done
jack_connect tv:out mon:input || die "cannot connect"

# One transport client for every run: a client joining the graph can itself cost a cycle.
mkfifo "$work/transport"
jack_transport <"$work/transport" >"$work/transport.log" 2>&1 &
pids+=($!)
exec 4>"$work/transport"
printf 'master\ntempo 120\n' >&4
sleep 1

# A busy machine makes the non-realtime dummy server skip cycles (it logs an XRun); the
# recorder then loses or shifts events, so such a run proves nothing and is played again.
xruns() { grep -c XRun "$work/jackd.log" || true; }
for attempt in 1 2 3; do
  before=$(xruns)
  recorded=$(wc -l <"$work/dump.txt")
  printf 'locate 0\nplay\n' >&4
  sleep 3
  printf 'stop\n' >&4
  sleep 1.5
  tail -n +"$((recorded + 1))" "$work/dump.txt" >"$work/run.txt"
  [ "$(xruns)" -eq "$before" ] && break
  echo "jack host: run $attempt had xruns"
  [ "$attempt" -eq 3 ] && { echo "jack host: skipped, the server never kept up"; exit 77; }
done

# Note-on lines: time, then the status byte 0x90 with its data.
grep -iE ' 90 [0-9a-f]{2} [0-9a-f]{2}' "$work/run.txt" | grep -viE ' 90 [0-9a-f]{2} 00' >"$work/ons.txt"
count=$(wc -l <"$work/ons.txt")
[ "$count" -ge 12 ] || die "only $count note-ons in 3 s"
read -r exact total < <(awk '{t = $1 + 0} NR > 1 {n++; d = t - prev; if (d >= 5990 && d <= 6010) ok++} {prev = t}
  END {print ok + 0, n + 0}' "$work/ons.txt")
[ "$exact" -eq "$total" ] || die "$exact of $total intervals are 6000 frames: $(awk '{print $1}' "$work/ons.txt" | head -8 | tr '\n' ' ')"
opened=$(grep -ciE ' 90 [0-9a-f]{2} [1-9a-f]' "$work/run.txt")
closed=$(grep -ciE ' (80 [0-9a-f]{2} [0-9a-f]{2}|90 [0-9a-f]{2} 00)' "$work/run.txt")
[ "$opened" -eq "$closed" ] || die "$opened note-ons but $closed note-offs"
# 3 s of rolling at 8 steps a second, then silence after the stop.
[ "$count" -le 26 ] || die "$count note-ons: the sequence played on after the stop"
echo "jack host: ok ($count notes 6000 frames apart at 120 bpm, every note released at the stop)"

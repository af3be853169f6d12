#!/usr/bin/env bash
# The standalone playing an ALSA MIDI port, as it plays a hardware synth: its settings choose
# the port of an aseqdump as the MIDI output, a click on the panel's ">" chooses the bank's first
# program and one on START / STOP starts it, a second stops it. What arrives must be what torvo-render
# plays from a start without a host, event for event and in its order, and every note that
# began must end. The clicks are placed for the panel at the scale it takes on a 1600 x 1000
# screen (1.2, its window's frame 4 px wide with a 30 px title bar).
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
art=${2:-$(cat "$build/torvo-artefacts")}
for tool in Xvfb xdotool aseqdump aconnect jackd; do
  command -v "$tool" >/dev/null || { echo "standalone: skipped, $tool is not installed"; exit 77; }
done
[ -c /dev/snd/seq ] || { echo "standalone: skipped, no ALSA sequencer here (/dev/snd/seq)"; exit 77; }

work=$(mktemp -d)
export HOME="$work" XDG_RUNTIME_DIR="$work/run"
export JACK_DEFAULT_SERVER="torvo-standalone${TORVO_JACK_TAG:+-$TORVO_JACK_TAG}"
mkdir -p -m 700 "$XDG_RUNTIME_DIR" "$HOME/.config"
pids=()
. "$(dirname "$0")/jack_server.sh"
serve_jack standalone "$JACK_DEFAULT_SERVER"

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1600x1000x24 >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || die "Xvfb did not start"
export DISPLAY=":$(head -n1 "$work/display")"

aseqdump >"$work/dump.txt" 2>"$work/aseqdump.log" &
pids+=($!)
client=
for _ in $(seq 50); do
  client=$(aconnect -o | sed -n "s/^client \([0-9]*\): 'aseqdump'.*/\1/p" | head -n1)
  [ -n "$client" ] && break
  sleep 0.1
done
[ -n "$client" ] || die "aseqdump made no port"

cat >"$HOME/.config/TORVO.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"
                 audioDeviceRate="48000" audioDeviceBufferSize="1024"
                 defaultMidiOutput="aseqdump" defaultMidiOutputDevice="$client-0"/>
  </VALUE>
</PROPERTIES>
EOF
"$art/Standalone/TORVO" >"$work/standalone.log" 2>&1 &
pids+=($!)
window=$(timeout 60 xdotool search --sync --name '^TORVO$' | head -n1)
[ -n "$window" ] || die "the standalone's window never showed"
sleep 3
click() { xdotool mousemove --window "$window" "$(((4 * 10 + 12 * $1) / 10))" "$(((30 * 10 + 12 * $2) / 10))" click 1; }
click 1252 629 # ">": from the INIT panel to program 0
sleep 1
click 74 262 # START / STOP
sleep 4
click 74 262
sleep 1
[ -n "${TORVO_SHOT:-}" ] && import -window root "$TORVO_SHOT"

# aseqdump's lines as status,data1,data2 with the channel in the status.
sed -nE 's/.*Note on +([0-9]+), note ([0-9]+), velocity ([0-9]+).*/144 \1 \2 \3/p
  s/.*Note off +([0-9]+), note ([0-9]+)(, velocity ([0-9]+))?.*/128 \1 \2 \4/p
  s/.*Control change +([0-9]+), controller ([0-9]+), value ([0-9]+).*/176 \1 \2 \3/p' "$work/dump.txt" |
  awk '{ s = $1; v = $4 == "" ? 0 : $4; if (s == 144 && v == 0) s = 128; printf "%d,%d,%d\n", s + $2, $3, v }' >"$work/got.csv"
"$build/tools/torvo-render" --program 0 --no-playhead --request startstop@0 --block 1024 --seconds 2.5 \
  --events "$work/ref.csv" 2>/dev/null
cut -d, -f2- "$work/ref.csv" >"$work/want.csv"
ons=$(awk -F, '$1 >= 144 && $1 < 160' "$work/got.csv" | wc -l)
offs=$(awk -F, '$1 >= 128 && $1 < 144' "$work/got.csv" | wc -l)
if [ -s "$work/want.csv" ] && head -n "$(wc -l <"$work/want.csv")" "$work/got.csv" | cmp -s - "$work/want.csv" &&
  [ "$ons" -eq "$offs" ]; then
  echo "ok   the ALSA port got the $(wc -l <"$work/want.csv") events of torvo-render's first 2.5 s in order, and $offs note-offs for $ons note-ons in all"
  exit 0
fi
echo "FAIL the ALSA port got $ons note-ons, $offs note-offs; wanted | got:"
paste -d'|' "$work/want.csv" "$work/got.csv" | awk -F'|' '$1 != $2' | head -n 20
tail -n 5 "$work/standalone.log"
exit 1

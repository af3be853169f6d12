#!/usr/bin/env bash
# The LV2 and the VST3 in Qtractor: a session file written here puts TORVO on a MIDI track,
# Qtractor follows the transport of a dummy JACK server that jack_transport moves, and what
# TORVO plays must be what torvo-render plays from the same start, times counted from the
# first event: from bar 1 and from mid-bar at 120 bpm, and from bar 1 in a session whose
# tempo was changed to 90; the VST3 also with the track's program chosen from Qtractor's list.
# QTRACTOR_FORMATS="vst3" (or "lv2") plays one format only.
# Without an ALSA sequencer here, CTest runs this in the emulated machine (tests/alsa_run.sh).
#
# Qtractor's MIDI is the ALSA sequencer's alone: without /dev/snd/seq its engine never
# starts (it shows "The audio/MIDI engine could not be started" and waits for a click), and
# a track's MIDI leaves it only through an ALSA port, here a MIDI Insert after TORVO, which
# a2jmidid bridges to JACK for jack_midi_dump. The ALSA queue stamps each event in session
# ticks and a2jmidid stamps it again when it arrives, so times may differ from the render's
# by up to one JACK period, and two such times by up to a period either way, plus the dummy
# server's drift from the queue's clock (it ran 48,004-48,024 frames a second): measured in
# the emulated machine, at most 946-1,062 samples over 4 s, so the bound is two periods,
# 2,048 samples. The events themselves and their order must be the same. A
# Qtractor built without VST3 (Debian 12's is) plays the LV2 only.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
art=${2:-$(cat "$build/torvo-artefacts")}
render="$build/tools/torvo-render"
command -v qtractor >/dev/null || { echo "qtractor: qtractor is not installed"; exit 1; }
[ -c /dev/snd/seq ] || {
  echo "qtractor: skipped, no ALSA sequencer here (/dev/snd/seq; the kernel needs snd-seq), and Qtractor's engine starts only with one"
  exit 77
}
command -v a2jmidid >/dev/null || { echo "qtractor: skipped, a2jmidid is not installed (Qtractor's MIDI reaches JACK only through it)"; exit 77; }

work=$(mktemp -d)
export HOME="$work" XDG_CONFIG_HOME="$work/.config" XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=offscreen
export LV2_PATH="$art/LV2"
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
pids=()
. "$(dirname "$0")/jack_server.sh"
serve_jack qtractor "$JACK_DEFAULT_SERVER"

# Qtractor looks for plug-ins in its configured folders; nothing here may ask a question.
mkdir -p "$XDG_CONFIG_HOME/rncbc.org"
cat >"$XDG_CONFIG_HOME/rncbc.org/Qtractor.conf" <<EOF
[Default]
AutoMonitor=false
SessionBackup=false

[Options]
Audio\MasterAutoConnect=false
Midi\ControlBus=false
Display\ConfirmRemove=false

[Plugins]
Lv2Paths=$art/LV2
Vst3Paths=$art/VST3
AudioOutputBus=false
OpenEditor=false

[AutoSave]
Enabled=false
EOF

# session FORMAT BPM [PROGRAM]: a session of one MIDI track, TORVO on it and the MIDI Insert
# after it, that follows the JACK transport (transport mode 1) at BPM in 4/4; with PROGRAM,
# the track's program as Qtractor's list of the instrument's programs chooses it.
session() {
  local chosen=
  [ -n "${3:-}" ] && chosen="<midi-bank-sel-method>0</midi-bank-sel-method><midi-bank>0</midi-bank><midi-program>$3</midi-program>"
  local type filename
  if [ "$1" = lv2 ]; then type=LV2 filename=urn:smedjeborg:torvo; else type=VST3 filename="$art/VST3/TORVO.vst3/Contents/x86_64-linux/TORVO.so"; fi
  cat <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<!DOCTYPE qtractorSession>
<session version="0.9.31" name="torvo">
 <properties>
  <sample-rate>48000</sample-rate>
  <tempo>$2</tempo>
  <ticks-per-beat>960</ticks-per-beat>
  <beats-per-bar>4</beats-per-bar>
  <beat-divisor>2</beat-divisor>
 </properties>
 <state>
  <transport-mode>1</transport-mode>
 </state>
 <tracks>
  <track name="tv" type="midi">
   <properties>
    <input-bus>Master</input-bus>
    <output-bus>Master</output-bus>
    <midi-omni>true</midi-omni>
    <midi-channel>0</midi-channel>
    $chosen
   </properties>
   <state>
    <mute>false</mute>
    <solo>false</solo>
    <record>false</record>
    <monitor>false</monitor>
   </state>
   <plugins>
    <plugin type="$type">
     <filename>$filename</filename>
     <index>0</index>
     <label>TORVO</label>
     <activated>true</activated>
    </plugin>
    <plugin type="Insert">
     <filename></filename>
     <index>0</index>
     <label>MidiInsert</label>
     <activated>true</activated>
    </plugin>
   </plugins>
  </track>
 </tracks>
</session>
EOF
}

a2jmidid -j "$JACK_DEFAULT_SERVER" -e >"$work/a2j.log" 2>&1 &
pids+=($!)
jack_midi_dump -a mon >"$work/dump.txt" 2>"$work/dump.log" &
pids+=($!)
mkfifo "$work/transport"
jack_transport <"$work/transport" >"$work/transport.log" 2>&1 &
pids+=($!)
# Read-write, so that opening it never waits for a reader that may have died.
exec 4<>"$work/transport"
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^mon:input$' && break; sleep 0.1; done

spb=24000 # samples per quarter note at 120 bpm and 48 kHz
"$render" --block 1024 --seconds 4 --events "$work/ref-start.csv" 2>/dev/null
"$render" --block 1024 --seconds 4 --start-ppq 5.3 --events "$work/ref-ppq.csv" 2>/dev/null
"$render" --block 1024 --seconds 4 --bpm 90 --events "$work/ref-tempo.csv" 2>/dev/null
program=8
"$render" --block 1024 --seconds 4 --program "$program" --events "$work/ref-program.csv" 2>/dev/null

xruns() { grep -c XRun "$work/jackd.log" || true; }
# Qtractor sends all sound off and all notes off when the transport stops or jumps: its own.
own=120,121,123
taken=0
# Qtractor 1's VST3 hosting hands on a plug-in's notes with velocity 1 and none of its
# controllers (TORVO's LV2 plays in full there): its VST3 is held to the notes' keys and times.
qtractor_major=$(dpkg-query -W -f='${Version}' qtractor 2>/dev/null | cut -d. -f1)
# heard FILE: the events of FILE as this host's format passes them on.
heard() {
  if [ "$format" = vst3 ] && [ "${qtractor_major:-0}" -ge 1 ]; then
    awk -F, '$2 >= 128 && $2 < 160 {print $1 "," $2 "," $3 ",-"}' "$1"
  else
    cat "$1"
  fi
}
# same NAME REF SAMPLES: the events before SAMPLES must be the reference's, in its order,
# each no more than two periods from the reference's time.
same() {
  heard "$2" | awk -F, -v n="$3" '$1 < n' >"$work/cut-ref.csv"
  heard "$work/got-$1.csv" | awk -F, -v n="$(($3 + 2048))" '$1 < n' | head -n "$(wc -l <"$work/cut-ref.csv")" >"$work/cut-got.csv"
  local verdict
  verdict=$(paste -d, "$work/cut-ref.csv" "$work/cut-got.csv" | awk -F, '
    NR == 1 {first = $2 "," $3 "," $4}
    NF != 8 || $2 != $6 || $3 != $7 || $4 != $8 {
      bad = "event " NR ": " $1 "," $2 "," $3 "," $4 " wanted, " $5 "," $6 "," $7 "," $8 " played"
      if (NR > 1 && ($6 "," $7 "," $8) == first) bad = bad " (the sequence began again)"
      exit
    }
    {d = $5 - $1; if (d < 0) d = -d; if (d > worst) worst = d}
    END {if (bad != "") print bad; else if (NR == 0) print "nothing to compare"; else if (worst > 2048) print "an event " worst " samples off"; else print "ok " worst + 0}')
  if [ -s "$work/cut-ref.csv" ] && [ "${verdict%% *}" = ok ] &&
    [ "$(wc -l <"$work/cut-got.csv")" -eq "$(wc -l <"$work/cut-ref.csv")" ]; then
    local what="events"
    [ "$(heard "$2" | wc -l)" -lt "$(wc -l <"$2")" ] && what="notes (keys and times)"
    echo "ok   $format $1: $(wc -l <"$work/cut-ref.csv") $what as torvo-render plays them, at most ${verdict#ok } samples apart"
  else
    echo "FAIL $format $1: $verdict"; failures=$((failures + 1))
    [ "${verdict#an event }" = "$verdict" ] && [[ "$verdict" != *"began again)" ]] || unsteady=$((unsteady + 1))
    echo "wanted | played:"; paste -d'|' "$work/cut-ref.csv" "$work/cut-got.csv" | head -n 16
  fi
}
roll() { printf 'locate %d\n' "$1" >&4; sleep 0.5; printf 'play\n' >&4; sleep "$2"; printf 'stop\n' >&4; sleep 1; }

# play_format FORMAT BPM [PROGRAM]: one Qtractor on the format's session at BPM; its cases,
# each from a stopped transport; false when the server dropped cycles while they played.
play_format() {
  format=$1
  session "$format" "$2" "${3:-}" >"$work/$format.qts"
  qtractor "$work/$format.qts" >"$work/qtractor.log" 2>&1 &
  local qt=$!
  pids+=("$qt")
  local port=
  for _ in $(seq 300); do
    port=$(jack_lsp 2>/dev/null | grep -m1 '^a2j:Qtractor.*(capture).*Insert')
    [ -n "$port" ] && break
    kill -0 "$qt" 2>/dev/null || die "Qtractor quit"
    sleep 0.1
  done
  [ -n "$port" ] || die "Qtractor's MIDI Insert never reached JACK"
  jack_connect "$port" mon:input || die "cannot connect $port"
  sleep 1
  local before
  before=$(xruns)
  taken=$(wc -l <"$work/dump.txt")
  if [ -n "${3:-}" ]; then
    roll 0 4.5; take program
  elif [ "$2" = 120 ]; then
    roll 0 4.5; take start
    roll $((53 * spb / 10)) 4.5; take ppq
  else
    roll 0 4.5; take tempo
  fi
  local dropped=$(($(xruns) - before))
  # Asked to quit, Qtractor may wait for an answer about saving that nobody gives.
  kill "$qt"
  for _ in $(seq 30); do kill -0 "$qt" 2>/dev/null || break; sleep 0.1; done
  kill -9 "$qt" 2>/dev/null
  wait "$qt" 2>/dev/null
  [ "$dropped" -eq 0 ]
}

failures=0
played=0
for format in ${QTRACTOR_FORMATS:-lv2 vst3}; do
  if [ "$format" = vst3 ] && grep -aq 'VST3 Plug-in support disabled' "$(command -v qtractor)"; then
    echo "skip vst3: this Qtractor is built without VST3"
    continue
  fi
  played=$((played + 1))
  runs=(120 90)
  # Qtractor's choice of a track's program reaches the VST3 (its program parameter); the LV2
  # plays on as it was, measured with Qtractor 1.5.4.
  [ "$format" = vst3 ] && runs+=("120 $program")
  for round in 1 2; do
    for run in "${runs[@]}"; do
      for attempt in 1 2 3; do
        # shellcheck disable=SC2086 # the tempo, and the program where one is chosen
        play_format "$format" $run && break
        echo "qtractor: $format run $attempt had xruns"
        [ "$attempt" -eq 3 ] && { echo "qtractor: skipped, the server never kept up"; exit 77; }
      done
    done
    failed=$failures unsteady=0
    same start "$work/ref-start.csv" $((4 * 48000 - 2048))
    same ppq "$work/ref-ppq.csv" $((4 * 48000 - 2048))
    same tempo "$work/ref-tempo.csv" $((4 * 48000 - 2048))
    [ "$format" = vst3 ] && same program "$work/ref-program.csv" $((4 * 48000 - 2048))
    # The right events in the right order, only later than the stamps allow, or the right
    # events until the sequence began again from its start, as when the host relocates: the
    # emulated machine's clock fell behind a loaded host. Such a format plays once more, and
    # the second round is compared as it is.
    [ "$round" -eq 1 ] && [ "$failures" -gt "$failed" ] && [ "$unsteady" -eq $((failures - failed)) ] || break
    echo "qtractor: $format only late or begun again, once more"
    failures=$failed
  done
done
[ "$played" -gt 0 ] || { echo "qtractor: skipped, no format to play"; exit 77; }
[ "$failures" -eq 0 ]

#!/usr/bin/env bash
# The LV2 and the VST3 in Ardour, driven headless through ardour7-lua on a dummy JACK
# server: what the track's MIDI output carries, captured by jack_midi_dump, must equal
# torvo-render's events sample for sample, times counted from the first event (every
# case below sounds at the frame the transport starts rolling). ARDOUR_FORMATS="vst3"
# (or "lv2") plays one format only.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
render="$build/tools/torvo-render"
art=${2:-$(cat "$build/torvo-artefacts")}
# The newest Ardour installed, or the one ARDOUR_LUA names.
ardour_lua=${ARDOUR_LUA:-$(ls /usr/bin/ardour[0-9]*-lua 2>/dev/null | sort -V | tail -n1)}
[ -n "$ardour_lua" ] || { echo "ardour: no ardourN-lua is installed"; exit 1; }
major=$(basename "$ardour_lua" | tr -dc 0-9)
# Ardour 9 makes a track only with a route group, if an empty one.
group=nil
[ "$major" -ge 9 ] && group="ARDOUR.RouteGroup (s, '')"
work=$(mktemp -d)
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
export LV2_PATH="$art/LV2"
pids=()
. "$(dirname "$0")/jack_server.sh"
serve_jack ardour "$JACK_DEFAULT_SERVER"

# Ardour knows a VST3 only once its scanner has indexed the bundle, and takes an index
# no newer than the bundle for stale: keep the bundle's time.
mkdir -p "$HOME/.vst3"
cp -rp "$art/VST3/TORVO.vst3" "$HOME/.vst3/"
LD_LIBRARY_PATH=/usr/lib/ardour$major /usr/lib/ardour$major/ardour-vst3-scanner -q "$HOME/.vst3/TORVO.vst3" \
  >"$work/scan.log" 2>&1 || die "the VST3 scanner failed"

jack_midi_dump -a mon >"$work/dump.txt" 2>"$work/dump.log" &
pids+=($!)
for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^mon:input$' && break; sleep 0.1; done

program=8
program_name=$("$render" --list-programs | awk -F '\t' -v n="$program" '$1 == n {print $2}')
spb=24000 # samples per quarter note at 120 bpm and 48 kHz

# What torvo-render plays from the same starts, in Ardour's block size.
"$render" --block 1024 --bars 4 --events "$work/ref-bar1.csv" 2>/dev/null
"$render" --block 1024 --seconds 4 --start-ppq 5.3 --events "$work/ref-ppq.csv" 2>/dev/null
"$render" --block 1024 --seconds 4 --program "$program" --events "$work/ref-program.csv" 2>/dev/null
# The session saved after the host set C 1 on the program it chose, as it must reopen.
"$render" --block 1024 --seconds 4 --program "$program" --set c1=0.25 --events "$work/ref-reopened.csv" 2>/dev/null
# The song-position cases play a program whose steps all differ, so that a wrong place
# shows in the notes, through a tempo map of 120 bpm for two bars and 90 from bar 3
# (quarter note 8), then a meter map of 4/4 for four bars and 3/4 from bar 5 (quarter
# note 16), at one tempo. They start at bar 5 and at bar 7, roll from quarter note 3.75
# (the first block past the change then starts on one of the host's beat ticks, as
# Ardour rounds them) and from bar 4, and locate to quarter note 18 while rolling. Only
# their notes are compared: the controllers follow output voltages that glide on from
# where the case before left them, and a render starts from rest.
steps=18
steps_name=$("$render" --list-programs | awk -F '\t' -v n="$steps" '$1 == n {print $2}')
tempo=(--program "$steps" --tempo-at 8=90)
meter=(--program "$steps" --meter-at 16=3/4)
"$render" --block 1024 --seconds 3 --start-ppq 16 "${tempo[@]}" --events "$work/ref-tempo-start.csv" 2>/dev/null
"$render" --block 1024 --seconds 4 --start-ppq 3.75 "${tempo[@]}" --events "$work/ref-tempo-roll.csv" 2>/dev/null
"$render" --block 1024 --seconds 3 --start-ppq 22 "${meter[@]}" --events "$work/ref-meter-start.csv" 2>/dev/null
"$render" --block 1024 --seconds 3.5 --start-ppq 12 "${meter[@]}" --events "$work/ref-meter-roll.csv" 2>/dev/null

xruns() { grep -c XRun "$work/jackd.log" || true; }
# lua LINE: one line for the interpreter; await MARK: until it has printed MARK.
lua() { echo "$1" >&3; }
await() {
  for _ in $(seq 600); do grep -q "^$1\$" "$work/lua.log" && return 0; sleep 0.1; done
  die "Ardour never answered $1"
}
# Ardour itself sends sustain off and all notes off on every channel when it locates or
# stops; those are its own and left out of each take (TORVO sends them only on PANIC).
own=64,123
taken=0
# same NAME REF SAMPLES [notes [FROM]]: the events before SAMPLES (or only the notes among
# them, and from sample FROM on) must equal the reference's.
same() {
  local low=0 high=256 from=${5:-0}
  [ "${4:-}" = notes ] && { low=128; high=160; }
  awk -F, -v n="$3" -v f="$from" -v lo="$low" -v hi="$high" '$1 >= f && $1 < n && $2 >= lo && $2 < hi' "$work/got-$1.csv" >"$work/cut-got.csv"
  awk -F, -v n="$3" -v f="$from" -v lo="$low" -v hi="$high" '$1 >= f && $1 < n && $2 >= lo && $2 < hi' "$2" >"$work/cut-ref.csv"
  if [ -s "$work/cut-ref.csv" ] && cmp -s "$work/cut-got.csv" "$work/cut-ref.csv"; then
    echo "ok   $format $1: $(wc -l <"$work/cut-ref.csv") events as torvo-render plays them"
  else
    echo "FAIL $format $1"; diff "$work/cut-ref.csv" "$work/cut-got.csv" | head -6
    failures=$((failures + 1))
  fi
}

# open_lua NAME LUA...: an interpreter on a session the given Lua opens, the track's MIDI
# output connected to the recorder.
open_lua() {
  local name=$1 script="$work/$1.lua"
  shift
  {
    # The JACK backend is "JACK" in Ardour 7 and "JACK/Pipewire" from 8 on.
    echo "for b in AudioEngine:available_backends ():iter () do if b.name:find ('^JACK') then AudioEngine:set_backend (b.name, '', '') end end AudioEngine:start (false)"
    printf '%s\n' "$@"
    echo "t = s:route_by_name ('tv') t:output ():nth (2):connect ('mon:input') p = t:nth_plugin (0)"
    echo "function at (x, roll) s:request_locate (x, false, roll and ARDOUR.LocateTransportDisposition.MustRoll or ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI) end"
    echo "function roll () s:request_roll (ARDOUR.TransportRequestSource.TRS_UI) end"
    echo "function quarter (q) return Temporal.timepos_t.from_ticks (Temporal.ticks_per_beat * q) end"
    echo "function map (q, bpm, n, d) local tm = (Temporal.TempoMap.fetch_writable or Temporal.TempoMap.write_copy) () tm:set_tempo (Temporal.Tempo (bpm, bpm, 4), quarter (q)) tm:set_meter (Temporal.Meter (n, d), quarter (q)) Temporal.TempoMap.update (tm) print ('mapped ' .. q) end"
    echo "function stop () s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI) end"
    echo "function control (name) local a = p:to_automatable () for k in a:all_automatable_params ():iter () do local c = a:automation_control (k, false) if c:name () == name then return c end end end"
    echo "function tell (what, c) print ('host ' .. what .. ' ' .. string.format ('%.4f', c:get_value ())) end"
    echo "print ('ready')"
  } >"$script"
  # Ardour 7 on JACK now and then fails to register its ports while it starts ("Cannot
  # callback the server in notification thread") and crashes: start it again.
  local try
  for try in 1 2 3; do
    rm -f "$work/$name.in"
    mkfifo "$work/$name.in"
    [ -n "${fresh:-}" ] && rm -rf "$work/session"
    stdbuf -oL "$ardour_lua" -i "$script" <"$work/$name.in" >"$work/lua.log" 2>&1 &
    lua_pid=$!
    pids+=("$lua_pid")
    exec 3>"$work/$name.in"
    for _ in $(seq 600); do
      grep -q '^ready$' "$work/lua.log" && { sleep 1; return 0; }
      kill -0 "$lua_pid" 2>/dev/null || break
      sleep 0.1
    done
    exec 3>&-
    kill "$lua_pid" 2>/dev/null
    wait "$lua_pid" 2>/dev/null
    grep -q 'no plug-in' "$work/lua.log" && break
    echo "ardour: Ardour start $try failed"
  done
  die "Ardour never got ready"
}
close_lua() {
  lua "quit ()"
  exec 3>&-
  wait "$lua_pid" 2>/dev/null
}
# heard WHAT: the value the host last printed for WHAT (tell); reads: what it read, in order.
heard() {
  await "host $1 .*"
  reads+=("$1=$(sed -n "s/^host $1 //p" "$work/lua.log" | tail -n1)")
}

# saved_state: the TORVO state of the saved session, its unprintable bytes as dots: the VST3's
# block lies base64-coded in the session file, the LV2's in its state file in the framework's
# own base64.
saved_state() {
  local coded
  if [ "$format" = vst3 ]; then
    sed -n 's/.*<chunk>\([^<]*\)<\/chunk>.*/\1/p' "$work/session/torvo.ardour" | tr -d ' \n' | base64 -d 2>/dev/null
  else
    coded=$(cat "$work/session/plugins/"*/state*/state.ttl | sed -n 's/.*StateString> "[0-9]*\.\([^"]*\)".*/\1/p' | tail -n1)
    awk -v s="$coded" 'BEGIN { a = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+"
      for (i = 1; i <= length (s); i++) { acc += (index (a, substr (s, i, 1)) - 1) * 2 ^ bits; bits += 6
        while (bits >= 8) { b = acc % 256; acc = int (acc / 256); bits -= 8; printf "%c", (b >= 32 && b < 127) ? b : 46 } } }'
  fi | tr -c '[:print:]' '.'
}

play_format() {
  format=$1
  local uri type
  if [ "$format" = lv2 ]; then uri="urn:smedjeborg:torvo" type=LV2 c1="property-$uri:c1"; else uri="TORVO" type=VST3 c1="C 1"; fi
  reads=()
  fresh=1 open_lua "$format-$2-a" "s = create_session ('$work/session', 'torvo', 48000)" \
    "p = ARDOUR.LuaAPI.new_plugin (s, '$uri', ARDOUR.PluginType.$type, '') if p:isnil () then print ('no plug-in') end" \
    "midi = ARDOUR.ChanCount (ARDOUR.DataType ('midi'), 1)" \
    "t = s:new_midi_track (midi, midi, false, ARDOUR.PluginInfo (), nil, $group, 1, 'tv', ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front ()" \
    "t:add_processor_by_index (p, 0, nil, true)"
  # What the host shows before anything is set: the plug-in's own value.
  lua "tell ('start', control ('$c1'))"
  heard start
  # Starting Ardour may itself cost the server cycles; only the rolling must not.
  local dropped=0 before
  before=$(xruns)
  taken=$(wc -l <"$work/dump.txt")

  # Each case: place the transport, roll, stop, and let the last note-offs arrive.
  lua "at (0, false)"; sleep 0.5; lua "roll ()"; sleep 8.5; lua "stop ()"; sleep 1; take bar1
  lua "at ($((53 * spb / 10)), false)"; sleep 0.5; lua "roll ()"; sleep 4.5; lua "stop ()"; sleep 1; take ppq
  lua "at (0, false)"; sleep 0.5; lua "roll ()"; sleep 2.2; lua "at ($((21 * spb / 2)), true)"; sleep 2.5
  lua "stop ()"; sleep 1; take locate
  lua "p:to_insert ():plugin (0):load_preset (p:to_insert ():plugin (0):preset_by_label ('$program_name'))"
  sleep 0.5
  lua "tell ('program', control ('$c1'))"
  heard program
  lua "at (0, false)"; sleep 0.5; lua "roll ()"; sleep 4.5; lua "stop ()"; sleep 1; take program
  # A value the host sets after its program, saved with the changed mark.
  lua "c1 = control ('$c1') c1:set_value (0.25, PBD.GroupControlDisposition.NoGroup) tell ('set', c1)"
  heard set
  sleep 0.5 # the host hands the value over in its next cycles
  lua "s:save_state ('', false, false, false, false, false) print ('saved')"
  await saved
  dropped=$(($(xruns) - before))
  close_lua
  fresh= open_lua "$format-$2-b" "s = load_session ('$work/session', 'torvo')"
  before=$(xruns)
  taken=$(wc -l <"$work/dump.txt")
  # The host reads the value first, as its window does, then plays and saves the session again.
  lua "tell ('reopened', control ('$c1'))"
  heard reopened
  sleep 0.5
  lua "at (0, false)"; sleep 0.5; lua "roll ()"; sleep 4.5; lua "stop ()"; sleep 1; take reopened
  lua "s:save_state ('', false, false, false, false, false) print ('saved')"
  await saved
  mark=$(saved_state | grep -o 'andrad="[01]"' | head -n1)
  kept=$(saved_state | grep -o '<PARAM id="c1" value="[^"]*"' | head -n1 | sed 's/.*value="//; s/"$//')
  # The reopened session has shown TORVO its first bar, as opening one at its start does.
  lua "p:to_insert ():plugin (0):load_preset (p:to_insert ():plugin (0):preset_by_label ('$steps_name'))"
  lua "map (8, 90, 4, 4)"; await "mapped 8"
  lua "at (448000, false)"; sleep 0.5; lua "roll ()"; sleep 3.5; lua "stop ()"; sleep 1; take tempo-start
  lua "at (90000, false)"; sleep 0.5; lua "roll ()"; sleep 4.5; lua "stop ()"; sleep 1; take tempo-roll
  lua "at (0, false)"; sleep 0.5; lua "roll ()"; sleep 1.2; lua "at (512000, true)"; sleep 2.5
  lua "stop ()"; sleep 1; take tempo-locate
  lua "map (8, 120, 4, 4)"; lua "map (16, 120, 3, 4)"; await "mapped 16"
  lua "at (528000, false)"; sleep 0.5; lua "roll ()"; sleep 3.5; lua "stop ()"; sleep 1; take meter-start
  lua "at (288000, false)"; sleep 0.5; lua "roll ()"; sleep 4; lua "stop ()"; sleep 1; take meter-roll
  dropped=$((dropped + $(xruns) - before))
  close_lua
  # On a loaded machine a session now and then never gets its output to the recorder: a case
  # that heard nothing at all is the host's, and the format plays again. The last try is
  # compared as it is.
  local name
  for name in bar1 ppq locate program reopened tempo-start tempo-roll tempo-locate meter-start meter-roll; do
    [ -s "$work/got-$name.csv" ] || [ "$2" -eq 3 ] || { echo "ardour: $format heard nothing in $name"; return 1; }
  done
  [ "$dropped" -eq 0 ]
}

compare_format() {
  same bar1 "$work/ref-bar1.csv" $((16 * spb))
  same ppq "$work/ref-ppq.csv" $((4 * 48000 - 2048))
  # The locate lands on a block boundary whose frame only the output shows: the first
  # note-on off the sixteenth grid. The render then jumps at that frame.
  local jump
  jump=$(awk -F, '$2 >= 144 && $2 < 160 && $4 > 0 && $1 % 6000 != 0 {print $1; exit}' "$work/got-locate.csv")
  if [ -z "$jump" ]; then
    echo "FAIL $format locate: the jump was never played"; failures=$((failures + 1))
  else
    "$render" --block 1024 --seconds 4.5 --jump-at "$(awk -v j="$jump" 'BEGIN {printf "%.9f", j / 48000}')=10.5" \
      --events "$work/ref-locate.csv" 2>/dev/null
    same locate "$work/ref-locate.csv" $((jump + 2 * 48000))
  fi
  # The locate after the tempo change lands at quarter note 18, at 90 bpm on the sixteenths.
  # The host stops for it a moment, which ends the sounding note early: the song is compared
  # from the jump on.
  jump=$(awk -F, '$2 >= 144 && $2 < 160 && $4 > 0 && $1 % 6000 != 0 {print $1; exit}' "$work/got-tempo-locate.csv")
  if [ -z "$jump" ]; then
    echo "FAIL $format tempo-locate: the jump was never played"; failures=$((failures + 1))
  else
    "$render" --block 1024 --seconds 4.5 "${tempo[@]}" --jump-at "$(awk -v j="$jump" 'BEGIN {printf "%.9f", j / 48000}')=18" \
      --events "$work/ref-tempo-locate.csv" 2>/dev/null
    same tempo-locate "$work/ref-tempo-locate.csv" $((jump + 2 * 48000)) notes "$jump"
  fi
  same program "$work/ref-program.csv" $((4 * 48000 - 2048))
  same reopened "$work/ref-reopened.csv" $((4 * 48000 - 2048))
  # C 1 as the host shows it: the default, the program's (1), what the host set, and that
  # after reopening. Ardour 7's and 8's LV2 controls show only what the host itself set,
  # though the plug-in reports its values; from 9 on they follow the plug-in, as the VST3's do.
  local want="start=0.7000 program=1.0000 set=0.2500 reopened=0.2500"
  [ "$format" = lv2 ] && [ "$major" -lt 9 ] && want="start=0.0000 program=0.0000 set=0.2500 reopened=0.0000"
  if [ "${reads[*]}" = "$want" ]; then
    echo "ok   $format host's C 1: ${reads[*]}"
  else
    echo "FAIL $format host's C 1: ${reads[*]} (expected $want)"; failures=$((failures + 1))
  fi
  if [ "$mark" = 'andrad="1"' ]; then
    echo "ok   $format changed mark kept through the reopened session"
  else
    echo "FAIL $format changed mark: ${mark:-none} in the state saved after reopening"; failures=$((failures + 1))
  fi
  # Saved again, the state holds the value the host set, not the program's.
  if awk -v v="${kept:-x}" 'BEGIN { exit !(v == v + 0 && v + 0 == 0.25) }'; then
    echo "ok   $format C 1 kept in the state saved after reopening ($kept)"
  else
    echo "FAIL $format C 1 in the state saved after reopening: ${kept:-none}, set 0.25"; failures=$((failures + 1))
  fi
  same tempo-start "$work/ref-tempo-start.csv" $((3 * 48000 - 2048)) notes
  same tempo-roll "$work/ref-tempo-roll.csv" $((4 * 48000 - 2048)) notes
  same meter-start "$work/ref-meter-start.csv" $((3 * 48000 - 2048)) notes
  same meter-roll "$work/ref-meter-roll.csv" $((7 * 24000 - 2048)) notes
}

failures=0
for format in ${ARDOUR_FORMATS:-lv2 vst3}; do
  for attempt in 1 2 3; do
    play_format "$format" "$attempt" && break
    echo "ardour: $format run $attempt had xruns or heard nothing"
    [ "$attempt" -eq 3 ] && { echo "ardour: skipped, the server never kept up"; exit 77; }
  done
  compare_format
done
[ "$failures" -eq 0 ]

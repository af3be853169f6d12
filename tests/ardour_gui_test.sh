#!/usr/bin/env bash
# TORVO's window inside Ardour's (the newest installed: 7 on the machine, 9 in the unstable
# root), both formats, under Xvfb with a window manager (openbox) and
# driven with xdotool: a key the panel has no use for (space) reaches the host over the panel and
# rolls and stops its transport, seen in the track's MIDI output; typed into the library's search
# field it stays there; a name typed into the user bank's field is saved as an entry; a search
# shows its first match in the list's first row, and a double click there loads it without the
# host marking its preset changed (VST3); Ctrl+S saves the session; a program chosen on the panel
# becomes the host's preset (VST3; Ardour's LV2 has no way to follow); a controller sent into the
# track after LEARN on the DEEP view drives C 1, the VST3's host control with it, and the session
# saved then plays as torvo-render at that value; the panel's corner makes
# the host's window smaller and then larger again, read back from the window. Pictures (a help
# text over a switched-off step, the library after the search, the window at each size) go to
# ARDOUR_GUI_PICTURES (a folder) when it is set. Skips, saying why, where no display server,
# xdotool or Ardour's window can start.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
art=${2:-$(cat "$build/torvo-artefacts")}
# The newest Ardour installed, or the one ARDOUR_LUA names.
ardour_lua=${ARDOUR_LUA:-$(ls /usr/bin/ardour[0-9]*-lua 2>/dev/null | sort -V | tail -n1)}
major=$(basename "${ardour_lua:-ardour-lua}" | tr -dc 0-9)
for tool in Xvfb openbox xdotool xwininfo import ardour "$ardour_lua" jack_midi_dump; do
  command -v "$tool" >/dev/null || { echo "ardour gui: skipped, ${tool:-ardourN-lua} is not installed"; exit 77; }
done
# Ardour 9 makes a track only with a route group, if an empty one.
group=nil
[ "$major" -ge 9 ] && group="ARDOUR.RouteGroup (s, '')"
work=$(mktemp -d)
export HOME="$work" XDG_CONFIG_HOME="$work/.config" LV2_PATH="$art/LV2"
export JACK_DEFAULT_SERVER="torvo-gui${TORVO_JACK_TAG:+-$TORVO_JACK_TAG}"
pids=()
. "$(dirname "$0")/jack_server.sh"
serve_jack "ardour gui" "$JACK_DEFAULT_SERVER"

exec 5>"$work/display"
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
[ -s "$work/display" ] || { echo "ardour gui: skipped, no display server starts here"; exit 77; }
export DISPLAY=":$(head -n1 "$work/display")"
# The server names its display before it takes clients; a window manager started too soon exits.
for _ in $(seq 50); do xprop -root >/dev/null 2>&1 && break; sleep 0.1; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
for _ in $(seq 50); do xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break; sleep 0.1; done

mkdir -p "$HOME/.vst3" "$XDG_CONFIG_HOME/ardour$major"
touch "$XDG_CONFIG_HOME/ardour$major/.a$major" # no first-start wizard
cp -rp "$art/VST3/TORVO.vst3" "$HOME/.vst3/"
LD_LIBRARY_PATH=/usr/lib/ardour$major /usr/lib/ardour$major/ardour-vst3-scanner -q "$HOME/.vst3/TORVO.vst3" \
  >"$work/scan.log" 2>&1 || die "the VST3 scanner failed"

# Where Ardour's own widgets lie, from the top left of their windows: the engine dialog's
# backend list, and TORVO's entry in the track's processor box in the mixer.
case "$major" in
  7) backend_x=285 processor_x=328 processor_y=187 ;;
  *) backend_x=257 processor_x=249 processor_y=176 ;;
esac

# window NAME [warned]: the id of the first window whose name matches, waiting up to 30 s.
# Ardour 9 warns of the locked memory limit in a small window with no name, before or after
# its engine dialog: with warned, that is dismissed meanwhile.
window() {
  local w
  for _ in $(seq 60); do
    w=$(xdotool search --name "$1" 2>/dev/null | head -n1)
    [ -n "$w" ] && { echo "$w"; return 0; }
    if [ -n "${2:-}" ]; then
      for w in $(xdotool search --onlyvisible --class '^ardour' 2>/dev/null); do
        size "$w"
        [ -z "$(xdotool getwindowname "$w")" ] && [ "$WIDTH" -lt 600 ] && xdotool windowactivate --sync "$w" key Return 2>/dev/null
      done
    fi
    sleep 0.5
  done
  return 1
}
at() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.5}"; }
# origin WINDOW: X and Y of the window's inside on the screen (xdotool's own adds the frame twice).
origin() { eval "$(xwininfo -id "$1" | awk '/Absolute upper-left X/ {print "X=" $4} /Absolute upper-left Y/ {print "Y=" $4}')"; }
# size WINDOW: WIDTH and HEIGHT of the window, as xdotool reads them.
size() { eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(WIDTH|HEIGHT)=')"; }
# on X Y: a click at X, Y of the panel (its top left below the host's bar).
on() { at $((PX + $1)) $((PY + $2)) "${3:-0.5}"; }
picture() { [ -n "${ARDOUR_GUI_PICTURES:-}" ] && mkdir -p "$ARDOUR_GUI_PICTURES" && import -window root "$ARDOUR_GUI_PICTURES/$1.png"; }
heard() { wc -l <"$work/dump.txt"; }
failures=0
check() { if [ "$2" = yes ]; then echo "ok   $format $1"; else echo "FAIL $format $1"; failures=$((failures + 1)); fi; }

# host_c1: the value of the VST3's C 1 the saved session holds; same_value A B: yes when the
# two numbers are equal to within a rounding.
host_c1() { sed -n 's/.*<Controllable name="C 1" .*value="\([^"]*\)".*/\1/p' "$work/session/torvo.ardour" | head -n1; }
same_value() { awk -v a="${1:-x}" -v b="${2:-y}" 'BEGIN { d = a - b; if (a == a + 0 && b == b + 0 && d * d < 1e-8) print "yes" }'; }

# open_panel: Ardour on the session, TORVO's window opened from the mixer, and PX, PY the
# panel's top left.
open_panel() {
  ardour -n -a "$work/session/torvo.ardour" >"$work/ardour.log" 2>&1 &
  ardour_pid=$!
  pids+=("$ardour_pid")
  # The engine dialog, until Ardour has saved its choice once: JACK from the list, then
  # connect to the running server.
  setup=$(window "Audio/MIDI Setup|torvo - Ardour" warned) || { echo "ardour gui: skipped, Ardour's window did not open"; exit 77; }
  if [ "$(xdotool getwindowname "$setup")" = "Audio/MIDI Setup" ]; then
    sleep 2
    origin "$setup"
    at $((X + backend_x)) $((Y + 49)) 1
    at $((X + backend_x - 20)) $((Y + 70)) 2
    origin "$setup"; size "$setup"
    at $((X + WIDTH - 60)) $((Y + HEIGHT - 30))
  fi
  main=$(window "torvo - Ardour" warned) || { picture "$format-not-opened"; die "Ardour did not open the session"; }
  sleep 5
  # The mixer (Alt+M), then TORVO's window from the track's processor box.
  xdotool key alt+m; sleep 2
  origin "$main"
  xdotool mousemove $((X + processor_x)) $((Y + processor_y)) click --repeat 2 --delay 80 1
  plugin=$(window "^tv: TORVO") || die "TORVO's window did not open"
  sleep 3
  # The panel fills the window's width below the host's bar, at its own shape.
  origin "$plugin"; size "$plugin"
  bar=$((HEIGHT - WIDTH * 780 / 1290))
  PX=$X PY=$((Y + bar))
}

# play_back DIR NAME: the session in DIR played headless from the start for 6 s, what the track
# played in got-NAME.csv.
play_back() {
  cat >"$work/play.lua" <<LUA
for b in AudioEngine:available_backends ():iter () do if b.name:find ('^JACK') then AudioEngine:set_backend (b.name, '', '') end end AudioEngine:start (false)
s = load_session ('$1', 'torvo')
s:route_by_name ('tv'):output ():nth (2):connect ('gmon:input')
s:request_locate (0, false, ARDOUR.LocateTransportDisposition.MustStop, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000000)
print ('rolling')
s:request_roll (ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (6000000)
s:request_stop (false, false, ARDOUR.TransportRequestSource.TRS_UI)
ARDOUR.LuaAPI.usleep (1000000)
print ('played')
quit ()
LUA
  taken=$(wc -l <"$work/dump.txt")
  timeout 120 "$ardour_lua" "$work/play.lua" >"$work/play.log" 2>&1
  own=64,123 take "$2"
}

# like_render TEXT NAME MOST ARGS...: the notes of got-NAME.csv in its first 5 s (less two periods)
# are those torvo-render plays with ARGS: keys and times equal, velocities at most MOST apart.
like_render() {
  local text=$1 name=$2 most=$3 apart
  shift 3
  "$build/tools/torvo-render" --block 1024 --seconds 5 "$@" --events "$work/ref-$name.csv" 2>/dev/null
  awk -F, '$1 < 240000 - 2048 && $2 >= 144 && $2 < 160' "$work/ref-$name.csv" >"$work/cut-ref.csv"
  awk -F, '$1 < 240000 - 2048 && $2 >= 144 && $2 < 160' "$work/got-$name.csv" >"$work/cut-got.csv"
  apart=$(paste -d, "$work/cut-ref.csv" "$work/cut-got.csv" | awk -F, 'NF != 8 || $1 != $5 || $2 != $6 || $3 != $7 {print "x"; exit}
    {d = $4 - $8; if (d < 0) d = -d; if (d > m) m = d} END {print m + 0}')
  [ "$(wc -l <"$work/cut-ref.csv")" -eq "$(wc -l <"$work/cut-got.csv")" ] || apart=x
  check "$text ($(wc -l <"$work/cut-got.csv") notes, velocities ${apart} apart)" \
    "$([ -s "$work/cut-ref.csv" ] && [ "$apart" != x ] && [ "$apart" -le "$most" ] && echo yes)"
}

# automation: the session reopened with C 1's automation in Touch mode (which Ardour keeps in
# the file), a pass of the transport from the start in which C 1's knob on the panel is
# dragged down, saved; then, the automation played back headless, what the track played must
# be what torvo-render plays with the values the host recorded set at their times.
automation() {
  sed -i "/automation-id=\"$list\"/ s/state=\"[A-Za-z]*\"/state=\"Touch\"/" "$work/session/torvo.ardour"
  open_panel
  on 700 316
  xdotool key Home space; sleep 2.5
  xdotool mousemove $((PX + 433)) $((PY + 355)) mousedown 1; sleep 0.2
  for s in $(seq 10); do xdotool mousemove $((PX + 433)) $((PY + 355 + 6 * s)); sleep 0.1; done
  xdotool mouseup 1; sleep 1
  picture "$format-automation-dragged"
  on 700 316
  xdotool key space; sleep 1
  rm -f "$work/session/torvo.ardour"
  xdotool key ctrl+s; sleep 3
  kill "$ardour_pid" 2>/dev/null
  wait "$ardour_pid" 2>/dev/null
  # The host's list: quarter notes (1920 ticks each) at 120 bpm, and values.
  awk -v id="$list" 'index ($0, "automation-id=\"" id "\"") {on = 1} on && /^b[0-9]+ / {print substr ($1, 2) / 3840, $2}
    on && /<\/AutomationList>/ {exit}' "$work/session/torvo.ardour" | awk '$1 < 60' >"$work/list.txt"
  local points values
  points=$(wc -l <"$work/list.txt")
  values=$(awk '{print $2}' "$work/list.txt" | sort -u | wc -l)
  check "Touch records the knob dragged on the panel ($points points, $values values)" "$([ "$values" -ge 5 ] && echo yes)"
  local last shown
  last=$(tail -n1 "$work/list.txt" | cut -d' ' -f2)
  shown=$(host_c1)
  check "the host's C 1 follows the knob to where it was let go ($shown, recorded last $last)" "$(same_value "$shown" "$last")"

  sed -i "/automation-id=\"$list\"/ s/state=\"[A-Za-z]*\"/state=\"Play\"/" "$work/session/torvo.ardour"
  play_back "$work/session" played
  local sets=()
  while read -r at v; do sets+=(--set-at "$at:c1=$v"); done <"$work/list.txt"
  # Ardour applies a value at the start of its cycle, glided between points: velocities within 2.
  like_render "what the host plays back is torvo-render at the recorded values" played 2 --program 9 "${sets[@]}"
}

# learned: C 1 chosen in the DEEP view's learn list (its rows section) and LEARN pressed, then a
# controller sent into the track: TORVO takes it as value/127, and the VST3's control in the host
# follows. The session saved then is kept in learned.
learnt=$(awk 'BEGIN { printf "%.9g", 40 / 127 }')
learned() {
  on 1326 29 1 # SIMPLE / DEEP
  on 1200 94 1 # its MIDI page
  on 305 779 1
  on 129 318 1
  # The rows' list is longer than the screen: C 1 comes after A 1..12 and B 1..12.
  xdotool key Right; xdotool key --delay 40 --repeat 25 Down; sleep 0.5
  xdotool key Return; sleep 0.5
  on 684 779 1 # LEARN
  "$build/tests/torvo-jack-cc" "ardour:tv/midi_in 1" 20 40 || die "the controller was not sent"
  sleep 1
  picture "$format-learned"
  on 1326 29 1
  # Saved into a copy: the session stays as the program left it.
  xdotool mousemove $((PX + 700)) $((PY + 316))
  mv "$work/session/torvo.ardour" "$work/program.ardour"
  xdotool key ctrl+s; sleep 3
  rm -rf "$work/learned"; cp -r "$work/session" "$work/learned"
  if [ "$format" = vst3 ]; then
    local shown
    shown=$(host_c1)
    check "the host's C 1 follows a learned controller ($shown, 40/127 = $learnt)" "$(same_value "$shown" "$learnt")"
  fi
  mv "$work/program.ardour" "$work/session/torvo.ardour"
}

for format in ${ARDOUR_FORMATS:-lv2 vst3}; do
  if [ "$format" = lv2 ]; then
    uri="urn:smedjeborg:torvo" type=LV2 c1="property-$uri:c1" list="property-$uri:c1"
  else
    uri="TORVO" type=VST3 c1="C 1" list="parameter-2"
  fi
  rm -rf "$work/session"
  cat >"$work/make.lua" <<LUA
for b in AudioEngine:available_backends ():iter () do if b.name:find ('^JACK') then AudioEngine:set_backend (b.name, '', '') end end AudioEngine:start (false)
s = create_session ('$work/session', 'torvo', 48000)
p = ARDOUR.LuaAPI.new_plugin (s, '$uri', ARDOUR.PluginType.$type, '')
midi = ARDOUR.ChanCount (ARDOUR.DataType ('midi'), 1)
t = s:new_midi_track (midi, midi, false, ARDOUR.PluginInfo (), nil, $group, 1, 'tv', ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front ()
t:add_processor_by_index (p, 0, nil, true)
s:save_state ('', false, false, false, false, false)
print ('made')
quit ()
LUA
  timeout 120 "$ardour_lua" "$work/make.lua" >"$work/make.log" 2>&1
  grep -q '^made$' "$work/make.log" || die "the session was not made"

  open_panel
  jack_midi_dump -a gmon >"$work/dump.txt" 2>/dev/null &
  pids+=($!)
  for _ in $(seq 50); do jack_lsp 2>/dev/null | grep -q '^gmon:input$' && break; sleep 0.1; done
  jack_connect "ardour:tv/midi_out 1" gmon:input || die "cannot connect the track's output"

  # Space over the panel, after a click on it: the transport rolls, then stops.
  on 700 316
  before=$(heard); xdotool key space; sleep 2; rolled=$(heard)
  xdotool key space; sleep 1; stopped=$(heard); sleep 1.5
  check "space over the panel rolls the host's transport" "$([ "$rolled" -gt "$before" ] && echo yes)"
  check "space again stops it" "$([ "$(heard)" -eq "$stopped" ] && echo yes)"

  # Typed into the library's search field, space is the field's.
  on 1413 29 1
  on 600 216
  before=$(heard); xdotool key space; sleep 2
  picture "$format-search-typed"
  check "space in the library's search stays there" "$([ "$(heard)" -eq "$before" ] && echo yes)"

  # A name typed into the user bank's field, after the search field had the keys, and saved.
  on 587 733
  xdotool type --delay 60 "gui $format"; sleep 0.5
  on 1188 732 1
  check "a name typed into the user bank's field is saved" \
    "$([ -s "$HOME/.config/Vinterljus/TORVO/Bank/gui $format.torvo" ] && echo yes)"

  # The list scrolled to its end, then a search: its first match in the first row, loaded by a
  # double click there.
  on 539 310 1
  xdotool key End; sleep 0.5
  # A loaded machine's host may take a while over the list's end before the field has focus.
  on 600 216 1.5
  xdotool key ctrl+a; xdotool type --delay 60 ta; sleep 2
  picture "$format-search-first-row"
  xdotool mousemove $((PX + 539)) $((PY + 310)) click --repeat 2 --delay 80 1; sleep 1
  on 1326 29 1 # SIMPLE / DEEP: back to the panel
  if [ "$format" = vst3 ]; then
    xdotool mousemove $((PX + 700)) $((PY + 316))
    rm -f "$work/session/torvo.ardour"
    xdotool key ctrl+s; sleep 3
    chosen=$(grep -o 'last-preset-uri="[^"]*"' "$work/session/torvo.ardour" 2>/dev/null)
    check "the search's first row holds its first match (${chosen:-none})" "$([[ "$chosen" == *:0007\" ]] && echo yes)"
    check "a double click on it leaves the host's preset unchanged" \
      "$(grep -q 'parameter-changed-since-last-preset="0"' "$work/session/torvo.ardour" && echo yes)"
  fi

  # Two programs on with the panel's ">", then Ctrl+S over the panel: the host saves the
  # session, and the VST3's program is the host's preset too.
  on 1501 754
  on 1501 754
  xdotool mousemove $((PX + 700)) $((PY + 316))
  rm -f "$work/session/torvo.ardour"
  xdotool key ctrl+s; sleep 3
  check "Ctrl+S over the panel saves the session" "$([ -s "$work/session/torvo.ardour" ] && echo yes)"
  if [ "$format" = vst3 ]; then
    chosen=$(grep -o 'last-preset-uri="[^"]*"' "$work/session/torvo.ardour" 2>/dev/null)
    check "the host's preset follows the panel's program (${chosen:-none})" "$([[ "$chosen" == *:0009\" ]] && echo yes)"
    # And the host's control shows the program's C 1, as torvo-render's state of it holds.
    "$build/tools/torvo-render" --program 9 --seconds 0.01 --state-out "$work/program.torvo" 2>/dev/null
    want=$(grep -a -o '<PARAM id="c1" value="[^"]*"' "$work/program.torvo" | sed 's/.*value="//; s/"$//')
    shown=$(host_c1)
    check "the host's C 1 follows the panel's program ($shown, the program's $want)" "$(same_value "$shown" "$want")"
  fi

  learned
  # A help text over a switched-off step.
  on 432 86
  xdotool mousemove $((PX + 440)) $((PY + 246)); sleep 0.2; xdotool mousemove $((PX + 432)) $((PY + 256)); sleep 1.5
  picture "$format-help-over-off-step"
  on 432 86

  # The panel's corner dragged in, then out again: the host's window follows both ways.
  size "$plugin"; opened=$WIDTH
  picture "$format-size-opened"
  drag() {
    xdotool mousemove $((PX + WIDTH - 7)) $((Y + HEIGHT - 7)) mousedown 1; sleep 0.2
    for s in 1 2 3 4 5 6; do xdotool mousemove $((PX + WIDTH - 7 + s * $1)) $((Y + HEIGHT - 7 + s * $2)); sleep 0.15; done
    xdotool mouseup 1; sleep 2
    size "$plugin"
  }
  drag -50 -30
  smaller=$WIDTH
  picture "$format-size-smaller"
  check "the corner makes the host's window smaller ($opened to ${smaller}x$HEIGHT)" "$([ "$smaller" -lt $((opened - 200)) ] && echo yes)"
  drag 30 18
  picture "$format-size-larger"
  check "the corner makes it larger again (${WIDTH}x$HEIGHT)" "$([ "$WIDTH" -gt $((smaller + 100)) ] && echo yes)"
  # The host's window made wider than the panel's shape: the whole panel inside it, and the strip
  # at the right in the panel's face colour (#45463E), neither black nor a part of the panel.
  xdotool windowsize "$plugin" $((WIDTH + 100)) "$HEIGHT"; sleep 2
  size "$plugin"
  picture "$format-size-host-wider"
  edge=$(import -window root -crop 1x1+$((PX + WIDTH - 3))+$((PY + (HEIGHT - bar) / 2)) -depth 8 txt:- | grep -o '#[0-9A-F]\{6\}' | head -n1)
  check "the host's wider window holds the panel and a strip of its colour (${WIDTH}x$HEIGHT, $edge)" "$([ "$edge" = "#45463E" ] && echo yes)"

  kill "$ardour_pid" 2>/dev/null
  wait "$ardour_pid" 2>/dev/null
  play_back "$work/learned" learned
  like_render "the session saved after the learned controller plays as torvo-render at its value" learned 0 --program 9 --set "c1=$learnt"
  [ "$major" -ge 9 ] && [ "$format" = vst3 ] && automation
done
[ "$failures" -eq 0 ]

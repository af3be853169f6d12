#!/usr/bin/env bash
# The built VST3 and LV2, loaded through the framework's plug-in hosting, must show
# every parameter and program, keep their state (every parameter exactly as saved after a
# load), and play what torvo-render plays; the first pass also opens and closes each 200
# times from a worker thread while the message loop runs, and 200 times from one while the
# message thread waits for it without dispatching.
set -uo pipefail
build=$(cd "${1:?build dir}" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
host="$build/tools/torvo-host"
render="$build/tools/torvo-render"
art=${2:-$(cat "$build/torvo-artefacts")}
failures=0
for program in -1 8 300; do
  args=(--seconds 3)
  [ "$program" -ge 0 ] && args+=(--program "$program")
  "$render" "${args[@]}" --events "$work/render.csv" 2>/dev/null
  stress=()
  [ "$program" -lt 0 ] && stress=(--stress 200 --blocked 200)
  for plugin in "$art/VST3/TORVO.vst3" "$art/LV2/TORVO.lv2"; do
    format=${plugin##*.}
    info=$("$host" "$plugin" "$work/$format.csv" "${args[@]}" "${stress[@]}" 2>"$work/host.err")
    status=$?
    if [ "$status" -ne 0 ]; then
      echo "FAIL $format program $program: exit $status: $(tail -n3 "$work/host.err")"; failures=$((failures + 1)); continue
    fi
    params=$(echo "$info" | sed -E 's/.*: ([0-9]+) parameters.*/\1/')
    programs=$(echo "$info" | sed -E 's/.* ([0-9]+) programs.*/\1/')
    own=$("$render" --list-params | wc -l)
    if [ "$params" -lt "$own" ] || [ "$programs" -ne 1024 ]; then
      echo "FAIL $format: $info"; failures=$((failures + 1)); continue
    fi
    # LV2 programs are the bundle's presets in the host's own order; compare the default only.
    if [ "$format" = lv2 ] && [ "$program" -ge 0 ]; then continue; fi
    if cmp -s "$work/render.csv" "$work/$format.csv"; then
      echo "ok   $format program $program: same $(wc -l <"$work/render.csv") events as torvo-render"
    else
      echo "FAIL $format program $program: output differs from torvo-render"; diff "$work/render.csv" "$work/$format.csv" | head -5
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ]

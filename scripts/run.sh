#!/usr/bin/env bash
# Sets up, builds and launches the standalone instrument. Without a display there is no window to
# open, so it says so at once, renders the default program to a MIDI file and prints that file's path.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TORVO_BUILD_DIR:-$root/build}
window=1
# The standalone draws through X11 only; a DISPLAY naming a local server without its socket is as good as none.
if [ -z "${DISPLAY:-}" ]; then
  window=0
elif [[ $DISPLAY =~ ^:([0-9]+) ]] && [ ! -S "/tmp/.X11-unix/X${BASH_REMATCH[1]}" ]; then
  window=0
fi
if [ "$window" -eq 0 ]; then
  echo "run: no display (DISPLAY='${DISPLAY:-}'): the standalone needs a window; rendering the default program to a MIDI file instead" >&2
fi
# Progress goes to stderr, so that without a display stdout holds only the file's path.
bash "$root/scripts/setup.sh" >&2
if [ "$window" -eq 1 ]; then
  bash "$root/scripts/build.sh"
  exec "$(cat "$build/torvo-artefacts")/Standalone/TORVO" "$@"
fi
bash "$root/scripts/build.sh" torvo-render >&2
out="$build/torvo-default.mid"
"$build/tools/torvo-render" --bars 8 -o "$out" >&2
echo "$out"

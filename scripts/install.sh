#!/usr/bin/env bash
# Copies the built plug-ins into the user's own plug-in folders (~/.vst3, ~/.lv2).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TORVO_BUILD_DIR:-$root/build}
art=$(cat "$build/torvo-artefacts" 2>/dev/null) || true
[ -n "$art" ] && [ -d "$art/VST3/TORVO.vst3" ] && [ -d "$art/LV2/TORVO.lv2" ] || { echo "install: build first (bash scripts/build.sh)" >&2; exit 1; }
mkdir -p "$HOME/.vst3" "$HOME/.lv2"
rm -rf "$HOME/.vst3/TORVO.vst3" "$HOME/.lv2/TORVO.lv2"
cp -r "$art/VST3/TORVO.vst3" "$HOME/.vst3/"
cp -r "$art/LV2/TORVO.lv2" "$HOME/.lv2/"
echo "install: TORVO.vst3 -> $HOME/.vst3, TORVO.lv2 -> $HOME/.lv2"

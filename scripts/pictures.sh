#!/usr/bin/env bash
# Draws the documentation pictures (panel, DEEP pages, look sheets) into a folder, by default the
# repository's docs/. Run by hand after a change to the panel's look; the tests never write them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TORVO_BUILD_DIR:-$root/build}
out=$(mkdir -p "${1:-$root/docs}" && cd "${1:-$root/docs}" && pwd)
bash "$root/scripts/build.sh" torvo-tests
# The tests that draw a picture; those named DISABLED_ do nothing else.
TORVO_PICTURES="$out" xvfb-run -a "$build/tests/torvo-tests" --gtest_also_run_disabled_tests \
  --gtest_filter='*.DISABLED_*:LookTest.AboutPicturesOverThePanel:LookTest.LookKnobRowInTheThreeScaleColours:PanelUi.CableMenuWearsThePanelsLook:DeepTest.TheExportControlShowsTheNotesOfTheFile' \
  --gtest_brief=1
echo "pictures: written to $out"

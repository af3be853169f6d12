#!/usr/bin/env bash
# Sets up, builds and launches the standalone instrument.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bash "$root/scripts/setup.sh"
bash "$root/scripts/build.sh"
exec "${TORVO_BUILD_DIR:-$root/build}/Torvo_artefacts/Release/Standalone/TORVO" "$@"

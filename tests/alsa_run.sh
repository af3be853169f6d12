#!/usr/bin/env bash
# Runs a test that needs the ALSA sequencer: here when this kernel has one, else in the
# emulated machine of scripts/guest.sh, else it skips (77) and says why.
set -uo pipefail
[ -c /dev/snd/seq ] && exec "$@"
guest="$(dirname "$0")/../scripts/guest.sh"
if bash "$guest" --ready; then
  exec bash "$guest" "$@"
fi
echo "alsa: skipped, no ALSA sequencer here (/dev/snd/seq) and no emulated machine (qemu-system-x86 and the kernel that scripts/setup.sh unpacks)"
exit 77

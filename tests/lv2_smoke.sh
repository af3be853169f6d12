#!/usr/bin/env bash
# Loads the built LV2 in a real host (jalv) on a dummy JACK server and checks it
# instantiates, shows its ports and keeps running until told to quit.
set -euo pipefail
build=$(cd "${1:?build dir}" && pwd)
export LV2_PATH="${2:-$(cat "$build/torvo-artefacts")}/LV2"
uri=urn:smedjeborg:torvo
work=$(mktemp -d)
export HOME="$work" XDG_CONFIG_HOME="$work/.config"
cleanup() {
  [ -n "${jalv_pid:-}" ] && kill "$jalv_pid" 2>/dev/null || true
  [ -n "${jack_pid:-}" ] && kill "$jack_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

lv2ls >"$work/list"
grep -qx "$uri" "$work/list" || { echo "lv2 smoke: $uri not found in $LV2_PATH"; exit 1; }
lv2info "$uri" >"$work/info"
grep -q "Name: *TORVO" "$work/info" || { echo "lv2 smoke: metadata lacks the name"; exit 1; }

. "$(dirname "$0")/jack_server.sh"
start_jack "$JACK_DEFAULT_SERVER" 256 "$work/jackd.log"
jack_lsp >/dev/null 2>&1 || { echo "lv2 smoke: the JACK server did not start"; cat "$work/jackd.log"; exit 1; }

mkfifo "$work/in"
jalv -n smoke "$uri" <"$work/in" >"$work/jalv.log" 2>&1 &
jalv_pid=$!
exec 3>"$work/in"
ports=""
for _ in $(seq 100); do
  ports=$(jack_lsp 2>/dev/null | grep '^smoke:' || true)
  [ -n "$ports" ] && break
  sleep 0.1
done
[ -n "$ports" ] || { echo "lv2 smoke: no ports"; cat "$work/jalv.log"; exit 1; }
sleep 2
kill -0 "$jalv_pid" || { echo "lv2 smoke: jalv died"; cat "$work/jalv.log"; exit 1; }
echo quit >&3
exec 3>&-
rc=0
wait "$jalv_pid" || rc=$?
jalv_pid=""
[ "$rc" -eq 0 ] || { echo "lv2 smoke: jalv exited $rc"; cat "$work/jalv.log"; exit 1; }
echo "lv2 smoke: ok ($(echo "$ports" | wc -l) ports)"

# Sourced by the JACK tests. start_jack NAME PERIOD LOG starts a dummy server at 48 kHz and
# sets jack_pid. A server of the same name still shutting down makes a new one exit at once,
# and a loaded machine can take seconds to bring one up: try again, and wait.
start_jack() {
  for _ in 1 2 3 4 5; do
    jackd --no-realtime -n "$1" -d dummy -r 48000 -p "$2" >"$3" 2>&1 &
    jack_pid=$!
    for _ in $(seq 200); do jack_lsp >/dev/null 2>&1 && break; kill -0 "$jack_pid" 2>/dev/null || break; sleep 0.1; done
    kill -0 "$jack_pid" 2>/dev/null && return 0
    sleep 1
  done
}

# stop_pids ends the processes listed in the array pids, last started first (a client whose
# server is already gone can hang on quitting), and kills what is left after 3 s.
stop_pids() {
  local i killer
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do kill "${pids[i]}" 2>/dev/null; done
  { sleep 3; kill -9 "${pids[@]}"; } >/dev/null 2>&1 &
  killer=$!
  wait "${pids[@]}" 2>/dev/null
  kill "$killer" 2>/dev/null
}

# serve_jack TAG NAME: the frame of the tests that play through a JACK server. On exit the
# processes in pids stop and $work goes; die TEXT reports with the logs in $work and fails.
# Starts the dummy server NAME with 1024-sample periods.
serve_jack() {
  tag=$1
  trap 'exec 3>&- 4>&- 2>/dev/null; stop_pids; rm -rf "$work"' EXIT
  start_jack "$2" 1024 "$work/jackd.log"
  pids+=("$jack_pid")
  jack_lsp >/dev/null 2>&1 || die "the JACK server did not start"
}
die() { echo "$tag: $*"; for f in "$work"/*.log; do echo "--- $f"; tail -5 "$f"; done; exit 1; }

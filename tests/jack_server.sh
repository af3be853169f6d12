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

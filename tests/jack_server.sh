# Sourced by the JACK tests. The server's name is one of four fixed ones, shared by every build
# on the machine: JACK's registry in /dev/shm holds eight names, and keeps that of a server
# killed without cleaning up until a server of the same name starts. Fresh names (one per
# build or per run) fill it, and then no server starts at all. A test holds its name with a
# lock (fd 9, which its servers and clients inherit) and exports it as JACK_DEFAULT_SERVER.
jack_name() {
  local i
  for _ in $(seq 600); do
    for i in 0 1 2 3; do
      exec 9>"${TMPDIR:-/tmp}/torvo-jack-$i.lock"
      flock -n 9 && { export JACK_DEFAULT_SERVER="torvo-$i"; return 0; }
    done
    sleep 0.5
  done
  echo "jack: all four server names stayed in use" >&2
  return 1
}
jack_name || exit 1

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

# take NAME: the lines $work/dump.txt (a jack_midi_dump) gained since the last take, whose
# count is in taken, as sample,status,data1,data2 in $work/got-NAME.csv, times counted from
# the first event. Controllers set to 0 whose numbers are in own (comma-separated) are the
# host's own and left out.
take() {
  local total
  total=$(wc -l <"$work/dump.txt")
  tail -n +"$((taken + 1))" "$work/dump.txt" | head -n "$((total - taken))" |
    awk -v own="$own" 'function hex(x,  i, v) { v = 0; for (i = 1; i <= length(x); i++) v = v * 16 + index("0123456789abcdef", tolower(substr(x, i, 1))) - 1; return v }
      BEGIN {split(own, list, ","); for (i in list) skip[list[i]] = 1}
      {t = $1 + 0; s = hex($2); d1 = hex($3); d2 = hex($4)}
      s >= 176 && s < 192 && (d1 in skip) && d2 == 0 {next}
      {if (n++ == 0) first = t; printf "%d,%d,%d,%d\n", t - first, s, d1, d2}' \
      >"$work/got-$1.csv"
  taken=$total
}

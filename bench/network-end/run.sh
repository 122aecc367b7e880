#!/usr/bin/env bash
# bench/network-end/run.sh KORVEL [REQUESTS]
# Times the end of a game with REQUESTS (default 20,000) requests in flight
# against a local server that never answers: once after native.requestExit,
# once after SIGTERM. Prints the seconds from the ending event to the
# process's exit, and the processor time the process spent from the mark
# it printed to its exit (user and system, all threads; less swayed by the
# machine's load than the wall time).
set -eu
korvel=$(realpath "$1")
requests=${2:-20000}
here=$(cd "$(dirname "$0")" && pwd)
out=$(mktemp -d)
trap 'kill "$server" 2>/dev/null; rm -rf "$out"' EXIT
python3 "$here/../../tests/fixtures/network/server.py" "$out" >"$out/server.log" 2>&1 &
server=$!
for _ in $(seq 300); do [ -f "$out/port" ] && break; sleep 0.1; done
now() { date +%s.%N; }
for how in requestExit SIGTERM; do
  rm -f "$out/stdout" "$out/times"
  ( cd "$out" && KORVEL_BENCH_REQUESTS=$requests KORVEL_BENCH_END=$how \
      exec /usr/bin/time -f "%U %S" -o "$out/times" "$korvel" --headless --from-files \
      --home "$out/home" "$here" >"$out/stdout" 2>&1 ) &
  timer=$!
  mark=ending
  [ "$how" = SIGTERM ] && mark=waiting
  until grep -q "$mark" "$out/stdout" 2>/dev/null; do
    kill -0 "$timer" 2>/dev/null || { echo "the game ended early"; cat "$out/stdout"; exit 1; }
    sleep 0.01
  done
  start=$(now)
  [ "$how" = SIGTERM ] && pkill -TERM -P "$timer"
  status=0
  wait "$timer" || status=$?
  end=$(now)
  # The game's processor time at its mark (os.clock), against its total.
  at_mark=$(sed -n "s/.*$mark cpu=\([0-9.]*\).*/\1/p" "$out/stdout")
  cpu=$(tail -n 1 "$out/times" | awk -v m="$at_mark" '{printf "%.2f", $1 + $2 - m}')
  printf '%s: %d requests ended in %.2f s (processor %s s, status %d)\n' "$how" "$requests" \
    "$(echo "$end - $start" | bc)" "$cpu" "$status"
done

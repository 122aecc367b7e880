#!/usr/bin/env bash
# bench/network-end/run.sh KORVEL [REQUESTS]
# Times the end of a game with REQUESTS (default 20,000) requests in flight
# against a local server that never answers: once after native.requestExit,
# once after SIGTERM. Prints the seconds from the ending event to the
# process's exit.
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
  rm -f "$out/stdout"
  ( cd "$out" && KORVEL_BENCH_REQUESTS=$requests KORVEL_BENCH_END=$how \
      exec "$korvel" --headless --from-files --home "$out/home" "$here" >"$out/stdout" 2>&1 ) &
  game=$!
  mark=ending
  [ "$how" = SIGTERM ] && mark=waiting
  until grep -q "$mark" "$out/stdout" 2>/dev/null; do
    kill -0 "$game" 2>/dev/null || { echo "the game ended early"; cat "$out/stdout"; exit 1; }
    sleep 0.01
  done
  start=$(now)
  [ "$how" = SIGTERM ] && kill -TERM "$game"
  status=0
  wait "$game" || status=$?
  end=$(now)
  printf '%s: %d requests ended in %.2f s (status %d)\n' "$how" "$requests" \
    "$(echo "$end - $start" | bc)" "$status"
done

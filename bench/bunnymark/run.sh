#!/bin/sh
# Bunnymark: korvel (and, when the `love` package is installed, the same
# scene in LÖVE) unpaced in an 800x600 window under Xvfb, at 1,000 and
# 10,000 bunnies, three interleaved runs each; prints every run, the medians
# and the ratio korvel/LÖVE. Never installs anything.
#
#   bench/bunnymark/run.sh [BUILD_DIR]        (default: build)
#   RUNS=5 COUNTS="1000 10000 20000" bench/bunnymark/run.sh
#   KORVEL=/path/to/korvel KORVEL_ARGS=... bench/bunnymark/run.sh
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset" "$0" "$build"
fi
korvel=${KORVEL:-$build/bin/korvel}
korvel_args=${KORVEL_ARGS---no-pacing}
counter=$build/bench/korvel_alloc_counter.so
runs=${RUNS:-3}
counts=${COUNTS:-1000 10000}
love=$(command -v love || true)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
[ -n "$love" ] || echo "love is not installed: korvel only"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" | head -1; }

for n in $counts; do
    : >"$out/k$n"
    : >"$out/l$n"
    i=1
    while [ "$i" -le "$runs" ]; do
        preload=
        [ -f "$counter" ] && preload=$counter
        BUNNIES=$n LD_PRELOAD=$preload "$korvel" --from-files $korvel_args --size 800x600 \
            --frames 311 "$here/korvel" >"$out/run" 2>&1 || true
        grep -q '^korvel: bunnymark' "$out/run" || { cat "$out/run"; exit 1; }
        grep '^korvel: bunnymark' "$out/run" | sed 's/^korvel: //'
        field ms_per_frame <"$out/run" >>"$out/k$n"
        if [ -n "$love" ]; then
            BUNNIES=$n "$love" "$here/love" >"$out/run" 2>&1 || true
            grep -q '^bunnymark' "$out/run" || { cat "$out/run"; exit 1; }
            grep '^bunnymark' "$out/run"
            field ms_per_frame <"$out/run" >>"$out/l$n"
        fi
        i=$((i + 1))
    done
    k=$(median <"$out/k$n")
    if [ -n "$love" ]; then
        l=$(median <"$out/l$n")
        echo "bunnies=$n median korvel=$k ms love=$l ms ratio=$(echo "$k $l" | awk '{ printf "%.2f", $1 / $2 }')"
    else
        echo "bunnies=$n median korvel=$k ms"
    fi
done

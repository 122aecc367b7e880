#!/bin/sh
# Bunnymark: korvel (and, when the `love` package is installed, the same
# scene in LÖVE) unpaced in an 800x600 window under Xvfb, at 1,000 and
# 10,000 bunnies, in two scenes (corner: every bunny starts at the top-left
# corner with gravity; spread: bunnies scattered evenly, no gravity), korvel
# both pipelined and single-threaded (--no-render-thread), three interleaved
# runs each; prints every run, the medians and the ratios korvel/LÖVE.
# MEMORY=1 measures instead the peak resident memory (GNU time's %M) of
# korvel pipelined and of LÖVE, interleaved, and prints the medians and the
# ratio. Never installs anything (make bench-deps installs LÖVE and time).
#
#   bench/bunnymark/run.sh [BUILD_DIR]        (default: build)
#   RUNS=5 COUNTS="1000 10000 20000" SCENES=spread bench/bunnymark/run.sh
#   MEMORY=1 COUNTS=10000 SCENES=spread bench/bunnymark/run.sh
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
scenes=${SCENES:-corner spread}
love=$(command -v love || true)
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

echo "machine: $(nproc) cores, $(grep -m1 'model name' /proc/cpuinfo | cut -d: -f2 | sed 's/^ //'), load $(cut -d' ' -f1-3 /proc/loadavg)"
[ -n "$love" ] || echo "love is not installed: korvel only"

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR) print v[int((NR + 1) / 2)] }'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p" | head -1; }

run_korvel() { # FILE MODE EXTRA_ARGS...
    file=$1
    mode=$2
    shift 2
    preload=
    [ -f "$counter" ] && preload=$counter
    # shellcheck disable=SC2086
    SCENE=$scene BUNNIES=$n LD_PRELOAD=$preload "$korvel" --from-files $korvel_args "$@" \
        --size 800x600 --frames 311 "$here/korvel" >"$out/run" 2>&1 || true
    grep -q '^korvel: bunnymark' "$out/run" || { cat "$out/run"; exit 1; }
    grep '^korvel: bunnymark' "$out/run" | sed "s/^korvel: //; s/\$/ mode=$mode/"
    field ms_per_frame <"$out/run" >>"$file"
}

ratio() { echo "$1 $2" | awk '{ printf "%.2f", $1 / $2 }'; }

peak() { # FILE COMMAND...: runs it, appends its peak resident memory in MB
    file=$1
    shift
    SCENE=$scene BUNNIES=$n /usr/bin/time -f "peak_kb=%M" "$@" >"$out/run" 2>&1 || true
    grep -q 'bunnymark' "$out/run" || { cat "$out/run"; exit 1; }
    field peak_kb <"$out/run" | awk '{ printf "%.1f\n", $1 / 1024 }' >>"$file"
    echo "$(grep -o 'bunnymark.*' "$out/run" | head -1) peak_mb=$(tail -1 "$file")"
}

if [ -n "${MEMORY:-}" ]; then
    [ -x /usr/bin/time ] || { echo "MEMORY=1 needs GNU time (make bench-deps)"; exit 1; }
    for scene in $scenes; do
        for n in $counts; do
            : >"$out/k$n"
            : >"$out/l$n"
            i=1
            while [ "$i" -le "$runs" ]; do
                # shellcheck disable=SC2086
                peak "$out/k$n" "$korvel" --from-files $korvel_args --size 800x600 --frames 311 \
                    "$here/korvel"
                [ -z "$love" ] || peak "$out/l$n" "$love" "$here/love"
                i=$((i + 1))
            done
            k=$(median <"$out/k$n")
            if [ -n "$love" ]; then
                l=$(median <"$out/l$n")
                echo "scene=$scene bunnies=$n median peak korvel=$k MB love=$l MB ratio=$(ratio "$k" "$l")" \
                    "load $(cut -d' ' -f1-3 /proc/loadavg)"
            else
                echo "scene=$scene bunnies=$n median peak korvel=$k MB"
            fi
        done
    done
    exit 0
fi

for scene in $scenes; do
    for n in $counts; do
        : >"$out/k$n"
        : >"$out/s$n"
        : >"$out/l$n"
        i=1
        while [ "$i" -le "$runs" ]; do
            run_korvel "$out/k$n" pipelined
            run_korvel "$out/s$n" single-thread --no-render-thread
            if [ -n "$love" ]; then
                SCENE=$scene BUNNIES=$n "$love" "$here/love" >"$out/run" 2>&1 || true
                grep -q '^bunnymark' "$out/run" || { cat "$out/run"; exit 1; }
                grep '^bunnymark' "$out/run"
                field ms_per_frame <"$out/run" >>"$out/l$n"
            fi
            i=$((i + 1))
        done
        k=$(median <"$out/k$n")
        s=$(median <"$out/s$n")
        if [ -n "$love" ]; then
            l=$(median <"$out/l$n")
            echo "scene=$scene bunnies=$n median korvel=$k ms korvel_single_thread=$s ms love=$l ms" \
                "ratio=$(ratio "$k" "$l") ratio_single_thread=$(ratio "$s" "$l")"
        else
            echo "scene=$scene bunnies=$n median korvel=$k ms korvel_single_thread=$s ms"
        fi
    done
done

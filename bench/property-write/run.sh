#!/bin/sh
# Property-write benchmark, headless: prints nanoseconds and heap allocations
# per `o.x = v` from Lua.
#   bench/property-write/run.sh [BUILD_DIR]        (default: build)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
korvel=${KORVEL:-$build/bin/korvel}
counter=$build/bench/korvel_alloc_counter.so
preload=
[ -f "$counter" ] && preload=$counter
echo "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
LD_PRELOAD=$preload "$korvel" --headless --from-files --frames 1 "$here" | sed -n 's/^korvel: //p' |
    grep '^property-write'

#!/bin/sh
# Builds Vespra and the benchmarks, then runs one benchmark or all three in
# turn. Each benchmark starts and ends its own Xvfb and programs; the trap
# passes an interrupt on to the one running, which then ends them by PID.
#
# usage: bench/run.sh [startup|timer|load|all] [benchmark options...]
# With "all", give only the options every benchmark takes (--vespra, --reference, --trace).
# The build directory is $VESPRA_BUILD_DIR, or build/ at the top of the tree.
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${VESPRA_BUILD_DIR:-$top/build}
which=${1:-all}
[ $# -gt 0 ] && shift

case $which in
startup | timer | load | all) ;;
*) echo "usage: bench/run.sh [startup|timer|load|all] [options...]" >&2; exit 2 ;;
esac

[ -f "$build/CMakeCache.txt" ] || cmake -S "$top" -B "$build"
cmake --build "$build" --target vespra vespra_floor_clock vespra_bench_startup vespra_bench_timer vespra_bench_load

current=
trap 'if [ -n "$current" ]; then kill "$current" 2>/dev/null || true; wait "$current" || true; fi; exit 130' INT TERM HUP

status=0
run() {
    name=$1
    shift
    "$build/bench/vespra_bench_$name" "$@" &
    current=$!
    wait "$current" || status=$?
    current=
}

if [ "$which" = all ]; then
    for name in startup timer load; do
        echo "== $name"
        run "$name" "$@"
    done
else
    run "$which" "$@"
fi
exit "$status"

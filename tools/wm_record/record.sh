#!/bin/sh
# Records one window manager's sequence into tests/x11/managers/NAME.trace:
#   tools/wm_record/record.sh BUILD_DIR NAME [MANAGER COMMAND...]
# Without a command, the window is recorded with no manager. It starts its own
# Xvfb and the manager, and ends both (by PID) when the recording is done.
set -eu
build=$1
name=$2
shift 2
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../tests/x11/managers/$name.trace"
display=:$(( 200 + $$ % 500 ))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
manager=""
trap 'test -n "$manager" && kill $manager 2>/dev/null; kill $xvfb 2>/dev/null' EXIT
export DISPLAY="$display"
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
if [ $# -gt 0 ]; then
    "$@" >/dev/null 2>&1 &
    manager=$!
    sleep 2
fi
{
    echo "# $name: $*"
    "$build/tools/wm_record/vespra_wm_record"
} >"$out"
echo "wrote $out"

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
number=$(mktemp)
# Xvfb picks a free display itself and writes its number.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$number" >/dev/null 2>&1 &
xvfb=$!
manager=""
trap 'test -n "$manager" && kill $manager 2>/dev/null; kill $xvfb 2>/dev/null; rm -f "$number"' EXIT
for _ in $(seq 100); do test -s "$number" && break; sleep 0.1; done
export DISPLAY=":$(cat "$number")"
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

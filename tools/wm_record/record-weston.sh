#!/bin/sh
# Records weston into tests/x11/managers/weston.trace: weston runs nested in an
# Xvfb through its X11 backend, with Xwayland, and the recorder drives the
# pointer through that Xvfb (XTest into Xwayland would crash Xwayland 22),
# larger than weston's output so that the pointer can enter it.
#   tools/wm_record/record-weston.sh BUILD_DIR
set -eu
build=$1
here=$(cd "$(dirname "$0")" && pwd)
out="$here/../../tests/x11/managers/weston.trace"
runtime=$(mktemp -d)
# Xvfb picks a free display itself and writes its number.
Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$runtime/display" >/dev/null 2>&1 &
xvfb=$!
weston=""
trap 'test -n "$weston" && kill $weston 2>/dev/null; kill $xvfb 2>/dev/null; rm -rf "$runtime"' EXIT
for _ in $(seq 100); do test -s "$runtime/display" && break; sleep 0.1; done
outer=":$(cat "$runtime/display")"
DISPLAY="$outer" XDG_RUNTIME_DIR="$runtime" weston --backend=x11-backend.so --xwayland --width=1024 --height=768 \
    --socket=wayland-record --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston=$!
for _ in $(seq 100); do grep -q "xserver listening on display" "$runtime/weston.log" && break; sleep 0.1; done
inner=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$runtime/weston.log")
sleep 3
{
    echo "# weston: nested in an Xvfb through its X11 backend, with Xwayland"
    DISPLAY="$inner" "$build/tools/wm_record/vespra_wm_record" "$outer"
} >"$out"
echo "wrote $out"

# Sourced by the Wine journeys: a new Wine prefix in $work on a private Xvfb,
# with both D-Bus addresses pointing nowhere, so nothing here can reach the
# host's buses. The journey's cleanup calls end_session, which stops only
# what start_session started; KEEP=1 keeps $work for a look.
work=$(mktemp -d /tmp/vespra-wine-journey.XXXXXX)
xvfb_pid=""

export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
export DBUS_SYSTEM_BUS_ADDRESS=unix:path=/nonexistent
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Waits up to $1 seconds for the command after it to succeed.
wait_for() {
  local limit=$1
  shift
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || return 1
    sleep 0.2
  done
}

# The visible main windows' ids, one a line, and whether there is one.
main_windows() { xdotool search --onlyvisible --name '^Vespra$' 2>/dev/null || true; }
has_main_window() { [ -n "$(main_windows)" ]; }

# A design length in device pixels; a journey at another density redefines it.
device() { echo "$1"; }

# A click at window coordinates $1 $2 of the main window (at $left,$top, its
# designed place unless the journey read another), after a movement over the
# spot, as a hand would make it.
click() {
  local x=$((${left:-219} + $(device "$1"))) y=$((${top:-124} + $(device "$2")))
  xdotool mousemove "$x" "$y"
  sleep 0.05
  xdotool mousemove $((x + 1)) "$y"
  sleep 0.05
  xdotool click 1
  # Past the double-click time, so the next click is one of its own.
  sleep 0.55
}

start_session() {
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
  xvfb_pid=$!
  wait_for 10 test -s "$work/display" || fail "Xvfb did not start"
  export DISPLAY=:$(cat "$work/display")
  wineboot -i >"$work/boot.log" 2>&1 || fail "wineboot -i failed"
}

end_session() {
  [ -d "$WINEPREFIX" ] && wineserver -k 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  [ -n "${KEEP:-}" ] || rm -rf "$work"
}

#!/usr/bin/env bash
# The real Vespra.exe under Wine on a private Xvfb, with a relay trace of the
# calls that guard the countdown: a second start shows the running window and
# ends with status 0, also when background mode hid it; the execution state
# keeps the system awake exactly while counting; the notification-area icon
# comes on the tick that leaves a minute (Wine's systray channel traces the
# program's Shell_NotifyIconW), a click on it shows the hidden window, and it
# goes in edit mode; a killed first instance does not block the next start.
#
# Safety as in smoke_journey.sh: a new prefix, the buses point nowhere
# (journey_session.sh), and only the processes started here are ended, by
# their PIDs.
#
#   tests/wine/safeguards_journey.sh path/to/Vespra.exe
set -euo pipefail

exe=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
first=""
. "$here/journey_session.sh"
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null || true
  end_session
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*" >&2
  echo "trace: $(calls | tail -20)" >&2
  exit 1
}
start_session
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ \
  /d 'SetThreadExecutionState;ExitWindowsEx;LoadIconW;LoadImageW' /f >/dev/null 2>&1
wineserver -w
windows_dir=$WINEPREFIX/drive_c/windows
printf 000103 >"$windows_dir/Vespra.ini"

# The traced calls of the first instance, one a line: "Function(arguments)",
# and Shell_NotifyIconW as "Shell_NotifyIconW(message".
calls() {
  grep -o 'Call [A-Za-z0-9]*\.[A-Za-z]*([^)]*)\|systray:Shell_NotifyIconW dwMessage = [0-9]*' "$work/first.log" 2>/dev/null |
    sed 's/^Call [^.]*\.//; s/^systray:Shell_NotifyIconW dwMessage = /Shell_NotifyIconW(/' || true
}
count() { calls | grep -c "^$1" || true; }
# The last traced call of `name`.
last() { calls | grep "^$1" | tail -1; }

# Conditions for wait_for, read again at every try.
count_is() { [ "$(count "$1")" = "$2" ]; }
awake_is() { [ "$(last SetThreadExecutionState)" = "SetThreadExecutionState($1)" ]; }
visible_is() { [ "$(visible_count)" = "$1" ]; }

visible_count() { main_windows | grep -c . || true; }
start_first() {
  WINEDEBUG=+relay,+systray wine "$exe" >"$work/first.log" 2>&1 &
  first=$!
  # However long Wine takes to bring a session up under load, the window
  # comes or the process ends; the test's own timeout bounds the rest.
  until has_main_window; do
    kill -0 "$first" 2>/dev/null || fail "the first instance ended without a window named Vespra"
    sleep 0.2
  done
  # Wine takes pointer input a moment after the window maps.
  sleep 1
}
# Background mode. Under Wine without a window manager a press on the lit
# picture is now and then not delivered to the window (no SetCapture in the
# trace); a user clicks again, and so does this journey, a few times at most.
hide() {
  for _ in 1 2 3 4; do
    click 185 24
    [ "$(visible_count)" = 0 ] && return 0
  done
  fail "background mode left the window shown"
}
second_start() {
  local status=0
  timeout 30 wine "$exe" >"$work/second.log" 2>&1 || status=$?
  [ "$status" = 0 ] || fail "the second start ended with $status"
}

start_first
wait_for 5 count_is 'SetThreadExecutionState(80000001)' 1 || fail "not kept awake at start"

second_start
[ "$(visible_count)" = 1 ] || fail "$(visible_count) windows after a second start"
echo "second start: status 0, one window"

hide

second_start
wait_for 5 visible_is 1 || fail "the hidden window did not show again"
echo "second start: the hidden window shows again"

# 00:01:03 at start: the icon comes on the third tick, while hidden again.
hide
wait_for 10 count_is 'Shell_NotifyIconW(0$' 1 || fail "no notification icon a minute before"
echo "notification icon added with a minute left"
# Its picture is the 16-pixel one of the icon group (0x10 at 96 dpi), loaded
# for it, not the 32-pixel one shrunk.
icon_load=$(calls | sed -n '/^Shell_NotifyIconW(0$/q; /^Load\(Icon\|Image\)W/p' | tail -1)
case $icon_load in
LoadImageW\(*,00000001,00000001,00000010,00000010,00000000\)) ;;
*) fail "the notification icon was loaded by $icon_load" ;;
esac
echo "its picture is the small icon of 16 pixels"
# Without a desktop tray Wine shows the icon in a window of its own.
tray=$(xdotool search --name '^Wine System Tray$' 2>/dev/null | head -1)
[ -n "$tray" ] || fail "no tray window"
xdotool mousemove --window "$tray" 10 10 click 1
wait_for 5 visible_is 1 || fail "a click on the icon did not show the window"
echo "a click on the icon shows the hidden window"
sleep 0.6

click 47 24  # NEW: edit mode
wait_for 10 count_is 'Shell_NotifyIconW(2$' 1 || fail "edit mode left the icon"
wait_for 10 awake_is 80000000 ||
  fail "edit mode kept the system awake"
echo "edit mode: icon removed, sleep allowed"
# Minutes 00, seconds 03 (the hours are 00 already), then OK.
for point in "125 149" "195 213" "195 213" "160 149" "195 213" "125 183"; do
  click $point
done
click 47 24
wait_for 3 awake_is 80000001 || fail "OK did not keep it awake"
wait_for 10 count_is 'ExitWindowsEx' 1 || fail "no power-off request"
wait_for 5 awake_is 80000000 || fail "awake after the request"
[ "$(count 'Shell_NotifyIconW(0$')" = 1 ] || fail "a warning for a countdown of three seconds"
echo "awake again on OK, released after the request; no icon for three seconds"

# The request ends this prefix's session; the next start begins a new one.
wait "$first" 2>/dev/null || true
first=""
wineserver -w
start_first
kill -KILL "$first"
wait "$first" 2>/dev/null || true
first=""
wait_for 10 visible_is 0 || fail "the killed instance's window stayed"
start_first
echo "a killed first instance does not block the next start"
echo "safeguards journey: passed"

#!/usr/bin/env bash
# The real Vespra.exe under Wine on a private Xvfb, driven with XTest
# pointer events: the window appears at 219,124 with its rounded shape; NEW,
# the keypad and OK store 000003 in the prefix's Windows directory; about
# four seconds later the program calls ExitWindowsEx with flags 13.
#
# Safety: Wine's ExitWindowsEx runs "wineboot --end-session --shutdown
# --force --kill", which ends the session of this prefix's wineserver only.
# The prefix is new and the buses point nowhere (journey_session.sh), and only
# the processes started here are ended.
#
#   tests/wine/smoke_journey.sh path/to/Vespra.exe
set -euo pipefail

exe=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
. "$here/journey_session.sh"
trap end_session EXIT
start_session
# The relay trace is limited to the one call we look for.
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d user32.ExitWindowsEx /f >/dev/null 2>&1
wineserver -w
windows_dir=$WINEPREFIX/drive_c/windows
rm -f "$windows_dir/Vespra.ini"

WINEDEBUG=+relay wine "$exe" >"$work/vespra.log" 2>&1 &

main_window() { xdotool search --onlyvisible --name '^Vespra$' 2>/dev/null | head -1; }
has_main_window() { [ -n "$(main_window)" ]; }
wait_for 30 has_main_window || fail "no visible window named Vespra"
window=$(main_window)
info=$(xwininfo -id "$window" -shape)
left=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
top=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
extents=$(awk '/Window shape extents/ {print $4}' <<<"$info")
[ "$left,$top" = "219,124" ] || fail "window at $left,$top, not 219,124"
# The system's CreateRoundRectRgn(0, 0, 250, 125, 20, 20), right and
# bottom edges excluded as Windows does.
[ "$extents" = "249x124+0+0" ] || fail "shape extents $extents"
echo "window $window at $left,$top, shape extents $extents"

# Rounded: the corner is outside the shape (the black root shows), the middle
# of the top edge and the clock's field are inside.
sleep 1
xwd -id "$window" -silent >"$work/window.xwd"
pixel() { python3 "$here/window_pixel.py" "$work/window.xwd" "$1" "$2"; }
for corner in "1 1" "247 1" "1 122" "247 122"; do
  [ "$(pixel $corner)" = "000000" ] || fail "corner $corner is drawn"
done
[ "$(pixel 200 300)" = "000000" ] || fail "the lower half is drawn"
[ "$(pixel 125 1)" != "000000" ] || fail "the top edge is not drawn"
[ "$(pixel 30 100)" != "000000" ] || fail "the field is not drawn"

new_or_ok=(47 24)
hour=(90 149) minute=(125 149) second=(160 149)
zero=(195 213) three=(125 183)
click "${new_or_ok[@]}"
for key in hour zero zero minute zero zero second zero three; do
  declare -n point=$key
  click "${point[@]}"
done
xdotool mousemove $((219 + 47)) $((124 + 24))
sleep 0.05
xdotool mousemove $((219 + 48)) $((124 + 24))
sleep 0.05
xdotool click 1
accepted=$(date +%s.%N)

wait_for 3 test -f "$windows_dir/Vespra.ini" || fail "no Vespra.ini in the Windows directory"
stored=$(cat "$windows_dir/Vespra.ini")
[ "$stored" = "000003" ] && [ "$(stat -c %s "$windows_dir/Vespra.ini")" = 6 ] || fail "Vespra.ini holds '$stored'"
echo "Vespra.ini holds $stored"

called() { grep -q 'Call user32.ExitWindowsEx(0000000d,00000000)' "$work/vespra.log"; }
wait_for 10 called || fail "no ExitWindowsEx(13) call; trace: $(grep -i exitwindows "$work/vespra.log" | head -3)"
elapsed=$(echo "$(date +%s.%N) - $accepted" | bc)
echo "ExitWindowsEx(0x0000000d, 0) after ${elapsed}s"
awk -v t="$elapsed" 'BEGIN { exit !(t > 3.0 && t < 6.5) }' || fail "the call came after ${elapsed}s, not about 4s"
[ "$(grep -c 'Call user32.ExitWindowsEx' "$work/vespra.log")" = 1 ] || fail "more than one ExitWindowsEx call"
echo "smoke journey: passed"

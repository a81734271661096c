#!/usr/bin/env bash
# The real Vespra.exe under Wine on a private Xvfb, driven with XTest
# pointer events, at a screen density of DPI dots per inch (Wine's LogPixels,
# 96 unless given): the window appears at 219,124 design pixels with its
# rounded shape and the icons of that DPI, all scaled by DPI / 96 to the
# nearest quarter; at 96 it shows the very pixels of the headless rendering
# under Wine (the clock aside, which has counted on), in edit mode too. A drag
# by the background moves it; NEW, the keypad and OK store 000003 in the
# prefix's Windows directory; about four seconds later the program calls
# ExitWindowsEx with flags 13.
#
# Safety: Wine's ExitWindowsEx runs "wineboot --end-session --shutdown
# --force --kill", which ends the session of this prefix's wineserver only.
# The prefix is new and the buses point nowhere (journey_session.sh), and only
# the processes started here are ended.
#
#   tests/wine/smoke_journey.sh path/to/Vespra.exe RENDERINGS [DPI [FONT]]
#
# RENDERINGS holds collapsed.png and expanded.png of the Windows ui tests,
# rendered in a prefix without FONT. FONT, when given, is installed in the
# prefix first, as a user installs a face: one that claims to be "Roboto
# Condensed" must change nothing.
set -euo pipefail

exe=$(realpath "$1")
renderings=$(realpath "$2")
dpi=${3:-96}
font=${4:+$(realpath "$4")}
# What each DPI gives: scale, window place, shape extents (the system's
# CreateRoundRectRgn(0, 0, 250, 125, 20, 20) leaves out its right and bottom
# edges, then each device pixel takes the design pixel its centre lies in),
# and the small and big icons.
case $dpi in
  96) scale=1 place=219,124 extents=249x124+0+0 icons="Icon (16 x 16) Icon (32 x 32) " ;;
  144) scale=1.5 place=329,186 extents=373x186+0+0 icons="Icon (24 x 24) Icon (48 x 48) " ;;
  *) echo "no expectations for $dpi dpi" >&2; exit 2 ;;
esac
here=$(dirname "$(realpath "$0")")
. "$here/journey_session.sh"
trap end_session EXIT
start_session
# The relay trace is limited to the one call we look for.
wine reg add 'HKCU\Software\Wine\Debug' /v RelayInclude /t REG_SZ /d user32.ExitWindowsEx /f >/dev/null 2>&1
wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
if [ -n "$font" ]; then
  cp "$font" "$WINEPREFIX/drive_c/windows/Fonts/"
  wine reg add 'HKLM\Software\Microsoft\Windows NT\CurrentVersion\Fonts' /v "Roboto Condensed (TrueType)" \
    /t REG_SZ /d "$(basename "$font")" /f >/dev/null 2>&1
fi
wineserver -w
windows_dir=$WINEPREFIX/drive_c/windows
rm -f "$windows_dir/Vespra.ini"

WINEDEBUG=+relay wine "$exe" >"$work/vespra.log" 2>&1 &

wait_for 30 has_main_window || fail "no visible window named Vespra"
window=$(main_windows | head -1)
# The window's place, and the shape's extents, from the X server.
read_place() {
  local info
  info=$(xwininfo -id "$window" -shape)
  left=$(awk '/Absolute upper-left X/ {print $4}' <<<"$info")
  top=$(awk '/Absolute upper-left Y/ {print $4}' <<<"$info")
  shown=$(awk '/Window shape extents/ {print $4}' <<<"$info")
}
read_place
[ "$left,$top" = "$place" ] || fail "window at $left,$top, not $place"
[ "$shown" = "$extents" ] || fail "shape extents $shown, not $extents"
echo "window $window at $left,$top at $dpi dpi, shape extents $shown"
# The window's own icons, which Wine hands on as _NET_WM_ICON: the small and
# big sizes of the screen's DPI, taken from the executable's icon group.
shown_icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | sort | tr '\n' ' ')
[ "$shown_icons" = "$icons" ] || fail "window icons: $shown_icons"

# A design length in device pixels, rounded as the toolkit rounds.
device() { awk -v v="$1" -v s="$scale" 'BEGIN { d = v * s; printf "%d", d < 0 ? -int(-d + 0.5) : int(d + 0.5) }'; }

# Rounded: the corner is outside the shape (the black root shows), the middle
# of the top edge and the clock's field are inside.
sleep 1
xwd -id "$window" -silent >"$work/window.xwd"
pixel() { /usr/bin/python3 "$here/window_image.py" pixel "$work/window.xwd" "$1" "$2"; }
# Pixels in a window rectangle are the headless rendering's, bar an inner one.
matches() { /usr/bin/python3 "$here/window_image.py" matches "$work/window.xwd" "$renderings/$1" "${@:2}"; }
at() { pixel "$(device "$1")" "$(device "$2")"; }
for corner in "1 1" "247 1" "1 122" "247 122"; do
  [ "$(at $corner)" = "000000" ] || fail "corner $corner is drawn"
done
[ "$(at 200 300)" = "000000" ] || fail "the lower half is drawn"
[ "$(at 125 1)" != "000000" ] || fail "the top edge is not drawn"
[ "$(at 30 100)" != "000000" ] || fail "the field is not drawn"
if [ "$dpi" = 96 ]; then
  clock=(45 55 206 106)
  matches collapsed.png 0 0 249 124 "${clock[@]}" || fail "the window is not the headless rendering"
  /usr/bin/python3 "$here/window_image.py" clock "$work/window.xwd" "$renderings/collapsed.png" "${clock[@]}" ||
    fail "the clock is not drawn as in the headless rendering"
fi

# A drag by the background, the clock's field below the digits.
xdotool mousemove $((left + $(device 125))) $((top + $(device 115)))
sleep 0.05
xdotool mousedown 1
for step in 1 2 3; do
  xdotool mousemove $((left + $(device 125) + 10 * step)) $((top + $(device 115) + 7 * step))
  sleep 0.05
done
xdotool mouseup 1
sleep 0.55
before="$left,$top"
read_place
moved_x=$((left - ${before%,*})) moved_y=$((top - ${before#*,}))
[ $((moved_x - 30)) -ge -2 ] && [ $((moved_x - 30)) -le 2 ] && [ $((moved_y - 21)) -ge -2 ] &&
  [ $((moved_y - 21)) -le 2 ] || fail "a drag by 30,21 moved the window by $moved_x,$moved_y"
echo "dragged by $moved_x,$moved_y to $left,$top"

new_or_ok=(47 24)
hour=(90 149) minute=(125 149) second=(160 149)
zero=(195 213) three=(125 183)
click "${new_or_ok[@]}"
# Off OK, whose tip would lie over the fields.
xdotool mousemove $((left + $(device 125))) $((top + $(device 115)))
sleep 0.3
read_place
# Expanded, the shape is as high as it is wide: CreateRoundRectRgn(0, 0, 250, 250, 20, 20).
width=${extents%%x*}
[ "$shown" = "${width}x$width+0+0" ] || fail "expanded shape extents $shown"
if [ "$dpi" = 96 ]; then
  xwd -id "$window" -silent >"$work/window.xwd"
  # The fields with their "00" as the headless rendering draws them.
  matches expanded.png 50 50 200 108 || fail "the fields are not the headless rendering"
fi
for key in hour zero zero minute zero zero second zero three; do
  declare -n point=$key
  click "${point[@]}"
done
xdotool mousemove $((left + $(device 47))) $((top + $(device 24)))
sleep 0.05
xdotool mousemove $((left + $(device 47) + 1)) $((top + $(device 24)))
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

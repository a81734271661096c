#!/usr/bin/env bash
# The real Vespra.exe under Wine as a screen reader and a keyboard-only user
# meet it: CLIENT (tests/wine/msaa_client.cpp) walks its windows through
# AccessibleObjectFromWindow, reads the clock and the buttons, presses NEW,
# the keypad and OK by accDoDefaultAction, and 120000 is stored; then keys
# alone (Ctrl+N, digits, Tab, Enter, sent through XTest) store 023015, and
# Ctrl+Q closes the program. The prefix is new, the buses point nowhere
# (journey_session.sh), and only the processes started here are ended.
#
#   tests/wine/accessibility_journey.sh path/to/Vespra.exe path/to/msaa_client.exe
set -euo pipefail

exe=$(realpath "$1")
client=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
. "$here/journey_session.sh"
trap end_session EXIT
start_session
windows_dir=$WINEPREFIX/drive_c/windows
rm -f "$windows_dir/Vespra.ini"

wine "$exe" >"$work/vespra.log" 2>&1 &
vespra=$!
wait_for 30 has_main_window || fail "no visible window named Vespra"

read_tree() { { wine "$client" "$@" 2>"$work/client.log" || true; } | tr -d '\r'; }
expect() { grep -qE -- "$1" <<<"$tree" || fail "$2; the client read:"$'\n'"$tree"; }

tree=$(read_tree tree)
expect '^client "Vespra" \[\]$' "no window Vespra"
expect '^  statictext "(01:00:00|00:59:[0-5][0-9])" value=(01:00:00|00:59:[0-5][0-9]) \[\]$' "no clock"
for button in "Закрыть" "Фоновый режим" "Ввести новое время"; do
  expect "^  pushbutton \"$button\" \\[\\] action=Press\$" "no button $button"
done
expect '^  pushbutton "7" \[offscreen unavailable\] action=Press$' "the keypad is not off screen"
echo "read the window: clock, buttons, keypad off screen"

tree=$(read_tree walk)
expect '^walk "Vespra": [0-9]+ elements, forward in order, back in order, a window object above$' "not navigable"
echo "walked the window by accNavigate, in order both ways, and up to its window"

tree=$(read_tree press "Ввести новое время" wait "Час" beside 1 right beside 1 down beside 0 up beside 6 left \
  press 1 press 2 tree press "Принять новое время" gone "Час")
for line in "1 right -> 2" "1 down -> 6" "0 up -> 5" "6 left -> none"; do
  expect "^beside $line\$" "the keypad's neighbours by accNavigate"
done
expect '^  text "Час" value=12 \[selected focused\] action=Press$' "hours not typed into"
expect '^  pushbutton "Фоновый режим" \[unavailable\] action=Press$' "background mode not unavailable while editing"
expect '^press Принять новое время -> done$' "OK not pressed"
wait_for 3 test -f "$windows_dir/Vespra.ini" || fail "no Vespra.ini after OK"
[ "$(cat "$windows_dir/Vespra.ini")" = 120000 ] || fail "Vespra.ini holds '$(cat "$windows_dir/Vespra.ini")'"
echo "set 12:00:00 through accDoDefaultAction; Vespra.ini holds 120000"

rm -f "$windows_dir/Vespra.ini"
# No window manager: the keyboard goes where the pointer is, here the
# background below the clock, which no key needs.
xdotool mousemove $((219 + 125)) $((124 + 115))
sleep 0.3
xdotool key --delay 100 ctrl+n 0 2 Tab 3 0 Tab 1 5 Return
wait_for 5 test -f "$windows_dir/Vespra.ini" || fail "no Vespra.ini after the keys"
[ "$(cat "$windows_dir/Vespra.ini")" = 023015 ] || fail "keys stored '$(cat "$windows_dir/Vespra.ini")'"
echo "set 02:30:15 with keys alone; Vespra.ini holds 023015"

xdotool key ctrl+q
wait_for 10 bash -c "! kill -0 $vespra 2>/dev/null" || fail "Ctrl+Q did not close the program"
echo "Ctrl+Q closed the program"

#!/usr/bin/env bash
# The MSI as an administrator meets it, under Wine on a private Xvfb:
# msiexec /i /qn puts Vespra.exe and its notices under Program Files, a
# Start menu shortcut and an uninstall entry with version and publisher; the
# shortcut starts the program; msiexec /x /qn takes away every file and
# registry key the install added.
#
# Safety as in smoke_journey.sh: a new prefix, the buses point nowhere
# (journey_session.sh), and only what was started here is ended.
#
#   tests/wine/msi_journey.sh path/to/source path/to/build
set -euo pipefail
source=$(realpath "$1")
build=$(realpath "$2")
here=$(dirname "$(realpath "$0")")
. "$here/journey_session.sh"
trap end_session EXIT
export SOURCE_DATE_EPOCH=1700000000
"$source/scripts/package-win32" "$build" "$work/release" >/dev/null
msi=$(ls "$work"/release/Vespra-*.msi)
version=$(sed -n 's/^project(Vespra VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
start_session
wineserver -w
drive=$WINEPREFIX/drive_c

# The files and the registry keys of the prefix, apart from what Wine itself
# changes while running (temporary files, logs, its own counters, its display
# driver's keys) and the Windows Installer's own cache folder and root keys,
# which every Windows has and Wine makes at the first install (what is
# cached or registered in them counts).
files() {
  (cd "$drive" && find . -path ./windows/temp -prune -o -path ./users -prune -o ! -path ./windows/Installer -print | sort)
}
keys() {
  local hive
  for hive in HKEY_LOCAL_MACHINE HKEY_CURRENT_USER; do
    wine regedit /E "$work/$hive.reg" "$hive" >/dev/null 2>&1
    iconv -f UTF-16LE -t UTF-8 "$work/$hive.reg" | tr -d '\r' | grep '^\[' |
      grep -v -i -e '\\Software\\Wine\\' -e '\\Explorer\\' -e '\\Perflib' -e '\\RecentDocs' \
        -e '\\Control\\Video\\' -e '\\Classes\\Installer\(\\Features\|\\Products\|\\UpgradeCodes\)\?\]$'
  done | sort
}
files >"$work/files-before"
keys >"$work/keys-before"

wine msiexec /i "$(winepath -w "$msi")" /qn >"$work/install.log" 2>&1 || fail "msiexec /i failed: $(cat "$work/install.log")"
wineserver -w
installed=$(winepath -u "$(wine cmd /c echo %ProgramFiles% 2>/dev/null | tr -d '\r')")/Vespra
for file in Vespra.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  [ -f "$installed/$file" ] || fail "$file is not in $installed"
done
cmp "$installed/Vespra.exe" "$build/Vespra.exe" || fail "the installed Vespra.exe is not the build's"
shortcut=$(find "$drive" -iname 'Vespra.lnk' -ipath '*Start Menu*' | head -1)
[ -n "$shortcut" ] || fail "no Start menu shortcut"
uninstall=$(wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s 2>/dev/null | tr -d '\r')
grep -q "DisplayName.*REG_SZ.*Vespra" <<<"$uninstall" || fail "no uninstall entry: $uninstall"
grep -q "DisplayVersion.*REG_SZ.*$version" <<<"$uninstall" || fail "the uninstall entry has no version $version"
grep -q "Publisher.*REG_SZ.*Vespra" <<<"$uninstall" || fail "the uninstall entry has no publisher"
# The snapshots see what the install added, so they would see it stay.
keys >"$work/keys-installed"
comm -13 "$work/keys-before" "$work/keys-installed" | grep -q 'CurrentVersion\\Uninstall\\{' ||
  fail "the registry snapshot does not see the uninstall entry"
files >"$work/files-installed"
comm -13 "$work/files-before" "$work/files-installed" | grep -q '/Vespra/Vespra.exe$' ||
  fail "the file snapshot does not see Vespra.exe"
echo "installed: $installed, shortcut $(basename "$shortcut"), uninstall entry $version by Vespra"

# The shortcut, opened as the shell opens it.
wine start /unix "$shortcut" >"$work/start.log" 2>&1
wait_for 60 has_main_window || fail "the shortcut did not start Vespra"
window=$(main_windows | head -1)
pid=$(xdotool getwindowpid "$window")
echo "the shortcut starts Vespra (window $window)"
kill "$pid"
wait_for 30 test -z "$(main_windows)" || fail "Vespra did not end"
wineserver -w

wine msiexec /x "$(winepath -w "$msi")" /qn >"$work/uninstall.log" 2>&1 || fail "msiexec /x failed: $(cat "$work/uninstall.log")"
wineserver -w
files >"$work/files-after"
keys >"$work/keys-after"
left_files=$(comm -13 "$work/files-before" "$work/files-after")
left_keys=$(comm -13 "$work/keys-before" "$work/keys-after")
[ -z "$left_files" ] || fail "files left after msiexec /x: $left_files"
[ -z "$left_keys" ] || fail "registry keys left after msiexec /x: $left_keys"
echo "msiexec /x removed every file and key the install added"
echo "msi journey: passed"

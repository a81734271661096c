#!/usr/bin/env bash
# What Vespra.exe must be: a 32-bit PE GUI program for Intel 80386 under
# 1 MB, with its icon at every size, its version record and pictures,
# importing no DLL outside Windows. Each picture is an RCDATA resource named by its file name in upper
# case, holding the file's very bytes.
#
#   tests/wine/check_executable.sh path/to/Vespra.exe [picture-file...]
set -euo pipefail
exe=$1
shift
fail() { echo "FAIL: $*" >&2; exit 1; }

description=$(file -b "$exe")
[[ $description == "PE32 executable (GUI) Intel 80386"* ]] || fail "file says: $description"
size=$(stat -c %s "$exe")
[ "$size" -lt 1048576 ] || fail "$size bytes, not under 1 MB"

resources=$(wrestool -l "$exe")
grep -q 'type=group_icon' <<<"$resources" || fail "no icon: $resources"
grep -q 'type=version' <<<"$resources" || fail "no version record: $resources"
# The icon group: the 16-color 32 x 32 image and the drawing with alpha at
# every size from 96 to 192 dpi and 256 pixels.
work=$(mktemp -d /tmp/vespra-exe-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
wrestool -x --type=group_icon --name=1 "$exe" >"$work/icon.ico"
sizes=$(icotool -l "$work/icon.ico" 2>/dev/null | sed -E 's/.*--width=([0-9]+) --height=([0-9]+) --bit-depth=([0-9]+).*/\1x\2x\3/' | sort -V | tr '\n' ' ')
[ "$sizes" = "16x16x32 20x20x32 24x24x32 32x32x4 32x32x32 40x40x32 48x48x32 64x64x32 256x256x32 " ] || fail "icon group sizes: $sizes"

version=$(wrestool -x --raw -t16 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr -d '\000')
for text in 041904E3 "ProductName" "Vespra" "FileVersion" "1.0.0.1" "Выключение Windows" \
    "CompanyNameVespra" "LegalCopyright© 2026 Разработчики Vespra"; do
  grep -qF "$text" <<<"$version" || fail "the version record lacks '$text'"
done

for picture in "$@"; do
  name=$(basename "$picture" | tr '[:lower:]' '[:upper:]')
  grep -qF -- "--type=10 --name='$name' " <<<"$resources" || fail "no RCDATA $name: $resources"
  wrestool -x --raw --type=10 --name="$name" "$exe" | cmp -s - "$picture" || fail "RCDATA $name differs from $picture"
done

# Windows' own DLLs only: no C++ runtime, pthread or libjpeg DLL.
allowed="^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|msvcrt)\.dll$"
imports=$(i686-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ {print $3}')
while read -r dll; do
  [[ $dll =~ $allowed ]] || fail "imports $dll"
done <<<"$imports"
echo "Vespra.exe: $size bytes; icons $sizes; $# embedded files; imports $(echo $imports)"

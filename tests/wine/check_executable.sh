#!/usr/bin/env bash
# What Vespra.exe must be: a 32-bit PE GUI program for Intel 80386 under
# 1 MB, with its icon, version record and pictures, importing no DLL outside
# Windows. Each picture is an RCDATA resource named by its file name in upper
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
version=$(wrestool -x --raw -t16 "$exe" | iconv -f UTF-16LE -t UTF-8 -c | tr -d '\000')
for text in 041904E3 "ProductName" "Vespra" "FileVersion" "1.0.0.1" "Выключение Windows"; do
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
echo "Vespra.exe: $size bytes; $# pictures; imports $(echo $imports)"

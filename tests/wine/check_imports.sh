#!/usr/bin/env bash
# Vespra.exe runs from Windows XP SP3 on: its header says OS and subsystem
# version 5.1, and every function it imports is in the table with a first
# Windows version no newer than XP SP3. An import missing from the table, a
# newer one, a secure (_s) or locale (_l) function of msvcrt.dll, or a table
# row nothing imports any more fails.
#
#   tests/wine/check_imports.sh path/to/Vespra.exe path/to/windows_imports.tsv
set -euo pipefail
exe=$1
table=$2
floor=5.1.3
fail() { echo "FAIL: $*" >&2; exit 1; }

headers=$(i686-w64-mingw32-objdump -p "$exe")
field() { awk -v name="$1" '$1 == name {print $2; exit}' <<<"$headers"; }
os="$(field MajorOSystemVersion).$(field MinorOSystemVersion)"
subsystem="$(field MajorSubsystemVersion).$(field MinorSubsystemVersion)"
[ "$os" = 5.1 ] || fail "OS version $os, not 5.1"
[ "$subsystem" = 5.1 ] || fail "subsystem version $subsystem, not 5.1"

# "DLL function" per import, from the import tables objdump prints.
imports=$(awk '/DLL Name:/ {dll = $3; next}
               dll != "" && NF == 3 && $1 ~ /^[0-9a-f]+$/ && $2 ~ /^[0-9]+$/ {print dll, $3}
               /^$/ {dll = ""}' <<<"$headers" | sort -u)
[ -n "$imports" ] || fail "no imports read from $exe"
known=$(grep -v '^#' "$table" | awk -F'\t' 'NF >= 3 {print $1, $2}' | sort -u)

missing=$(comm -23 <(echo "$imports") <(echo "$known"))
[ -z "$missing" ] || fail "imports missing from $table: $(echo $missing)"
stale=$(comm -13 <(echo "$imports") <(echo "$known"))
[ -z "$stale" ] || fail "rows of $table nothing imports: $(echo $stale)"

newer=$(grep -v '^#' "$table" | awk -F'\t' -v floor="$floor" 'NF >= 3 {print $3, $1, $2}' |
  while read -r version dll function; do
    [ "$(printf '%s\n%s\n' "$version" "$floor" | sort -V | tail -1)" = "$floor" ] || echo "$dll!$function ($version)"
  done)
[ -z "$newer" ] || fail "imports newer than Windows XP SP3: $(echo $newer)"
# The CRT's secure (_s) and locale (_l) functions first came with Vista's
# msvcrt.dll, whatever version a row gives them.
crt_vista=$(awk '$1 == "msvcrt.dll" && $2 ~ /_[sl]$/ {print $1 "!" $2}' <<<"$imports")
[ -z "$crt_vista" ] || fail "imports newer than Windows XP SP3: $(echo $crt_vista) (msvcrt.dll of Vista on)"
echo "Vespra.exe: OS and subsystem version $os; $(wc -l <<<"$imports") imports, none newer than Windows XP SP3"

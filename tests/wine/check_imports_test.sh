#!/usr/bin/env bash
# check_imports.sh against made-up executables: a stand-in objdump prints the
# header and import table of each case, so every way the check must pass or
# fail is seen without building a program for it.
#
#   tests/wine/check_imports_test.sh path/to/check_imports.sh
set -euo pipefail
check=$1
work=$(mktemp -d /tmp/vespra-import-check-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir "$work/bin"
printf '#!/bin/sh\ncat "$2"\n' >"$work/bin/i686-w64-mingw32-objdump"
chmod +x "$work/bin/i686-w64-mingw32-objdump"

# The dump of an executable with OS and subsystem version $1 importing
# "DLL function" pairs, one a line, from standard input.
dump() {
  printf 'MajorOSystemVersion\t%s\nMinorOSystemVersion\t%s\n' "${1%.*}" "${1#*.}"
  printf 'MajorSubsystemVersion\t%s\nMinorSubsystemVersion\t%s\n\n' "${1%.*}" "${1#*.}"
  local last="" hint=1 dll function
  while read -r dll function; do
    if [ "$dll" != "$last" ]; then
      [ -z "$last" ] || echo
      printf '\tDLL Name: %s\n\tvma:  Hint/Ord Member-Name Bound-To\n' "$dll"
      last=$dll
    fi
    printf '\t9abd8\t %4d  %s\n' "$hint" "$function"
    hint=$((hint + 1))
  done
  echo
}

table() { printf '# dll\tfunction\tversion\tminimum supported client\n'; printf '%s\t%s\t%s\tquoted\n' "$@"; }

failures=0
# expect pass|fail WHAT-THE-FAILURE-SAYS: runs the check on $work/exe, $work/table.
expect() {
  local output status=0
  output=$(PATH="$work/bin:$PATH" bash "$check" "$work/exe" "$work/table" 2>&1) || status=$?
  if [ "$1" = pass ] && [ $status -ne 0 ]; then
    echo "case '$case': expected a pass, got: $output"; failures=$((failures + 1))
  elif [ "$1" = fail ] && { [ $status -eq 0 ] || [[ $output != *"$2"* ]]; }; then
    echo "case '$case': expected a failure saying '$2', got (status $status): $output"; failures=$((failures + 1))
  fi
}

imports=$'KERNEL32.dll Sleep\nmsvcrt.dll malloc'

case="every import listed, none newer than XP SP3"
dump 5.1 <<<"$imports" >"$work/exe"
table KERNEL32.dll Sleep 5.1 msvcrt.dll malloc 4.0 >"$work/table"
expect pass

case="a header that asks for Vista"
dump 6.0 <<<"$imports" >"$work/exe"
expect fail "OS version 6.0"

case="an import the table lacks"
dump 5.1 <<<"$imports"$'\nUSER32.dll GetDpiForWindow' >"$work/exe"
expect fail "imports missing from $work/table: USER32.dll GetDpiForWindow"

case="a row nothing imports"
dump 5.1 <<<"$imports" >"$work/exe"
table KERNEL32.dll Sleep 5.1 msvcrt.dll malloc 4.0 KERNEL32.dll GetTickCount64 6.0 >"$work/table"
expect fail "rows of $work/table nothing imports: KERNEL32.dll GetTickCount64"

case="a function newer than XP SP3"
dump 5.1 <<<$'KERNEL32.dll GetTickCount64\nmsvcrt.dll malloc' >"$work/exe"
table KERNEL32.dll GetTickCount64 6.0 msvcrt.dll malloc 4.0 >"$work/table"
expect fail "newer than Windows XP SP3: KERNEL32.dll!GetTickCount64 (6.0)"

for function in strcpy_s _strtol_l; do
  case="msvcrt.dll's $function, though its row says NT 4.0"
  dump 5.1 <<<"$imports"$'\n'"msvcrt.dll $function" >"$work/exe"
  table KERNEL32.dll Sleep 5.1 msvcrt.dll malloc 4.0 msvcrt.dll "$function" 4.0 >"$work/table"
  expect fail "newer than Windows XP SP3: msvcrt.dll!$function"
done

[ $failures -eq 0 ] || exit 1
echo "check_imports.sh: every case passed or failed as it must"

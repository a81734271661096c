#!/usr/bin/env bash
# check_notices.sh against made-up linker maps: every part named passes; a
# library the table does not know, or one whose notice heading is missing,
# fails.
#
#   tests/wine/check_notices_test.sh path/to/check_notices.sh path/to/linked_parts.tsv
set -euo pipefail
check=$1 table=$2
work=$(mktemp -d /tmp/vespra-notices-check-test.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A map of the form GNU ld writes, loading crt2.o and taking members from
# the archives given.
map() {
  echo "LOAD /usr/i686-w64-mingw32/lib/crt2.o"
  for archive in "$@"; do echo "LOAD $archive"; done
  echo "LOAD dll stuff"
  echo "Archive member included to satisfy reference by file (symbol)"
  echo
  for archive in "$@"; do
    echo "$archive(member.o)"
    echo "                              CMakeFiles/objects.a(main.cpp.obj) (Symbol)"
  done
  echo
  echo "Discarded input sections"
  echo
  echo " .text          0x00000000        0x0 /usr/lib/libignored.a(x.o)"
}
printf '== libjpeg-turbo ==\r\n\r\ntext\r\n== mingw-w64 runtime ==\r\n== GCC runtime libraries ==\r\n' >"$work/all.txt"
grep -v 'GCC runtime' "$work/all.txt" >"$work/no-gcc.txt"

failures=0
expect() {
  local want=$1 what=$2 notices=$3
  shift 3
  map "$@" >"$work/map"
  local got=pass
  bash "$check" "$work/map" "$work/$notices" "$table" >"$work/out" 2>&1 || got=fail
  if [ "$got" != "$want" ]; then
    echo "FAIL: $what: expected $want, got $got: $(cat "$work/out")" >&2
    failures=$((failures + 1))
  fi
}
expect pass "every part named" all.txt ../deps/libjpeg.a /usr/lib/gcc/libstdc++.a /usr/lib/libmingwex.a \
  ../ui/libvespra_ui.a /usr/lib/libkernel32.a
expect fail "a library the table does not know" all.txt ../deps/libjpeg.a /usr/lib/libpng16.a
expect fail "a part without its notice" no-gcc.txt ../deps/libjpeg.a /usr/lib/gcc/libgcc.a
expect pass "a discarded archive is no part" no-gcc.txt ../deps/libjpeg.a
[ $failures = 0 ] && echo "notice check: all cases as expected"
exit $failures

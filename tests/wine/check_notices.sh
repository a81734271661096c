#!/usr/bin/env bash
# Every file the linker put into Vespra.exe (the archives members were taken
# from and the objects loaded directly, by its map) is named by a heading of
# the release's THIRD-PARTY-NOTICES.txt, through the table of linked parts.
# A library that comes in without a notice fails the release.
#
#   tests/wine/check_notices.sh Vespra.map THIRD-PARTY-NOTICES.txt linked_parts.tsv
set -euo pipefail
map=$1 notices=$2 table=$3

# The map's own list: "LOAD file.o" lines, and "archive.a(member)" at the
# start of a line in the section of archive members it included.
linked=$(awk '
  /^LOAD .*\.(o|obj|res)$/ { print $2 }
  /^Archive member included/ { members = 1; next }
  /^(Discarded input sections|Memory Configuration|Allocating common symbols)/ { members = 0 }
  members && /^[^ \t(][^ \t]*\.a\(/ { sub(/\(.*/, ""); print }' "$map" | sed 's|.*/||' | sort -u)
[ -n "$linked" ] || { echo "FAIL: $map names no linked file" >&2; exit 1; }

# The headings, CR or not.
headings=$(sed -n 's/\r$//; s/^== \(.*\) ==$/\1/p' "$notices")
status=0
while read -r file; do
  notice=""
  while IFS=$'\t' read -r pattern heading; do
    case $pattern in "#"* | "") continue ;; esac
    # shellcheck disable=SC2053  # the table's patterns are globs
    if [[ $file == $pattern ]]; then notice=$heading; break; fi
  done <"$table"
  case $notice in
  "") echo "FAIL: $file is linked into Vespra.exe but not in $(basename "$table")" >&2; status=1 ;;
  Vespra | Windows) ;;
  *) grep -qxF "$notice" <<<"$headings" || { echo "FAIL: $file ($notice) has no notice in $(basename "$notices")" >&2; status=1; } ;;
  esac
done <<<"$linked"
[ $status = 0 ] && echo "notices name every linked part: $(tr '\n' ' ' <<<"$linked")"
exit $status

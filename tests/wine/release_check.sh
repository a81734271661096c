#!/usr/bin/env bash
# The release made from this build, twice: the same bytes both times; the
# zip holds Vespra.exe, README.txt, LICENSE.txt and THIRD-PARTY-NOTICES.txt
# in that order, all dated SOURCE_DATE_EPOCH, the text files with CRLF line
# ends; the notices carry what the licences ask; the MSI's summary says what
# and whose it is.
#
#   tests/wine/release_check.sh path/to/source path/to/build
set -euo pipefail
source=$1 build=$2
work=$(mktemp -d /tmp/vespra-release-check.XXXXXX)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
export SOURCE_DATE_EPOCH=1700000000

"$source/scripts/package-win32" "$build" "$work/one" >/dev/null
sleep 1.1  # a clock that leaked into either file would show
"$source/scripts/package-win32" "$build" "$work/two" >/dev/null
for file in "$work"/one/*; do
  cmp "$file" "$work/two/$(basename "$file")" || fail "$(basename "$file") differs between two runs"
done
zip=$(ls "$work"/one/Vespra-*-win32.zip)
msi=$(ls "$work"/one/Vespra-*.msi)
version=$(sed -n 's/^project(Vespra VERSION \([0-9.]*\) .*/\1/p' "$source/CMakeLists.txt")
[ "$(basename "$zip")" = "Vespra-$version-win32.zip" ] || fail "zip named $(basename "$zip")"
[ "$(basename "$msi")" = "Vespra-$version.msi" ] || fail "MSI named $(basename "$msi")"

listing=$(unzip -Z -T "$zip" | awk '/^[-r]/ { print $(NF-1), $NF }')
[ "$(awk '{ print $2 }' <<<"$listing" | tr '\n' ' ')" = "Vespra.exe README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt " ] ||
  fail "zip members: $listing"
[ "$(awk '{ print $1 }' <<<"$listing" | sort -u)" = "20231114.221320" ] || fail "zip dates: $listing"

mkdir "$work/unzipped"
unzip -q "$zip" -d "$work/unzipped"
cmp "$work/unzipped/Vespra.exe" "$build/Vespra.exe" || fail "the zip's Vespra.exe is not the build's"
for text in README.txt LICENSE.txt THIRD-PARTY-NOTICES.txt; do
  file="$work/unzipped/$text"
  [ "$(grep -c $'[^\r]$\|^$' "$file" || true)" = 0 ] || fail "$text has lines without CRLF"
done
notices=$work/unzipped/THIRD-PARTY-NOTICES.txt
for text in "This software is based in part on the work of the Independent JPEG Group." \
    "The Modified (3-clause) BSD License" "Apache License" "Version 2.0, January 2004" \
    'renamed to the family "Vespra Condensed"' "GCC RUNTIME LIBRARY EXCEPTION" "Upstream-Name: mingw-w64"; do
  grep -qF "$text" "$notices" || fail "the notices lack '$text'"
done
grep -qF "таймер выключения для Windows" "$work/unzipped/README.txt" || fail "README.txt has no Russian part"
head -c 3 "$work/unzipped/README.txt" | cmp -s - <(printf '\357\273\277') || fail "README.txt has no byte-order mark"

summary=$(msiinfo suminfo "$msi")
grep -q "Subject: Vespra $version" <<<"$summary" || fail "MSI summary: $summary"
grep -q "Created: Tue Nov 14 22:13:20 2023" <<<"$summary" || fail "MSI summary not dated SOURCE_DATE_EPOCH: $summary"
properties=$(msiinfo export "$msi" Property)
for property in "Manufacturer	Vespra" "ProductVersion	$version" "UpgradeCode	{5D0E8B8A-6F5B-4C73-9B0B-2E7C2E41A9C4}"; do
  grep -qF "$property" <<<"$properties" || fail "MSI property '$property' missing: $properties"
done
echo "release: reproducible zip and MSI, notices complete"

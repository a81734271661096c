#!/usr/bin/env bash
# Builds the source package of the tree in DIR into OUT: the upstream tarball
# of the files git would commit (no VCS data, no build directories, no
# debian/), reproducible from the same tree, and dpkg-source's debian tarball
# and .dsc beside it. Prints the .dsc's path.
#   source_package.sh DIR OUT
set -euo pipefail
source_dir=$(realpath "$1")
out=$(realpath "$2")
upstream=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Version | sed 's/-[^-]*$//')
stamp=$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Timestamp)
tree="$out/vespra-$upstream"
rm -rf "$tree"
mkdir -p "$tree"
if git -C "$source_dir" rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  # Committed and new files alike, as a release from this tree would hold them.
  while IFS= read -r -d '' file; do
    [ -e "$source_dir/$file" ] && printf '%s\0' "$file"
  done < <(git -C "$source_dir" ls-files -z --cached --others --exclude-standard) >"$out/files"
else
  (cd "$source_dir" && find . -path ./.git -prune -o -path './build' -prune -o -path './build-*' -prune \
    -o -path './obj-*' -prune -o -type f -print0) >"$out/files"
fi
tar -C "$source_dir" --null -T "$out/files" -cf - | tar -C "$tree" -xf -
rm -f "$out/files"
tar -C "$out" --exclude="vespra-$upstream/debian" --sort=name --mtime="@$stamp" --owner=0 --group=0 --numeric-owner \
  -cf - "vespra-$upstream" | xz -9 >"$out/vespra_$upstream.orig.tar.xz"
(cd "$out" && dpkg-source -b "vespra-$upstream" >/dev/null)
rm -rf "$tree"
ls "$out"/vespra_*.dsc

#!/usr/bin/env bash
# The installed layout, the desktop entry, and the .deb with its computed
# dependencies. Arguments: the source and the build directory.
set -euo pipefail
source_dir=$1
build_dir=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

desktop-file-validate "$source_dir/resources/vespra.desktop"

DESTDIR="$work/root" cmake --install "$build_dir" --prefix /usr >/dev/null
for f in usr/bin/vespra usr/share/applications/vespra.desktop \
         usr/share/icons/hicolor/32x32/apps/vespra.png usr/share/icons/hicolor/128x128/apps/vespra.png; do
  [ -e "$work/root/$f" ] || { echo "not installed: $f"; exit 1; }
done

(cd "$work" && cpack -G DEB --config "$build_dir/CPackConfig.cmake" -B "$work/deb" >/dev/null)
deb=$(ls "$work"/deb/*.deb)
depends=$(dpkg-deb --field "$deb" Depends)
echo "Depends: $depends"
for lib in libc6 libx11-6 libxext6 libfreetype6 libfontconfig1 libsystemd0 fonts-liberation; do
  case "$depends" in *"$lib"*) ;; *) echo "missing dependency: $lib"; exit 1 ;; esac
done
contents=$(dpkg-deb --contents "$deb")
case "$contents" in *./usr/bin/vespra*) ;; *) echo "the package lacks the program"; exit 1 ;; esac
echo "package ok"

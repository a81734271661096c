#!/usr/bin/env bash
# The Debian package as a packager and a user meet it: built with
# dpkg-buildpackage from a clean copy of the tree, checked by lintian,
# appstreamcli and desktop-file-validate, installed with apt, started, then
# purged without a trace. It installs into the real system, so one run at a
# time holds a lock, and the package is purged whatever happens.
# Arguments: the source directory, and the journeys built against /usr/bin/vespra.
set -euo pipefail
source_dir=$1
installed_journeys=$2
skip=77  # the test's SKIP_RETURN_CODE

sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo -n true 2>/dev/null || { echo "skipped: installing the package needs root or sudo without a password"; exit $skip; }
  sudo="sudo -n"
fi
lock=/run/lock/vespra-package-test.lock
# Present while this test has the package installed: a run that was killed
# outright (a ctest timeout) leaves it, and the next run purges its leftover.
ours=/run/lock/vespra-package-test.installed
exec 9>"$lock"
flock -w 1800 9

work=$(mktemp -d)
chmod 755 "$work"  # apt's unprivileged fetcher reads the .deb from here
# apt waits for a dpkg lock another run of apt holds; its chatter shows on failure.
apt_get() {
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get -y -qq -o DPkg::Lock::Timeout=600 "$@" >"$work/apt.log" 2>&1 ||
    { cat "$work/apt.log"; return 1; }
}
purge() {
  apt_get purge vespra
  $sudo rm -f "$ours"
}
cleanup() {
  if [ -e "$ours" ]; then purge || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

if dpkg-query -W -f='${Status}' vespra 2>/dev/null | grep -q "install ok installed"; then
  if [ ! -e "$ours" ]; then
    echo "skipped: vespra is installed on this system, and the test would replace it"
    exit $skip
  fi
  purge
fi

echo "== dpkg-buildpackage in a clean copy"
# The tree as git would commit it: no VCS data, no build directories.
mkdir "$work/vespra"
tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' -cf - . | tar -C "$work/vespra" -xf -
if ! (cd "$work/vespra" && DEB_BUILD_OPTIONS=parallel=4 dpkg-buildpackage -b -us -uc) >"$work/build.log" 2>&1; then
  tail -40 "$work/build.log"
  exit 1
fi
version=$(dpkg-parsechangelog -l "$work/vespra/debian/changelog" -S Version)
deb="$work/vespra_${version}_$(dpkg --print-architecture).deb"
changes=$(ls "$work"/vespra_"${version}"_*.changes)
ls "$work"/*.deb

echo "== lintian"
# Info tags fail too: the package is clean of them (hardening-no-bindnow,
# desktop-entry-lacks-keywords-entry were among them), so a new one is a
# regression. Tags left on purpose are overridden, with the reason, in debian/.
# Its own scratch files (it leaves some) go with the work directory.
# The package follows the newest policy (tests/package/chroot_test.sh runs
# each release's lintian); bookworm's does not know it yet.
suppress=()
[ "$(. /etc/os-release; echo "${VERSION_CODENAME:-}")" = bookworm ] && suppress=(--suppress-tags newer-standards-version)
if ! report=$(TMPDIR="$work" lintian --fail-on error,warning,info --info --display-experimental "${suppress[@]}" "$changes" 2>&1); then
  echo "$report"
  exit 1
fi
grep -v "running with root privileges" <<<"$report" || true

echo "== appstreamcli, desktop-file-validate"
root="$work/root"
dpkg-deb -x "$deb" "$root"
# --no-net: the test must not need the network for the metadata's URLs.
report=$(appstreamcli validate-tree --pedantic --strict --no-net "$root" 2>&1) || true
# AppStream before 1.0 (bookworm) does not know the developer block yet; that
# note is the only one allowed.
notes=$(grep -E '^ *[EWIP]:' <<<"$report" | grep -Ev '^ *I: io\.github\.vespra\.vespra:[0-9]+: unknown-tag developer$' || true)
if [ -n "$notes" ] || ! grep -Eq '^(✔ Validation was successful|✘ Validation failed: infos: 1)' <<<"$report"; then
  echo "$report"; exit 1
fi
echo "$report"
desktop-file-validate "$root"/usr/share/applications/*.desktop

echo "== apt install"
$sudo touch "$ours"
apt_get install "$deb"
[ "$(command -v vespra)" = /usr/bin/vespra ] || { echo "vespra is not /usr/bin/vespra"; exit 1; }
[ "$(man -w vespra)" = /usr/share/man/man1/vespra.1.gz ] || { echo "man -w vespra: $(man -w vespra 2>&1)"; exit 1; }
# man finds it only under a Russian locale, which a build machine may lack.
[ -f /usr/share/man/ru/man1/vespra.1.gz ] || { echo "no Russian man page"; exit 1; }
for size in 16 22 24 32 48 64 128 256; do
  icon=/usr/share/icons/hicolor/${size}x${size}/apps/vespra.png
  file "$icon" | grep -q "PNG image data, $size x $size, 8-bit/color RGBA" || { echo "bad icon: $(file "$icon")"; exit 1; }
done
[ -f /usr/share/icons/hicolor/scalable/apps/vespra.svg ] || { echo "no scalable icon"; exit 1; }

echo "== the installed program under Xvfb with a mock logind"
# Its own Xvfb and a private system bus for each journey: the start in its
# shape, counting down, and a typed time that ends in one PowerOff(false).
"$installed_journeys" --gtest_brief=1 \
  --gtest_filter='*StartsAtItsPlaceInItsShapeShowingOneHourThenCountsDown*:*ANewTimeTypedOnTheKeypadIsStoredAndEndsInOneRequest*'

echo "== apt purge"
purge
if dpkg-query -W -f='${Status}' vespra 2>/dev/null | grep -qv "not-installed"; then
  echo "dpkg still knows vespra: $(dpkg-query -W -f='${Status}' vespra)"
  exit 1
fi
# Every file of the package, and its own documentation directory.
left=""
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then left+=" $path"; fi
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\.||; /\/$/d; /^$/d'; echo /usr/share/doc/vespra)
[ -z "$left" ] || { echo "left behind:$left"; exit 1; }
echo "package ok"

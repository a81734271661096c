#!/usr/bin/env bash
# The package as Debian builds it, on every release it is for: the source
# package of the tree is built in clean buildd chroots of bookworm, trixie and
# unstable at once (its Build-Depends installed by apt-get build-dep, the
# headless tests run by dh_auto_test), checked by that release's lintian,
# appstreamcli and desktop-file-validate, installed, smoke-tested by its
# autopkgtest and purged without a trace. The chroots come from the mirror of
# the machine's apt sources; each release's base is made by mmdebstrap once a
# week and kept in ~/.cache/vespra-chroots with the packages apt fetched.
# Nothing is installed on this machine: each run unpacks its own copies.
#   chroot_test.sh SOURCE_DIR
set -euo pipefail
shopt -s inherit_errexit
source_dir=$(realpath "$1")
here=$(dirname "$(realpath "$0")")
skip=77  # the test's SKIP_RETURN_CODE: no mirror can be reached
suites=(bookworm trixie unstable)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vespra-chroots
# Make jobs per chroot: the three build at once on a machine others share.
jobs=${VESPRA_CHROOT_JOBS:-$(( $(nproc) / 6 > 0 ? $(nproc) / 6 : 1 ))}

if [ "$(id -u)" -ne 0 ]; then
  exec sudo -n -- "$0" "$@" || { echo "the chroots need root, or sudo without a password"; exit 1; }
fi

# The Debian archive the machine installs from: the suite of its own release.
mirror=$(apt-get indextargets --format '$(REPO_URI) $(CODENAME) $(ORIGIN)' 'Identifier: Packages' |
  awk '$3 == "Debian" && $2 !~ /-/ { print $1; exit }')
[ -n "$mirror" ] || { echo "no Debian archive in the apt sources"; exit 1; }
work=$(mktemp -d /var/tmp/vespra-chroots.XXXXXX)
trap 'rm -rf "$work"' EXIT
trap 'exit 1' INT TERM HUP
reachable=0
for suite in "${suites[@]}"; do
  /usr/lib/apt/apt-helper -qq download-file "${mirror%/}/dists/$suite/InRelease" "$work/InRelease" >/dev/null 2>&1 &&
    reachable=1
done
[ $reachable -eq 1 ] || { echo "skipped: the mirror $mirror cannot be reached"; exit $skip; }
# One maintainer address, defined in debian/control and used everywhere else.
maintainer=$(sed -n 's/^Maintainer: //p' "$source_dir/debian/control")
address=$(sed 's/.*<\(.*\)>/\1/' <<<"$maintainer")
grep -qxF "Upstream-Contact: $maintainer" "$source_dir/debian/copyright" || { echo "debian/copyright: not $maintainer"; exit 1; }
[ "$(dpkg-parsechangelog -l "$source_dir/debian/changelog" -S Maintainer)" = "$maintainer" ] ||
  { echo "debian/changelog: not $maintainer"; exit 1; }
grep -qF "<update_contact>$address</update_contact>" "$source_dir"/resources/*.metainfo.xml ||
  { echo "the AppStream metadata: not $address"; exit 1; }
mkdir -p "$cache" "$work/source"
"$here/source_package.sh" "$source_dir" "$work/source" >/dev/null
chmod -R a+rX "$work/source"

# The base of a release: a buildd chroot. The package lists stay, so a run
# with every package in the cache needs nothing from the mirror. A mirror that
# is a snapshot serves unstable's Release past its Valid-Until: this tests a
# build, not the archive.
recipe=(--variant=buildd --skip=cleanup/apt/lists --aptopt='APT::Keep-Downloaded-Packages "true"'
  --aptopt='Acquire::Retries "3"' --aptopt='Acquire::Check-Valid-Until "false"')
# Made again each week, and when the recipe or mmdebstrap changes.
base() {
  local suite=$1 key tarball
  key=$(printf '%s\n' "$suite" "$mirror" "$(mmdebstrap --version)" "$(date -u +%G-%V)" "${recipe[*]}" |
    sha256sum | cut -c1-16)
  tarball="$cache/$suite-$key.tar"
  if [ ! -f "$tarball" ]; then
    rm -rf "$cache/$suite"-*.tar
    mmdebstrap --quiet "${recipe[@]}" "$suite" "$tarball.part.tar" "$mirror" >&2
    mv "$tarball.part.tar" "$tarball"
  fi
  echo "$tarball"
}

# Everything one release does, inside its chroot.
in_chroot() {
  cat <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive LC_ALL=C.UTF-8
apt_get() {
  # A cached package list may name versions the mirror has replaced.
  apt-get -y -q -o APT::Keep-Downloaded-Packages=true "$@" >>/build/apt.log 2>&1 ||
    { apt-get -q update >>/build/apt.log 2>&1 && apt-get -y -q -o APT::Keep-Downloaded-Packages=true "$@" >>/build/apt.log 2>&1; } ||
    { tail -30 /build/apt.log; return 1; }
}
echo "== apt-get build-dep"
apt_get build-dep ./build/vespra_*.dsc
echo "== dpkg-buildpackage, as a user"
useradd --create-home builder
chown -R builder /build
su builder -c "cd /build && dpkg-source -x vespra_*.dsc vespra >/dev/null &&
  cd vespra && DEB_BUILD_OPTIONS=parallel=$JOBS dpkg-buildpackage -us -uc" >/build/build.log 2>&1 ||
  { grep -m1 -B40 -A5 -E 'error:|\*\*\*Failed|[0-9]+ - .*\(Failed\)' /build/build.log; tail -20 /build/build.log; exit 1; }
grep -E '^[0-9]+% tests passed' /build/build.log
# Warning-free with each release's compiler.
if grep -E '^[^ :]+:[0-9]+:([0-9]+:)? warning: ' /build/build.log; then echo "compiler warnings"; exit 1; fi
echo "no compiler warnings ($(gcc -dumpfullversion))"
apt_get install --no-install-recommends lintian appstream desktop-file-utils autopkgtest
echo "== lintian $(dpkg-query -W -f='${Version}' lintian)"
# Everything down to pedantic and experimental tags fails. One source builds
# on all three: an older lintian is not asked to know the newest policy, and
# unstable's is not asked to drop what bookworm still needs (compat 13, the
# fields its dpkg has no default for). What the package leaves on purpose is
# overridden in debian/ with its reason.
# The appstreamcli check below says which notes on the metadata are allowed:
# lintian's own run of it (not in bookworm's) is left to that.
case $SUITE in
  bookworm) suppress=newer-standards-version ;;
  trixie) suppress=newer-standards-version,appstream-metadata-validation-failed ;;
  *) suppress=package-uses-old-debhelper-compat-version,redundant-priority-optional-field,redundant-rules-requires-root-no-field
     suppress+=,appstream-metadata-validation-failed ;;
esac
report=$(su builder -c "lintian --fail-on error,warning,info,pedantic -EvIL +pedantic --suppress-tags $suppress \
  /build/vespra_*.changes" 2>&1) || { echo "$report"; exit 1; }
grep -v '^N: ' <<<"$report" || true
echo "== appstreamcli $(appstreamcli --version | sed 's/.* //'), desktop-file-validate"
deb=$(ls /build/vespra_*_*.deb)
mkdir /build/root
dpkg-deb -x "$deb" /build/root
status=0
report=$(appstreamcli validate-tree --pedantic --strict --no-net /build/root 2>&1) || status=$?
# Allowed: the homepage, which comes with the project's home (docs/release.md),
# and, before AppStream 1.0 (bookworm), not knowing the developer block.
notes=$(grep -E '^ *[EWIP]:' <<<"$report" |
  grep -Ev '^ *(W: io\.github\.vespra\.vespra:~: url-homepage-missing|I: io\.github\.vespra\.vespra:[0-9]+: unknown-tag developer)$' ||
  true)
if [ -n "$notes" ] || { [ $status -ne 0 ] && ! grep -qE '^ *[EWIP]:' <<<"$report"; }; then
  echo "$report"; exit 1
fi
desktop-file-validate /build/root/usr/share/applications/*.desktop
echo "== apt install"
apt_get install --no-install-recommends "$deb"
vespra --version
echo "== autopkgtest"
# Its dependencies from the mirror first; then it runs in a network namespace
# of its own, where its X server and buses meet no other chroot's (abstract
# sockets belong to the network namespace, and all three pick display :99).
apt_get install --no-install-recommends $(sed -n 's/^Depends: //p' /build/vespra/debian/tests/control | tr -d ' ' |
  tr ',' '\n' | grep -vx vespra)
unshare --net autopkgtest --output-dir /build/autopkgtest --no-built-binaries /build/vespra -- null \
  >/build/autopkgtest.log 2>&1 ||
  { cat /build/autopkgtest.log; exit 1; }
cat /build/autopkgtest/summary
echo "== apt purge"
apt_get purge --autoremove vespra
left=""
while read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then left+=" $path"; fi
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\.||; /\/$/d; /^$/d'; echo /usr/share/doc/vespra)
[ -z "$left" ] || { echo "left behind:$left"; exit 1; }
echo "package ok"
INSIDE
}

# One release: its own copy of the base, its own mounts, which go when the
# namespace ends, and its own processes, which end with it.
release() {
  local suite=$1 tarball root
  tarball=$(base "$suite")
  root="$work/$suite"
  mkdir -p "$root" "$cache/$suite-archives/partial"
  tar -C "$root" -xf "$tarball"
  mkdir -p "$root/build"
  cp "$work/source"/* "$root/build/"
  cp /etc/resolv.conf "$root/etc/resolv.conf"
  in_chroot >"$root/run.sh"
  unshare --mount --pid --fork --kill-child --propagation private -- bash -c '
    set -e
    root=$1
    mount -t proc proc "$root/proc"
    mount --rbind /dev "$root/dev"
    mount -t tmpfs tmpfs "$root/tmp"
    mount -t tmpfs tmpfs "$root/dev/shm"
    mount --bind "$2" "$root/var/cache/apt/archives"
    JOBS=$3 SUITE=$4 chroot "$root" /bin/bash /run.sh' _ "$root" "$cache/$suite-archives" "$jobs" "$suite"
}

main() {
start=$SECONDS
pids=()
for suite in "${suites[@]}"; do
  release "$suite" >"$work/$suite.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!suites[@]}"; do
  if wait "${pids[$i]}"; then status=ok; else status=FAILED; failed=1; fi
  echo "==== ${suites[$i]}: $status"
  cat "$work/${suites[$i]}.log"
done
echo "all releases in $((SECONDS - start)) s"
return $failed
}
# Read to the end before anything runs: bash reads a script as it goes.
main; exit

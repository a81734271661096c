#!/usr/bin/env bash
# Builds one bootable Debian disk for the power-off scenarios with mmdebstrap:
# systemd, dbus, polkitd and logind's PAM module, Xvfb and the X tools the
# agents drive the window with, and what the Vespra package depends on, as
# apt resolves it for this release (the package itself is purged again: each
# boot installs the one under test from its payload disk, so a new build of
# Vespra reuses the image). The files of image/ go in as they are. The disk
# is one ext4 file system without a partition table; its kernel and initrd
# sit beside it for a direct boot.
# Arguments: the suite, the output directory, the archive URI, the security
# archive URI and the package.
set -euo pipefail
suite=$1 out=$2 archive=$3 security=$4 deb=$5
here=$(cd "$(dirname "$0")" && pwd)
export PATH=/usr/sbin:/usr/bin:/sbin:/bin:$PATH  # the chroot's tools, for a caller without sbin
packages=(passwd login systemd systemd-sysv dbus polkitd libpam-systemd udev linux-image-amd64 initramfs-tools
          procps inotify-tools xvfb xdotool x11-utils dbus-bin)
mkdir -p "$out"
root="$out/root"
mmdebstrap --variant=apt --mode=root --include="$(IFS=,; echo "${packages[*]}")" \
  --customize-hook="cp -a '$here/image/.' \"\$1/\"" \
  --customize-hook='chroot "$1" useradd --create-home --shell /bin/bash --groups dialout ann' \
  --customize-hook='chroot "$1" passwd --delete root >/dev/null' \
  --customize-hook="cp '$deb' \"\$1/tmp/vespra.deb\"" \
  --customize-hook='chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q /tmp/vespra.deb' \
  --customize-hook='chroot "$1" dpkg --purge vespra >/dev/null; rm "$1/tmp/vespra.deb"' \
  --customize-hook='chroot "$1" systemctl enable vespra-payload.service >/dev/null 2>&1' \
  --customize-hook='echo vespra-vm >"$1/etc/hostname"' \
  --customize-hook='echo "/dev/vda / ext4 rw 0 1" >"$1/etc/fstab"' \
  "$suite" "$root" \
  "deb $archive $suite main" "deb $archive $suite-updates main" "deb $security $suite-security main"
# Once mmdebstrap has unmounted /proc and /dev from it.
cp -L "$root/vmlinuz" "$out/vmlinuz"
cp -L "$root/initrd.img" "$out/initrd.img"
truncate -s 3G "$out/disk.raw"
mke2fs -q -t ext4 -L vespra -d "$root" "$out/disk.raw"
rm -rf "$root"

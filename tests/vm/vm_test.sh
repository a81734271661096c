#!/usr/bin/env bash
# Vespra on real systemd machines: Debian bookworm and trixie booted under
# qemu, a user logged in on a virtual console, and the package built from
# this tree powering the machine off (or, where logind's policy says no,
# showing the refusal box and going on working). Each scenario boots a fresh
# overlay of its release's image; the images are made with mmdebstrap from
# the configured Debian archive and cached by the hash of what goes in. Only
# the guests' own buses are used.
# Arguments: the source directory and a work directory.
set -euo pipefail
source_dir=$1
work=$2
here=$(cd "$(dirname "$0")" && pwd)
skip=77  # the test's SKIP_RETURN_CODE
releases=(bookworm trixie)
# name, who logs in where (or nobody), the stored start time: long enough
# for an emulated guest on a busy host, where polkit may take ten seconds to
# answer for the lock and a logind restart twenty
scenarios=(
  "active ann@tty1 000045"
  "inactive ann@tty2 000045"
  "seatless - 000045"
  "restart ann@tty1 000100"
  "root root@tty1 000045"
)
began=$SECONDS
# VESPRA_VM_ONLY, a pattern such as "trixie-(active|root)", boots only the
# guests it matches, for a developer looking into one.
chosen() { [[ $1 =~ ^(${VESPRA_VM_ONLY:-.*})$ ]]; }

command -v qemu-system-x86_64 >/dev/null || { echo "skipped: no qemu-system-x86_64"; exit $skip; }
# What scripts/packages.sh installs is no reason to skip.
command -v mmdebstrap >/dev/null || { echo "mmdebstrap is missing"; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "the images are made with mmdebstrap's root mode: run as root"; exit 1; }

# The Debian archive and its security archive as apt is configured.
archive=$(apt-get indextargets --format '$(REPO_URI) $(SUITE)' 'Identifier: Packages' 'Origin: Debian' |
  awk '$2 !~ /-security$/ {print $1; exit}')
security=$(apt-get indextargets --format '$(REPO_URI) $(SUITE)' 'Identifier: Packages' 'Origin: Debian' |
  awk '$2 ~ /-security$/ {print $1; exit}')
[ -n "$archive" ] || { echo "skipped: no Debian archive in the apt sources"; exit $skip; }
security=${security:-$archive}
reachable() { python3 -c 'import sys, urllib.request; urllib.request.urlopen(sys.argv[1], timeout=20)' "$1" 2>/dev/null; }
for release in "${releases[@]}"; do
  reachable "${archive%/}/dists/$release/Release" || { echo "skipped: the archive has no $release for us"; exit $skip; }
done

rm -rf "$work"
mkdir -p "$work"
t0=$SECONDS
echo "== the package, with dpkg-buildpackage in a clean copy"
mkdir "$work/src"
# Never the build tree this test runs in, wherever it lies in the source.
inside=$(realpath -m --relative-to="$source_dir" "$work")
own=()
[ "${inside#..}" = "$inside" ] && own=(--exclude="./${inside%%/*}")
tar -C "$source_dir" --exclude=./.git --exclude=./build --exclude='./build-*' --exclude='./obj-*' "${own[@]}" \
  -cf - . | tar -C "$work/src" -xf -
if ! (cd "$work/src" && DEB_BUILD_OPTIONS="parallel=6 nocheck" dpkg-buildpackage -b -us -uc) >"$work/deb.log" 2>&1; then
  tail -40 "$work/deb.log"
  exit 1
fi
deb=$(ls "$work"/vespra_*.deb)
# What it depends on: the images hold that, as each release resolves it.
depends=$(dpkg-deb -f "$deb" Depends)
echo "built $(basename "$deb") in $((SECONDS - t0)) s; it needs: $depends"

echo "== the images"
cache=${XDG_CACHE_HOME:-$HOME/.cache}/vespra-vm
mkdir -p "$cache"
image_dir() {
  local key
  key=$(cat "$here/make_image.sh" <(cd "$here/image" && find . -type f | sort | xargs -I{} sh -c 'echo {}; cat {}') \
    <(echo "$1 $archive $security $depends") | sha256sum | cut -c1-16)
  echo "$cache/$1-$key"
}
build_image() {
  local release=$1 dir
  dir=$(image_dir "$release")
  exec 8>"$dir.lock"
  flock 8
  if [ -f "$dir/disk.raw" ] && [ -f "$dir/ready" ]; then
    echo "$release: cached in $dir"
    return 0
  fi
  local started=$SECONDS
  rm -rf "$dir"
  if ! "$here/make_image.sh" "$release" "$dir" "$archive" "$security" "$deb" >"$work/image-$release.log" 2>&1; then
    tail -30 "$work/image-$release.log"
    rm -rf "$dir"
    return 1
  fi
  touch "$dir/ready"
  # Older images of this release go.
  find "$cache" -maxdepth 1 -name "$release-*" ! -name "$(basename "$dir")*" -exec rm -rf {} +
  echo "$release: built in $((SECONDS - started)) s"
}
t0=$SECONDS
pids=()
for release in "${releases[@]}"; do
  for scenario in "${scenarios[@]}"; do
    read -r name _ <<<"$scenario"
    chosen "$release-$name" && break
  done || continue
  booted=$release
  build_image "$release" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do wait "$pid" || failed=1; done
[ "$failed" -eq 0 ] || { echo "an image could not be built"; exit 1; }
echo "images ready in $((SECONDS - t0)) s"

# KVM where a guest really runs under it (a host may offer /dev/kvm for
# kernels of its own kind only): the image's kernel must reach its panic for
# want of a root file system, and end the boot, within seconds.
accel=tcg cpu=max limit=900
kernel="$(image_dir "$booted")/vmlinuz"
if [ -w /dev/kvm ] && timeout 20 qemu-system-x86_64 -accel kvm -cpu host -m 256 -display none -no-reboot \
  -monitor none -nic none -kernel "$kernel" -append "console=ttyS0 panic=-1" -serial "file:$work/kvm-probe.log" \
  >/dev/null 2>&1 && grep -q "Kernel panic" "$work/kvm-probe.log"; then
  accel=kvm cpu=host limit=240
fi
echo "accelerator: $accel"

# The payload disk: the package and the agents, the same for every guest.
mkdir "$work/payload"
cp "$here"/payload/* "$work/payload/"
cp "$deb" "$work/payload/vespra.deb"
truncate -s 64M "$work/payload.raw"
mke2fs -q -t ext4 -d "$work/payload" "$work/payload.raw"

echo "== the scenarios, every guest at once"
emulator_failed() {
  local run=$1 status=$2 attempt=$3
  grep -q "Kernel panic" "$run/console.log" && return 0
  [ "$status" = 124 ] && [ "$attempt" = 1 ] && ! grep -q "setup installed vespra" "$run/events.log" &&
    grep -Eq "rcu: (INFO: )?rcu_(preempt|sched).*(stall|starved|didn't happen)" "$run/console.log"
}
boot() {
  local release=$1 name=$2 login=$3 start=$4 dir run
  dir=$(image_dir "$release")
  run="$work/$release-$name"
  mkdir "$run"
  # A panic ends the guest at once (-no-reboot) instead of idling until the
  # limit; its console says so. The emulated CPU offers virtualisation, and
  # loading kvm in the guest has crashed its kernel under TCG: it is not
  # needed there.
  local append="console=ttyS0 panic=-1 root=/dev/vda rw modprobe.blacklist=kvm,kvm_amd,kvm_intel"
  append+=" vespra.scenario=$name vespra.start=$start"
  [ "$login" = - ] || append+=" vespra.autologin=$login"
  local started=$SECONDS status attempt
  # Emulated CPUs now and then crash a kernel (a double fault seen under TCG
  # early in the boot, a fault in the allocator later): no program of the
  # guest's can panic its kernel, so such a boot is the emulator's, not the
  # scenario's, and is tried again on a fresh disk. So is a boot whose kernel
  # reported its own timers stalled (RCU, seen under TCG with every guest
  # booting at once) and hung until the limit before the package was even
  # installed; that one is tried again once, as the test's time allows.
  for attempt in 1 2 3; do
    status=0
    qemu-img create -q -f qcow2 -F raw -b "$dir/disk.raw" "$run/overlay.qcow2"
    timeout "$limit" qemu-system-x86_64 -accel "$accel" -cpu "$cpu" -m 768 -smp 2 -display none -no-reboot \
      -monitor none -nic none -kernel "$dir/vmlinuz" -initrd "$dir/initrd.img" -append "$append" \
      -drive "file=$run/overlay.qcow2,if=virtio,format=qcow2" \
      -drive "file=$work/payload.raw,if=virtio,format=raw,readonly=on" \
      -serial "file:$run/console.log" -serial "file:$run/events.log" >"$run/qemu.log" 2>&1 || status=$?
    emulator_failed "$run" "$status" "$attempt" || break
    echo "$release $name: the guest's kernel panicked or stalled (boot $attempt); booting again"
    mv "$run/console.log" "$run/console-panic-$attempt.log"
  done
  echo "$status $((SECONDS - started))" >"$run/exit"
  rm -f "$run/overlay.qcow2"
}
t0=$SECONDS
pids=()
for release in "${releases[@]}"; do
  for scenario in "${scenarios[@]}"; do
    read -r name _ <<<"$scenario"
    chosen "$release-$name" || continue
    boot "$release" $scenario &
    pids+=($!)
  done
done
for pid in "${pids[@]}"; do wait "$pid"; done
echo "all guests done in $((SECONDS - t0)) s"

echo "== what each guest showed"
failures=0
for release in "${releases[@]}"; do
  for scenario in "${scenarios[@]}"; do
    read -r name _ <<<"$scenario"
    chosen "$release-$name" || continue
    run="$work/$release-$name"
    if ! "$here/check_scenario.sh" "$name" "$run"; then
      failures=$((failures + 1))
      echo "--- $release $name: events"
      cat "$run/events.log"
      echo "--- $release $name: the console's end"
      tr -d '\r' <"$run/console.log" | tail -25
    fi
  done
done
echo "whole test: $((SECONDS - began)) s"
[ "$failures" -eq 0 ]

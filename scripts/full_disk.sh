#!/bin/sh
# A full disk at every size, on small file systems of their own: ext4 with
# 1 KiB blocks and with 4 KiB blocks (loop-mounted images, where this machine
# lets us mount them: root and a loop device) and a tmpfs. Runs
# full_disk_bench on each and says what it found; exits 1 when a run was
# killed by a signal or a curse was lost or doubled.
#
#   scripts/full_disk.sh [BUILD_DIR]     (default build/bench, made with GRIMBO_BENCH=ON)
set -u
build=${1:-build/bench}
bench=$build/bench/full_disk_bench
[ -x "$bench" ] || { echo "full_disk.sh: no $bench (cmake --build $build --target full_disk_bench)" >&2; exit 2; }
work=$(mktemp -d /tmp/grimbo-full-disk-XXXXXX)
status=0
cleanup() {
  for m in "$work"/mnt-*; do mountpoint -q "$m" 2>/dev/null && umount "$m"; done
  rm -rf "$work"
}
trap cleanup EXIT

run_on() {  # name mountpoint
  echo "== $1"
  mkdir -p "$2/board"
  "$bench" "$2/board" 1024 || status=1
}

for block in 1024 4096; do
  image=$work/ext4-$block.img
  mnt=$work/mnt-ext4-$block
  mkdir -p "$mnt"
  truncate -s 2M "$image"
  if mkfs.ext4 -q -F -b "$block" -m 0 "$image" >/dev/null 2>&1 &&
     mount -o loop "$image" "$mnt" 2>/dev/null; then
    run_on "ext4, $block-byte blocks" "$mnt"
    umount "$mnt"
  else
    echo "== ext4, $block-byte blocks: cannot loop-mount here (root and a loop device needed), left out"
  fi
done

mnt=$work/mnt-tmpfs
mkdir -p "$mnt"
if mount -t tmpfs -o size=2M tmpfs "$mnt" 2>/dev/null; then
  run_on "tmpfs" "$mnt"
  umount "$mnt"
else
  echo "== tmpfs: cannot mount here, left out"
fi
exit $status

#!/usr/bin/env bash
# on_mount.sh KIND COMMAND...: mounts a fresh file system of KIND in a scratch
# directory, runs COMMAND with TMPDIR on it, and unmounts, even on failure.
#   bindfs  bindfs over a scratch directory (FUSE without renameat2's flag)
#   exfat   an exFAT image on a loop device through exfat-fuse (no hard links)
# Exits 77 (a skip to CTest) with the reason where the machine cannot mount it.
set -u
kind=$1
shift

skip() {
    echo "SKIP $kind: $*"
    exit 77
}
((EUID == 0)) || skip "mounting needs root"
[[ -c /dev/fuse ]] || skip "no /dev/fuse"

base=$(mktemp -d)
mnt=$base/mnt
loop=
cleanup() {
    if mountpoint -q "$mnt"; then
        umount "$mnt" 2>/dev/null || umount -l "$mnt"
    fi
    [[ -n $loop ]] && losetup -d "$loop"
    rm -rf "$base"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
mkdir "$mnt"

case $kind in
bindfs)
    command -v bindfs >/dev/null || skip "bindfs is not installed"
    mkdir "$base/under"
    bindfs "$base/under" "$mnt" || skip "bindfs failed"
    ;;
exfat)
    command -v mount.exfat-fuse >/dev/null && command -v mkfs.exfat >/dev/null ||
        skip "exfat-fuse or exfatprogs is not installed"
    truncate -s 64M "$base/image"
    mkfs.exfat "$base/image" >/dev/null || skip "mkfs.exfat failed"
    loop=$(losetup -f --show "$base/image") || skip "no loop device"
    mount.exfat-fuse "$loop" "$mnt" >/dev/null || skip "exfat-fuse failed"
    ;;
*)
    echo "on_mount.sh: unknown file system $kind" >&2
    exit 2
    ;;
esac
mountpoint -q "$mnt" || skip "nothing is mounted on $mnt"

echo "on $kind:"
TMPDIR=$mnt "$@"

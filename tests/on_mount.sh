#!/usr/bin/env bash
# on_mount.sh KIND COMMAND...: mounts a fresh file system of KIND in a scratch
# directory, runs COMMAND with TMPDIR on it, and unmounts, even on failure.
#   bindfs  bindfs over a scratch directory (FUSE without renameat2's flag)
#   exfat   an exFAT image on a loop device through exfat-fuse (no hard links)
#   sshfs   sshfs to an sshd of its own on 127.0.0.1 (hard links whose names
#           show as files of their own)
# COMMAND sees EXPECT_LINKS: the kinds of link the file system can make.
# sshfs makes links but follows none that leads off it.
# Exits 77 (a skip to CTest) with the reason where the machine cannot mount
# it; in CI (CI set) that is a failure, so CI never passes on a skip.
set -u
kind=$1
shift

skip() {
    if [[ -n ${CI-} ]]; then
        echo "FAIL $kind: $* (a skip is a failure in CI)"
        exit 1
    fi
    echo "SKIP $kind: $*"
    exit 77
}
((EUID == 0)) || skip "mounting needs root"
[[ -c /dev/fuse ]] || skip "no /dev/fuse"

base=$(mktemp -d)
mnt=$base/mnt
loop= sshd_pid= child=
cleanup() {
    [[ -n $child ]] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
    if mountpoint -q "$mnt"; then
        umount "$mnt" 2>/dev/null || umount -l "$mnt"
    fi
    [[ -n $loop ]] && losetup -d "$loop"
    [[ -n $sshd_pid ]] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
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
    truncate -s 256M "$base/image"
    mkfs.exfat "$base/image" >/dev/null || skip "mkfs.exfat failed"
    loop=$(losetup -f --show "$base/image") || skip "no loop device"
    mount.exfat-fuse "$loop" "$mnt" >/dev/null || skip "exfat-fuse failed"
    export EXPECT_LINKS=
    ;;
sshfs)
    command -v sshfs >/dev/null && [[ -x /usr/sbin/sshd ]] && command -v ssh-keygen >/dev/null ||
        skip "sshfs or openssh-server is not installed"
    keys=$base/ssh
    mkdir "$base/under" "$keys" && mkdir -p /run/sshd
    ssh-keygen -q -t ed25519 -N '' -f "$keys/host" && ssh-keygen -q -t ed25519 -N '' -f "$keys/user" ||
        skip "ssh-keygen failed"
    cp "$keys/user.pub" "$keys/authorized"
    for try in 1 2 3 4 5; do
        port=$((20000 + RANDOM % 40000))
        /usr/sbin/sshd -D -E "$keys/log" -f /dev/null -o ListenAddress=127.0.0.1 -o Port=$port \
            -o HostKey="$keys/host" -o AuthorizedKeysFile="$keys/authorized" -o PermitRootLogin=prohibit-password \
            -o PasswordAuthentication=no -o StrictModes=no -o UsePAM=no -o PidFile=none \
            -o "Subsystem=sftp internal-sftp" &
        sshd_pid=$!
        for wait in {1..50}; do
            (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break 2
            kill -0 "$sshd_pid" 2>/dev/null || break
            sleep 0.1
        done
        kill "$sshd_pid" 2>/dev/null
        wait "$sshd_pid" 2>/dev/null
        sshd_pid=
    done
    [[ -n $sshd_pid ]] || skip "sshd did not start: $(tail -n 3 "$keys/log")"
    sshfs -p "$port" -o IdentityFile="$keys/user",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null \
        -o BatchMode=yes,LogLevel=ERROR "$(id -un)@127.0.0.1:$base/under" "$mnt" || skip "sshfs failed"
    export EXPECT_LINKS='symlinks hardlinks'
    ;;
*)
    echo "on_mount.sh: unknown file system $kind" >&2
    exit 2
    ;;
esac
mountpoint -q "$mnt" || skip "nothing is mounted on $mnt"

export EXPECT_LINKS=${EXPECT_LINKS-symlinks outward-links hardlinks}
echo "on $kind:"
# In the background, so that a signal to this script stops it and unmounts at
# once rather than after the command has ended.
TMPDIR=$mnt "$@" &
child=$!
wait "$child"
status=$?
child=
exit "$status"

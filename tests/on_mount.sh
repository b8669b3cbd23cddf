#!/usr/bin/env bash
# on_mount.sh KIND COMMAND...: mounts a fresh file system of KIND in a scratch
# directory, runs COMMAND with TMPDIR on it, and unmounts, even on failure.
#   bindfs  bindfs over a scratch directory (FUSE without renameat2's flag)
#   exfat   an exFAT image on a loop device through exfat-fuse (no hard links)
#   sshfs   sshfs to an sshd of its own on 127.0.0.1 (hard links whose names
#           show as files of their own)
# Kernel file systems, only inside the virtual machine of tests/vm/boot.sh:
#   vfat, exfat-kernel  an image on a loop device, by the kernel's own driver
#   nfs4, nfs3  the kernel's nfsd on 127.0.0.1 exporting an ext4 image, and
#           the kernel's client (NFS 4.2 or 3)
#   smb     samba's smbd on 127.0.0.1 sharing an ext4 image, and the kernel's
#           cifs client (SMB 3.1.1)
# On nfs and smb a fresh directory on the servers that tests/vm/servers.sh
# started (SHARES set) is mounted; without them, servers of its own.
# COMMAND sees EXPECT_LINKS: the kinds of link the file system can make.
# sshfs makes links but follows none that leads off it. On nfs and smb it also
# sees SERVER_DIR, the mounted directory as the server sees it, and
# SECOND_MOUNT, the same directory mounted by a second client with caches of
# its own, as another machine would have it.
# Exits 77 (a skip to CTest) with the reason where the machine cannot mount
# it; in CI (CI set) that is a failure, so CI never passes on a skip.
set -u
kind=$1
shift
tests=$(cd "$(dirname "$0")" && pwd)
source "$tests/common/skip.sh"
source "$tests/vm/disks.sh"
((EUID == 0)) || skip "$kind" "mounting needs root"
fuse() { [[ -c /dev/fuse ]] || skip "$kind" "no /dev/fuse"; }
in_vm() {
    [[ -n ${REN_VM-} ]] || skip "$kind" "a kernel file system: runs inside tests/vm/boot.sh"
    modprobe loop || skip "$kind" "no loop devices"
}
base=$(mktemp -d)
mnt=$base/mnt
loop= sshd_pid= child= own_servers= server_dir=
unmount() {
    local m
    for m; do
        mountpoint -q "$m" && { umount "$m" 2>/dev/null || umount -l "$m"; }
    done
}
cleanup() {
    [[ -n $child ]] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
    unmount "$mnt" "$base/mnt2"
    [[ -n $server_dir ]] && rm -rf "$server_dir"
    [[ -n $own_servers ]] && stop_servers
    [[ -n $loop ]] && losetup -d "$loop"
    [[ -n $sshd_pid ]] && kill "$sshd_pid" 2>/dev/null && wait "$sshd_pid" 2>/dev/null
    rm -rf "$base"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
mkdir "$mnt" "$base/mnt2"

case $kind in
bindfs)
    fuse
    command -v bindfs >/dev/null || skip "$kind" "bindfs is not installed"
    mkdir "$base/under"
    bindfs "$base/under" "$mnt" || skip "$kind" "bindfs failed"
    ;;
exfat)
    fuse
    command -v mount.exfat-fuse >/dev/null && command -v mkfs.exfat >/dev/null ||
        skip "$kind" "exfat-fuse or exfatprogs is not installed"
    truncate -s 256M "$base/image"
    make_fs exfat "$base/image" || skip "$kind" "mkfs.exfat failed"
    loop=$(losetup -f --show "$base/image") || skip "$kind" "no loop device"
    mount.exfat-fuse "$loop" "$mnt" >/dev/null || skip "$kind" "exfat-fuse failed"
    export EXPECT_LINKS=
    ;;
sshfs)
    fuse
    command -v sshfs >/dev/null && [[ -x /usr/sbin/sshd ]] && command -v ssh-keygen >/dev/null ||
        skip "$kind" "sshfs or openssh-server is not installed"
    keys=$base/ssh
    mkdir "$base/under" "$keys" && mkdir -p /run/sshd
    ssh-keygen -q -t ed25519 -N '' -f "$keys/host" && ssh-keygen -q -t ed25519 -N '' -f "$keys/user" ||
        skip "$kind" "ssh-keygen failed"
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
    [[ -n $sshd_pid ]] || skip "$kind" "sshd did not start: $(tail -n 3 "$keys/log")"
    sshfs -p "$port" -o IdentityFile="$keys/user",StrictHostKeyChecking=no,UserKnownHostsFile=/dev/null \
        -o BatchMode=yes,LogLevel=ERROR "$(id -un)@127.0.0.1:$base/under" "$mnt" || skip "$kind" "sshfs failed"
    export EXPECT_LINKS='symlinks hardlinks'
    ;;
vfat | exfat-kernel)
    in_vm
    truncate -s 256M "$base/image"
    make_fs "${kind%-kernel}" "$base/image" || skip "$kind" "mkfs failed"
    loop=$(losetup -f --show "$base/image") || skip "$kind" "no loop device"
    mount -t "${kind%-kernel}" "$loop" "$mnt" || skip "$kind" "the kernel did not mount $kind"
    export EXPECT_LINKS=
    ;;
nfs4 | nfs3 | smb)
    in_vm
    if [[ -z ${SHARES-} ]]; then
        source "$tests/vm/servers.sh"
        own_servers=1
        mkdir "$base/servers"
        start_servers "$base/servers" >"$base/why" || skip "$kind" "$(<"$base/why")"
    fi
    share=case-$$-$RANDOM
    server_dir=$SHARES/$share
    mkdir "$server_dir" || skip "$kind" "cannot make $server_dir"
    case $kind in
    nfs4) client() { mount -t nfs4 -o "vers=4.2,$1" "127.0.0.1:/$share" "$2"; } ;;
    nfs3) client() { mount -t nfs -o "vers=3,nolock,$1" "127.0.0.1:$server_dir" "$2"; } ;;
    smb) client() { mount -t cifs "//127.0.0.1/ren/$share" "$2" -o "vers=3.1.1,username=root,password=pw$1"; } ;;
    esac
    first=sharecache second=nosharecache
    [[ $kind == smb ]] && first= second=,nosharesock
    client "$first" "$mnt" || skip "$kind" "the client did not mount"
    client "$second" "$base/mnt2" || skip "$kind" "the second client did not mount"
    if [[ $kind == smb ]]; then
        # Without the server's POSIX extensions the client makes no symbolic links.
        export EXPECT_LINKS=hardlinks
    else
        export EXPECT_LINKS='symlinks outward-links hardlinks'
    fi
    export SERVER_DIR=$server_dir SECOND_MOUNT=$base/mnt2
    ;;
*)
    echo "on_mount.sh: unknown file system $kind" >&2
    exit 2
    ;;
esac
mountpoint -q "$mnt" || skip "$kind" "nothing is mounted on $mnt"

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

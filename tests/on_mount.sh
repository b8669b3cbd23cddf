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

skip() {
    if [[ -n ${CI-} ]]; then
        echo "FAIL $kind: $* (a skip is a failure in CI)"
        exit 1
    fi
    echo "SKIP $kind: $*"
    exit 77
}
((EUID == 0)) || skip "mounting needs root"
fuse() { [[ -c /dev/fuse ]] || skip "no /dev/fuse"; }
in_vm() {
    [[ -n ${REN_VM-} ]] || skip "a kernel file system: runs inside tests/vm/boot.sh"
    modprobe loop || skip "no loop devices"
}
# The server's own disk: ext4 on a loop device (the VM's root cannot be exported).
server_disk() {
    mkdir "$base/server"
    truncate -s 512M "$base/image" && mkfs.ext4 -q "$base/image" || skip "mkfs.ext4 failed"
    loop=$(losetup -f --show "$base/image") || skip "no loop device"
    mount "$loop" "$base/server" || skip "the server's disk did not mount"
}

base=$(mktemp -d)
mnt=$base/mnt
loop= sshd_pid= child= server_pids=() nfsd=
unmount() {
    local m
    for m; do
        mountpoint -q "$m" && { umount "$m" 2>/dev/null || umount -l "$m"; }
    done
}
cleanup() {
    [[ -n $child ]] && kill "$child" 2>/dev/null && wait "$child" 2>/dev/null
    unmount "$mnt" "$base/mnt2"
    [[ -n $nfsd ]] && { rpc.nfsd 0; exportfs -ua; }
    local pid
    for pid in "${server_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    unmount "$base/server"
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
    command -v bindfs >/dev/null || skip "bindfs is not installed"
    mkdir "$base/under"
    bindfs "$base/under" "$mnt" || skip "bindfs failed"
    ;;
exfat)
    fuse
    command -v mount.exfat-fuse >/dev/null && command -v mkfs.exfat >/dev/null ||
        skip "exfat-fuse or exfatprogs is not installed"
    truncate -s 256M "$base/image"
    mkfs.exfat "$base/image" >/dev/null || skip "mkfs.exfat failed"
    loop=$(losetup -f --show "$base/image") || skip "no loop device"
    mount.exfat-fuse "$loop" "$mnt" >/dev/null || skip "exfat-fuse failed"
    export EXPECT_LINKS=
    ;;
sshfs)
    fuse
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
vfat | exfat-kernel)
    in_vm
    truncate -s 256M "$base/image"
    if [[ $kind == vfat ]]; then mkfs.vfat -F 32 "$base/image" >/dev/null; else mkfs.exfat "$base/image" >/dev/null; fi ||
        skip "mkfs failed"
    loop=$(losetup -f --show "$base/image") || skip "no loop device"
    mount -t "${kind%-kernel}" "$loop" "$mnt" || skip "the kernel did not mount $kind"
    export EXPECT_LINKS=
    ;;
nfs4 | nfs3)
    in_vm
    server_disk
    modprobe nfsd && { mountpoint -q /proc/fs/nfsd || mount -t nfsd nfsd /proc/fs/nfsd; } || skip "no nfsd"
    # No clients to recover from an earlier server: no grace period to wait out.
    rm -rf /var/lib/nfs/v4recovery && mkdir -p /var/lib/nfs/v4recovery /run/rpcbind
    echo 10 >/proc/fs/nfsd/nfsv4gracetime
    rpcbind -f -w &
    server_pids+=($!)
    # Ready when it answers: a loaded machine can take seconds.
    for try in {1..300}; do
        rpcinfo -p 127.0.0.1 >/dev/null 2>&1 && break
        kill -0 "${server_pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    rpcinfo -p 127.0.0.1 >/dev/null 2>&1 || skip "rpcbind did not answer"
    exportfs -o rw,sync,no_root_squash,no_subtree_check,insecure,fsid=0 "127.0.0.1:$base/server" || skip "exportfs failed"
    rpc.mountd -F 2>>"$base/mountd.log" &
    server_pids+=($!)
    nfsd=1
    rpc.nfsd 4 || skip "rpc.nfsd failed: $(tail -n 3 "$base/mountd.log")"
    if [[ $kind == nfs4 ]]; then
        client() { mount -t nfs4 -o "vers=4.2,$1" 127.0.0.1:/ "$2"; }
    else
        client() { mount -t nfs -o "vers=3,nolock,$1" "127.0.0.1:$base/server" "$2"; }
    fi
    client sharecache "$mnt" || skip "the NFS client did not mount"
    client nosharecache "$base/mnt2" || skip "the second NFS client did not mount"
    export EXPECT_LINKS='symlinks outward-links hardlinks' SERVER_DIR=$base/server SECOND_MOUNT=$base/mnt2
    ;;
smb)
    in_vm
    server_disk
    run=$base/samba
    mkdir -p "$run"/{private,lock,state,cache,pid,ncalrpc}
    cat >"$run/smb.conf" <<CONF
[global]
  private dir = $run/private
  lock directory = $run/lock
  state directory = $run/state
  cache directory = $run/cache
  pid directory = $run/pid
  ncalrpc dir = $run/ncalrpc
  log file = $run/log
  interfaces = lo
  bind interfaces only = yes
  disable netbios = yes
  server min protocol = SMB3_11
[ren]
  path = $base/server
  read only = no
CONF
    printf 'pw\npw\n' | smbpasswd -c "$run/smb.conf" -a -s root >/dev/null || skip "smbpasswd failed"
    smbd -F -s "$run/smb.conf" </dev/null &
    server_pids+=($!)
    client() { mount -t cifs //127.0.0.1/ren "$2" -o "vers=3.1.1,username=root,password=pw$1"; }
    for try in {1..50}; do
        client "" "$mnt" 2>/dev/null && break
        sleep 0.2
    done
    mountpoint -q "$mnt" || skip "the cifs client did not mount"
    client ,nosharesock "$base/mnt2" || skip "the second cifs client did not mount"
    # Without the server's POSIX extensions the client makes no symbolic links.
    export EXPECT_LINKS=hardlinks SERVER_DIR=$base/server SECOND_MOUNT=$base/mnt2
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

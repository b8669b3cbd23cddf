# Sourced inside the VM of tests/vm/boot.sh: the kernel's nfsd (NFS 4.2 and 3)
# and samba's smbd on 127.0.0.1, sharing one ext4 disk. Started once for many
# tests, since a start costs a mkfs, the daemons and NFS 4's grace period;
# each test mounts a fresh directory of its own with fresh clients.
#   start_servers DIR  the server's disk and both servers in DIR (empty);
#                      sets SHARES, the shared directory as the server sees it;
#                      returns 1 with the reason on standard output
#   stop_servers       stops what start_servers started
# nfs4 clients mount 127.0.0.1:/NAME, nfs3 127.0.0.1:$SHARES/NAME, cifs
# //127.0.0.1/ren/NAME (user root, password pw), for a directory NAME in SHARES.

servers_base= servers_loop= servers_pids=() servers_nfsd=

start_servers() { # DIR
    servers_base=$1
    SHARES=$servers_base/shares
    mkdir -p "$SHARES"
    modprobe loop && truncate -s 512M "$servers_base/image" && mkfs.ext4 -q "$servers_base/image" ||
        { echo "mkfs.ext4 failed"; return 1; }
    servers_loop=$(losetup -f --show "$servers_base/image") || { echo "no loop device"; return 1; }
    mount "$servers_loop" "$SHARES" || { echo "the server's disk did not mount"; return 1; }

    modprobe nfsd && { mountpoint -q /proc/fs/nfsd || mount -t nfsd nfsd /proc/fs/nfsd; } || { echo "no nfsd"; return 1; }
    # No clients to recover from an earlier server: no grace period to wait out.
    rm -rf /var/lib/nfs/v4recovery && mkdir -p /var/lib/nfs/v4recovery /run/rpcbind
    echo 10 >/proc/fs/nfsd/nfsv4gracetime
    rpcbind -f -w &
    servers_pids+=($!)
    # Ready when it answers: a loaded machine can take seconds.
    local try
    for try in {1..300}; do
        rpcinfo -p 127.0.0.1 >/dev/null 2>&1 && break
        kill -0 "${servers_pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    rpcinfo -p 127.0.0.1 >/dev/null 2>&1 || { echo "rpcbind did not answer"; return 1; }
    exportfs -o rw,sync,no_root_squash,no_subtree_check,insecure,fsid=0 "127.0.0.1:$SHARES" ||
        { echo "exportfs failed"; return 1; }
    rpc.mountd -F 2>>"$servers_base/mountd.log" &
    servers_pids+=($!)
    servers_nfsd=1
    rpc.nfsd 4 || { echo "rpc.nfsd failed: $(tail -n 3 "$servers_base/mountd.log")"; return 1; }

    local run=$servers_base/samba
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
  path = $SHARES
  read only = no
CONF
    printf 'pw\npw\n' | smbpasswd -c "$run/smb.conf" -a -s root >/dev/null || { echo "smbpasswd failed"; return 1; }
    smbd -F -s "$run/smb.conf" </dev/null &
    servers_pids+=($!)
    # Ready when it takes connections.
    for try in {1..100}; do
        (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null && break
        kill -0 "${servers_pids[-1]}" 2>/dev/null || break
        sleep 0.1
    done
    (exec 3<>/dev/tcp/127.0.0.1/445) 2>/dev/null || { echo "smbd did not answer: $(tail -n 3 "$run/log")"; return 1; }
    export SHARES
}

stop_servers() {
    [[ -n $servers_nfsd ]] && { rpc.nfsd 0; exportfs -ua; }
    servers_nfsd=
    local pid
    for pid in "${servers_pids[@]}"; do
        kill "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
    done
    servers_pids=()
    [[ -n ${SHARES-} ]] && mountpoint -q "$SHARES" && { umount "$SHARES" 2>/dev/null || umount -l "$SHARES"; }
    [[ -n $servers_loop ]] && losetup -d "$servers_loop"
    servers_loop=
}

# Sourced by the tests that make, cut and check disks (most inside the VM of
# tests/vm/boot.sh): what they know of each file system (ext4, xfs, btrfs,
# vfat, exfat), in one place.

# make_fs FS DEVICE: a fresh, empty file system on DEVICE.
make_fs() {
    case $1 in
    ext4) mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$2" ;; # nothing written behind a run
    vfat) mkfs.vfat -F 32 "$2" >/dev/null ;;
    exfat) mkfs.exfat "$2" >/dev/null ;;
    xfs) mkfs.xfs -q -f "$2" ;;
    btrfs) mkfs.btrfs -q -f "$2" >/dev/null 2>&1 ;;
    *) return 1 ;;
    esac
}

# The smallest disk each takes (xfs 300 MiB, btrfs 114 MiB); fsck reads less
# of a small one.
disk_size() { # FS
    case $1 in
    xfs) echo 320M ;;
    btrfs) echo 128M ;;
    *) echo 64M ;;
    esac
}

# mount_after_cut FS DEVICE DIR: what a user does after a power cut, as the
# README says: fsck where the file system needs one (exFAT's with its rescue,
# which saves a torn file's bytes under LOST+FOUND), then mount; xfs is
# repaired only where it does not mount. Fails where it does not mount.
mount_after_cut() {
    case $1 in
    ext4) e2fsck -fy "$2" ;;
    vfat) fsck.vfat -a "$2" ;;
    exfat) fsck.exfat -y -s "$2" ;;
    btrfs) btrfs device scan --forget ;; # copies of one disk share its fsid
    esac >/dev/null 2>&1
    mount "$2" "$3" 2>/dev/null && return 0
    [[ $1 == xfs ]] && xfs_repair -L "$2" >/dev/null 2>&1 && mount "$2" "$3"
}

# in_flight FS PAIRS: in the current directory after mount_after_cut, the
# files that show what a cut while their rename was reaching the disk
# leaves, one line each, in the order the run renames them. FAT and exFAT
# cannot rename in one write: `SOURCE both` on vfat (the file under both
# names, its bytes under one, the other entry emptied by fsck), `SOURCE lost`
# on vfat and exFAT (under neither name: on vfat the old entry's removal
# reached the disk before the new entry, on exFAT the entries were torn
# across two sectors; fsck saves the bytes, see rescued).
in_flight() {
    local fs=$1 pairs=$2 k side src dst
    [[ $fs == vfat || $fs == exfat ]] || return 0
    for ((k = 1; k <= pairs; k++)); do
        for side in in out; do
            src=$k.$side.txt dst=.$k.$side
            if [[ $fs == vfat && -e $src && -e $dst ]] &&
                { [[ ! -s $src && $(<"$dst") == "$src" ]] || [[ ! -s $dst && $(<"$src") == "$src" ]]; }; then
                echo "$src both"
            elif [[ ! -e $src && ! -e $dst ]]; then
                echo "$src lost"
            fi
        done
    done
}

# rescued SOURCE: the file where fsck saved the bytes of SOURCE, lost in
# flight, padded with zero bytes to a cluster: fsck.vfat -a as FSCKnnnn.REC
# in the root, fsck.exfat -s under LOST+FOUND.
rescued() {
    local f
    for f in FSCK[0-9][0-9][0-9][0-9].REC LOST+FOUND/*; do
        [[ -f $f && $(tr -d '\0' <"$f") == "$1" ]] && echo "$f" && return 0
    done
    return 1
}

# The line the rerun gives for a file left in flight as in_flight says.
rerun_line() { # SOURCE KIND
    local dst=.${1%.txt}
    if [[ $2 == both && -s $1 ]]; then
        echo "ren $1 $dst: target exists and is empty; if an earlier run was interrupted, remove $dst"
    elif [[ $2 == both ]]; then
        echo "ren $1 $dst: target exists"
    else
        echo "ren $1 $dst: no such file"
    fi
}

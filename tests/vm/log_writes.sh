# Helpers for the tests that record a run's writes with device-mapper's
# log-writes target and replay them (tests/replay_log.cpp, in $replay).
# Sourced: makes a scratch directory $base with a mount point $mnt, and a
# trap that unmounts, removes the device and detaches the loops, even on
# failure.
base=$(mktemp -d)
mnt=$base/mnt dm=ren-log-$$ disk= logdev= state=
mkdir "$mnt"
cleanup() {
    cd /
    mountpoint -q "$mnt" && umount "$mnt"
    dmsetup remove "$dm" 2>/dev/null
    for d in $state $disk $logdev; do losetup -d "$d" 2>/dev/null; done
    rm -rf "$base"
}
trap cleanup EXIT
die() {
    echo "FAIL: $*"
    exit 1
}
modprobe -a loop dm-log-writes || die "no loop or dm-log-writes module"
export DM_DISABLE_UDEV=1 # no udev in the VM: dmsetup makes the device node itself

# The disk ($disk) and the log ($logdev): loop devices on sparse files in memory.
make_devices() { # SIZE
    truncate -s "$1" "$base/disk" && truncate -s 1G "$base/log" || die "no room for the images"
    disk=$(losetup -f --show "$base/disk") && logdev=$(losetup -f --show "$base/log") || die "no loop device"
}

mark() { dmsetup message "$dm" 0 mark "$1"; }

# Keeps the disk as it is as $base/before, where every replay starts, then
# mounts it on $mnt under log-writes and marks the start. FAT's sync sends no
# flush, and writes reach the log only at a flush: the block device's own
# sync flushes the mount's writes out before the mark.
start_recording() {
    cp --sparse=always "$base/disk" "$base/before"
    dmsetup create "$dm" --table "0 $(blockdev --getsz "$disk") log-writes $disk $logdev" &&
        dmsetup mknodes "$dm" || die "dmsetup create log-writes"
    dev=/dev/mapper/$dm
    mount "$dev" "$mnt" && sync -f "$mnt" && sync "$dev" && mark start || die "mount under log-writes"
}

# Unmounts, ends the log and lists its entries in $base/entries.
stop_recording() {
    cd / && umount "$mnt" && dmsetup remove "$dm" || die "the recording did not end"
    losetup -d "$disk"
    disk=
    "$replay" "$base/log" >"$base/entries" || die "the log could not be listed"
}

# The index of the entry that marks MARK.
entry_at() { awk -v m="$1" '$2 ~ /M/ && $5 == m { print $1; exit }' "$base/entries"; }

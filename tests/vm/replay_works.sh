#!/usr/bin/env bash
# replay_works.sh REPLAY: inside the VM of tests/vm/boot.sh, the replay tool on
# a workload whose states are known, before any crash state is trusted to it:
# a file synced before a mark is on the disk replayed up to that mark, a file
# written after it is not, and both are once the log is replayed to its end.
set -u
replay=$1
base=$(mktemp -d)
mnt=$base/mnt dm=ren-replay-$$ disk= logdev= state=
mkdir "$mnt"
cleanup() {
    cd /
    mountpoint -q "$mnt" && umount "$mnt"
    dmsetup remove "$dm" 2>/dev/null
    for d in $state $disk $logdev; do losetup -d "$d" 2>/dev/null; done
    rm -rf "$base"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*"
    exit 1
}
modprobe -a loop dm-log-writes || fail "no loop or dm-log-writes module"
export DM_DISABLE_UDEV=1

truncate -s 64M "$base/disk" && truncate -s 256M "$base/log"
disk=$(losetup -f --show "$base/disk") && logdev=$(losetup -f --show "$base/log") || fail "no loop device"
mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$disk" || fail "mkfs.ext4"
cp --sparse=always "$base/disk" "$base/before"
dmsetup create "$dm" --table "0 $(blockdev --getsz "$disk") log-writes $disk $logdev" &&
    dmsetup mknodes "$dm" || fail "dmsetup create log-writes"
dev=/dev/mapper/$dm
mount "$dev" "$mnt" && sync -f "$mnt" && sync "$dev" || fail "mount under log-writes"
dmsetup message "$dm" 0 mark start
printf 'first' >"$mnt/a" && sync "$mnt/a" && dmsetup message "$dm" 0 mark one
printf 'second' >"$mnt/b" && sync "$mnt/b" && dmsetup message "$dm" 0 mark two
umount "$mnt" && dmsetup remove "$dm" || fail "after the workload"
losetup -d "$disk"
disk=

"$replay" "$base/log" >"$base/entries" || fail "the log could not be listed"
marks=$(awk '$2 ~ /M/ { print $5 }' "$base/entries" | tr '\n' ' ')
[[ $marks == "start one two dm-log-writes-end " ]] || fail "marks listed: $marks"
at() { awk -v m="$1" '$2 ~ /M/ && $5 == m { print $1; exit }' "$base/entries"; }
problems=
# replayed MARK WANT: the files on the disk replayed up to MARK, in steps.
replayed() {
    local to
    to=$(at "$1")
    cp --sparse=always "$base/before" "$base/state"
    "$replay" "$base/log" "$base/state" 0 $((to / 2)) && "$replay" "$base/log" "$base/state" $((to / 2)) "$to" ||
        fail "replay to $1"
    state=$(losetup -f --show "$base/state") || fail "no loop device"
    e2fsck -fy "$state" >/dev/null 2>&1
    mount "$state" "$mnt" || fail "the disk replayed to $1 does not mount"
    got=$(cd "$mnt" && for f in a b; do [[ -e $f ]] && printf '%s=%s ' "$f" "$(<"$f")"; done)
    [[ $got == "$2" ]] || problems+="replayed to $1: $got, expected $2; "
    umount "$mnt" && losetup -d "$state"
    state=
}
replayed start ""
replayed one "a=first "
replayed two "a=first b=second "
[[ -z $problems ]] || fail "$problems"
echo "replay: the disk at each mark holds what was synced before it, and nothing after"

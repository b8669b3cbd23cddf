#!/usr/bin/env bash
# replay_works.sh REPLAY: inside the VM of tests/vm/boot.sh, the replay tool on
# a workload whose states are known, before any crash state is trusted to it:
# a file synced before a mark is on the disk replayed up to that mark, a file
# written after it is not, and both are once the log is replayed to its end.
set -u
replay=$1
source "$(dirname "$0")/log_writes.sh"
source "$(dirname "$0")/disks.sh"

make_devices 64M
make_fs ext4 "$disk" || die "mkfs.ext4"
start_recording
printf 'first' >"$mnt/a" && sync "$mnt/a" && mark one
printf 'second' >"$mnt/b" && sync "$mnt/b" && mark two
stop_recording
marks=$(awk '$2 ~ /M/ { print $5 }' "$base/entries" | tr '\n' ' ')
[[ $marks == "start one two dm-log-writes-end " ]] || die "marks listed: $marks"
problems=
# replayed MARK WANT: the files on the disk replayed up to MARK, in steps.
replayed() {
    local to
    to=$(entry_at "$1")
    cp --sparse=always "$base/before" "$base/state"
    "$replay" "$base/log" "$base/state" 0 $((to / 2)) && "$replay" "$base/log" "$base/state" $((to / 2)) "$to" ||
        die "replay to $1"
    state=$(losetup -f --show "$base/state") || die "no loop device"
    e2fsck -fy "$state" >/dev/null 2>&1
    mount "$state" "$mnt" || die "the disk replayed to $1 does not mount"
    got=$(cd "$mnt" && for f in a b; do [[ -e $f ]] && printf '%s=%s ' "$f" "$(<"$f")"; done)
    [[ $got == "$2" ]] || problems+="replayed to $1: $got, expected $2; "
    umount "$mnt" && losetup -d "$state"
    state=
}
replayed start ""
replayed one "a=first "
replayed two "a=first b=second "
[[ -z $problems ]] || die "$problems"
echo "replay: the disk at each mark holds what was synced before it, and nothing after"

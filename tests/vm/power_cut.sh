#!/usr/bin/env bash
# power_cut.sh PROGRAM FS CUTS [PAIRS]: inside the VM of tests/vm/boot.sh, the
# power fails under a run, the way xfstests simulates it: FS (ext4, xfs,
# btrfs, vfat, exfat) on a loop device under device-mapper's flakey target,
# whose table is switched to drop every write at the cut; the run is killed,
# the file system unmounted (all it had not yet written is lost), the table
# switched back, FAT checked with fsck, and the disk mounted again as after a
# reboot. First three cuts during the manifest's write (the run stopped by
# strace's signal injection before the new manifest's sync, before its rename
# over .info and before the directory's sync after it), then CUTS cut points:
# all but the last when the run has reached a random pair, the last right
# after the run exits. After each cut every file must stand under exactly one
# name with its exact bytes, .info must hold the old manifest or the new one,
# the new one once any rename is on the disk, a cut after exit must have lost
# nothing, and a rerun must finish the job. FAT cannot rename in one write:
# there the one file in flight may keep its old entry too, which fsck.vfat
# truncates to 0 bytes as the second of two entries sharing clusters; its
# bytes must stand under one of its names, and the rerun must say `target
# exists` for it (with the remedy where the new name is the empty one) and
# nothing else, and the rerun leaves no temporary name. exFAT
# rewrites a renamed file's entries in place: the file in flight may be torn,
# which fsck.exfat deletes, saving its bytes under LOST+FOUND when asked to
# rescue; they must be there, and are put back as a user would. Devices and
# mounts go in a trap.
set -u
program=$1 fs=$2 cuts=$3 pairs=${4:-500}
source "$(dirname "$0")/../pairs.sh"
source "$(dirname "$0")/../lines.sh"
base=$(mktemp -d)
mnt=$base/mnt dm=ren-cut-$$ loop=
mkdir "$mnt"
cleanup() {
    mountpoint -q "$mnt" && umount "$mnt"
    dmsetup remove "$dm" 2>/dev/null
    [[ -n $loop ]] && losetup -d "$loop"
    rm -rf "$base"
}
trap cleanup EXIT
modprobe -a loop dm-flakey || { echo "FAIL: no loop or dm-flakey module"; exit 1; }

truncate -s 320M "$base/image"
loop=$(losetup -f --show "$base/image") || { echo "FAIL: no loop device"; exit 1; }
sectors=$(blockdev --getsz "$loop")
table() { # up|down
    if [[ $1 == up ]]; then
        echo "0 $sectors flakey $loop 0 180 0"
    else
        echo "0 $sectors flakey $loop 0 0 180 1 drop_writes"
    fi
}
switch() { dmsetup suspend --nolockfs "$dm" && dmsetup load "$dm" --table "$(table "$1")" && dmsetup resume "$dm"; }
# No udev in the VM: dmsetup makes the device node itself.
export DM_DISABLE_UDEV=1
dmsetup create "$dm" --table "$(table up)" && dmsetup mknodes "$dm" || { echo "FAIL: dmsetup create"; exit 1; }
dev=/dev/mapper/$dm
repair() {
    case $fs in
    vfat) fsck.vfat -a "$dev" >/dev/null ;;
    exfat) fsck.exfat -y -s "$dev" >/dev/null ;;
    esac
    return 0
}

# Whether the child of strace PID has stopped at the injected signal.
stopped() {
    local child
    child=$(pgrep -P "$1") && [[ $(awk '{ print $3 }' "/proc/$child/stat" 2>/dev/null) == [tT] ]]
}

old_info='an old manifest'
old_od=$(printf '%s' "$old_info" | od -An -c | tr -s ' ')
new_info=$(printf '%s\r\n1000' "$pairs" | od -An -c | tr -s ' ')
# FAT syncs the whole file system where others sync the directory.
dir_sync="fsync 2"
[[ $fs == vfat ]] && dir_sync="syncfs 1"
plan=("manifest fsync 1 before the new manifest's sync" "manifest rename 1 before its rename over .info"
    "manifest $dir_sync before the directory's sync after it")
for ((cut = 1; cut < cuts; cut++)); do plan+=(pair); done
plan+=(exit)
failed=0 inflights=0 cut_lines=
say() { echo "cut $cut ($when): $*"; failed=1; }
for ((cut = 1; cut <= ${#plan[@]}; cut++)); do
    read -r point call nth when <<<"${plan[cut - 1]}"
    case $fs in
    vfat) mkfs.vfat -F 32 "$dev" >/dev/null ;;
    exfat) mkfs.exfat "$dev" >/dev/null ;;
    xfs) mkfs.xfs -q -f "$dev" ;;
    btrfs) mkfs.btrfs -q -f "$dev" >/dev/null 2>&1 ;;
    *) mkfs."$fs" -q -F "$dev" ;;
    esac || { echo "FAIL: mkfs.$fs"; exit 1; }
    mount "$dev" "$mnt" && cd "$mnt" || exit 1
    rmdir lost+found 2>/dev/null # ext4's: not a pair
    make_pairs "$pairs"
    printf '%s' "$old_info" >.info
    sync

    if [[ $point == manifest ]]; then
        # The loader opens and reads files too: the rename is told by its name.
        filter=()
        [[ $call == rename ]] && filter=(-P .info.tmp)
        strace -qq -o /dev/null "${filter[@]}" -e trace="$call" -e inject="$call":signal=SIGSTOP:when="$nth" \
            "$program" <<<"$pairs" >/dev/null 2>"$base/errors" &
        pid=$!
        until stopped "$pid" || ! kill -0 "$pid" 2>/dev/null; do :; done
        kill -0 "$pid" 2>/dev/null || say "the run ended before it was stopped"
        pid="$(pgrep -P "$pid") $pid"
    else
        "$program" <<<"$pairs" >/dev/null 2>"$base/errors" &
        pid=$!
    fi
    if [[ $point == pair ]]; then
        k=$((1 + RANDOM % pairs))
        mark=.$k.in when="at pair $k"
        until [[ -e $mark ]] || ! kill -0 "$pid" 2>/dev/null; do :; done
        # The machine stops there: the run goes no further than the cut.
        kill -STOP "$pid" 2>/dev/null
    elif [[ $point == exit ]]; then
        when="right after exit"
        wait "$pid"
    fi
    switch down || exit 1
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    cd / && umount "$mnt" && switch up && repair && mount "$dev" "$mnt" && cd "$mnt" || exit 1

    durable=$(find . -maxdepth 1 -name '.[0-9]*' | wc -l)
    inflight=none
    if [[ $fs == vfat ]]; then
        for src in *.txt; do
            k=${src%%.*} side=${src#*.}
            dst=.$k.${side%.txt}
            [[ -e $dst ]] && { [[ ! -s $src && $(<"$dst") == "$src" ]] || [[ ! -s $dst && $(<"$src") == "$src" ]]; } ||
                continue
            [[ $inflight == none ]] || say "more than one file in flight: $inflight and $src"
            inflight=$src
        done
    fi
    if [[ $fs == exfat && -d LOST+FOUND ]]; then
        for ((k = 1; k <= pairs; k++)); do
            for side in in out; do
                src=$k.$side.txt dst=.$k.$side
                [[ -e $src || -e $dst ]] && continue
                [[ $inflight == none ]] || say "more than one file torn: $inflight and $src"
                inflight=$src
                for f in LOST+FOUND/*; do
                    [[ -f $f && $(tr -d '\0' <"$f") == "$src" ]] && tr -d '\0' <"$f" >"$dst"
                done
                [[ -e $dst ]] || say "$src torn, and its bytes are not under LOST+FOUND"
            done
        done
        rm -rf LOST+FOUND # fsck's, and the file is back
    fi
    # The in-flight file's old entry, and the entry it adds to the count.
    filter() { grep -v -x -e "$inflight: under both names" -e "$((2 * pairs + 1)) entries, expected $((2 * pairs))"; }
    [[ $inflight == none ]] && filter() { cat; }
    problems=$(check_pairs "$pairs" | filter)
    [[ -z $problems ]] || say "$(wc -l <<<"$problems") file(s) lost or damaged: $(head -n 3 <<<"$problems" | tr '\n' ' ')"
    info=$(od -An -c .info | tr -s ' ')
    if ((durable > 0)); then
        [[ $info == "$new_info" ]] || say "$durable renames on the disk, but .info holds $info"
    elif [[ $info != "$new_info" && $info != "$old_od" ]]; then
        say "neither the old manifest nor the new one: .info holds $info"
    fi
    [[ $info == "$old_od" ]] && old=", the old .info" || old=
    [[ $point == manifest ]] && ((durable > 0)) && say "$durable renames on the disk before the first pair's"
    [[ $point == exit ]] && ((durable != 2 * pairs)) && say "only $durable of $((2 * pairs)) renames on the disk"
    "$program" <<<"$pairs" >/dev/null 2>>"$base/errors"
    problems=$(check_pairs "$pairs" done | filter)
    [[ -z $problems ]] || say "the rerun did not finish: $(head -n 3 <<<"$problems" | tr '\n' ' ')"
    problems=$(check_info "$pairs")
    [[ -z $problems ]] || say "after the rerun $problems"
    other=$(grep -v -E -e "^$already_line\$" -e "^ren $inflight [^ ]*: target exists(| and is empty; .*)\$" "$base/errors")
    [[ -z $other ]] || say "runs said: $(head -n 3 <<<"$other")"
    note=
    if [[ $inflight != none && $fs == exfat ]]; then
        note=", $inflight in flight, torn, its bytes saved by fsck" && ((inflights++))
    elif [[ $inflight != none ]]; then
        note=", $inflight in flight, its old entry left empty by fsck" && ((inflights++))
    fi
    echo "cut $cut ($when): $durable of $((2 * pairs)) renames were on the disk$old$note"
    cut_lines+="cut $cut ($when): $durable of $((2 * pairs))$old$note; "
    cd / && umount "$mnt"
done
((failed == 0)) && echo "power cuts on $fs: ${cut_lines}no file's bytes lost; $inflights file(s) in flight"
exit "$failed"

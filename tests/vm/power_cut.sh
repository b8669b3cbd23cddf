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
# nothing, and a rerun must finish the job and leave no temporary name. FAT
# and exFAT cannot rename in one write, and the run syncs them paced by
# time: a file renamed since the last sync may show what tests/vm/disks.sh
# (in_flight) lists: on vfat its bytes under one name and the other emptied
# by fsck, where the rerun must say `target exists` for it (with the remedy
# where the new name is the empty one) and nothing else; on either, under
# neither name, its bytes saved by fsck (FSCKnnnn.REC on vfat, LOST+FOUND on
# exFAT with its rescue): they must be there, and are put back as a user
# would. Devices and mounts go in a trap.
set -u
program=$1 fs=$2 cuts=$3 pairs=${4:-500}
source "$(dirname "$0")/../common/pairs.sh"
source "$(dirname "$0")/../common/lines.sh"
source "$(dirname "$0")/disks.sh"
source "$(dirname "$0")/flakey.sh"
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
    make_fs "$fs" "$dev" || { echo "FAIL: mkfs.$fs"; exit 1; }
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
        until stopped "$pid" || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
        kill -0 "$pid" 2>/dev/null || say "the run ended before it was stopped"
        pid="$(pgrep -P "$pid") $pid"
    else
        "$program" <<<"$pairs" >/dev/null 2>"$base/errors" &
        pid=$!
    fi
    if [[ $point == pair ]]; then
        k=$((1 + RANDOM % pairs))
        mark=.$k.in when="at pair $k"
        until [[ -e $mark ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
        # The machine stops there: the run goes no further than the cut.
        kill -STOP "$pid" 2>/dev/null
    elif [[ $point == exit ]]; then
        when="right after exit"
        wait "$pid"
    fi
    switch down || exit 1
    kill -KILL $pid 2>/dev/null
    wait $pid 2>/dev/null
    cd / && umount "$mnt" && switch up && mount_after_cut "$fs" "$dev" "$mnt" && cd "$mnt" || exit 1
    [[ $fs == ext4 ]] && rmdir lost+found 2>/dev/null # e2fsck's: not a pair

    durable=$(find . -maxdepth 1 -name '.[0-9]*' | wc -l)
    # The files a cut caught since the run's last sync, each in the pattern
    # its file system can show; those under neither name are put back from
    # fsck's rescue, as a user would.
    mapfile -t flights < <(in_flight "$fs" "$pairs")
    names=()
    for f in "${flights[@]}"; do
        read -r src kind <<<"$f"
        names+=("$src")
        [[ $kind == lost ]] || continue
        saved=$(rescued "$src") && tr -d '\0' <"$saved" >".${src%.txt}" ||
            say "$src lost, and fsck saved no file with its bytes"
    done
    rm -rf LOST+FOUND FSCK[0-9][0-9][0-9][0-9].REC # fsck's, and the files are back
    # The old entries of the files in flight on FAT, and what they add to the count.
    filter() {
        local n patterns=(-e '^$')
        for n in "${names[@]}"; do patterns+=(-e "^$n: under both names\$"); done
        ((${#names[@]} > 0)) && patterns+=(-e '^[0-9]+ entries, expected [0-9]+$')
        grep -v -E "${patterns[@]}"
    }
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
    allowed=("^$already_line\$")
    for n in "${names[@]}"; do allowed+=("^ren $n [^ ]*: target exists(| and is empty; .*)\$"); done
    other=$(grep -v -E "${allowed[@]/#/-e}" "$base/errors")
    [[ -z $other ]] || say "runs said: $(head -n 3 <<<"$other")"
    note=
    if ((${#names[@]} > 0)); then
        note=", in flight: ${names[*]}"
        note+=" (${flights[*]})"
        ((inflights += ${#names[@]}))
    fi
    echo "cut $cut ($when): $durable of $((2 * pairs)) renames were on the disk$old$note"
    cut_lines+="cut $cut ($when): $durable of $((2 * pairs))$old$note; "
    cd / && umount "$mnt"
done
((failed == 0)) && echo "power cuts on $fs: ${cut_lines}no file's bytes lost; $inflights file(s) in flight"
exit "$failed"

#!/usr/bin/env bash
# crash_states.sh WORKLOAD REPLAY FS PAIRS [WINDOW]: inside the VM of
# tests/vm/boot.sh, every crash state of a run, the way file-system developers
# check crash claims: FS on a loop device under device-mapper's log-writes
# target records every write the run sends to the disk, then the log is
# replayed (REPLAY, tests/replay_log.cpp) onto a copy of the disk as it was
# before the run, one write at a time, and the disk is checked after each:
# fsck as a user runs it, mount, then every pair under exactly one name with
# its exact bytes, .info the old manifest or the new one exactly (the new one
# once any rename is on the disk), and everything done after the run's exit.
# WINDOW writes at the run's start (the manifest's write, the first renames),
# in its middle and at its end (the final sync) are checked, or every write
# of the run with WINDOW=all. WORKLOAD is the program, or `mv` for a plain mv
# loop beside it, which is measured, not judged.
#
# What a file system cannot do in one write is counted, not failed, where the
# README documents it, for the files the run renamed since its last sync
# (from strace: the most renames between two of its syncs): on FAT a file may
# stand under both names with its bytes under one and the other entry empty,
# or under neither, its bytes saved by fsck as FSCKnnnn.REC; on exFAT its
# entries may be torn across two sectors, which fsck deletes, saving its
# bytes (padded with zeros to a cluster) under LOST+FOUND when asked to
# rescue (tests/vm/disks.sh). The rerun must name each such file. Neither
# replaces a file in one write either: while no pair is renamed yet, .info
# may be empty or missing, and the rerun must write it. A file the disk showed
# renamed at one state must stay so at every later one, and the files not
# yet cleanly renamed or left must lie within what one sync covers. Files
# that fsck saves from clusters no entry reached yet are fsck's, not the
# run's. Anything else fails the test. Devices and mounts go in a trap.
set -u
workload=$1 replay=$2 fs=$3 pairs=$4 window=${5:-all}
source "$(dirname "$0")/../common/pairs.sh"
source "$(dirname "$0")/log_writes.sh"
source "$(dirname "$0")/disks.sh"

make_devices "$(disk_size "$fs")"
make_fs "$fs" "$disk" || die "mkfs.$fs"
old_info='an old manifest'
mount "$disk" "$mnt" && (cd "$mnt" && rmdir lost+found 2>/dev/null; make_pairs "$pairs" && printf '%s' "$old_info" >.info) &&
    umount "$mnt" || die "setup on $fs"
start_recording
cd "$mnt" || exit 1
if [[ $workload == mv ]]; then
    printf '%s\r\n1000' "$pairs" >.info && sync .info
    for ((k = 1; k <= pairs; k++)); do mv -n "$k.in.txt" ".$k.in" && mv -n "$k.out.txt" ".$k.out"; done
    batch=$((2 * pairs)) # syncs nothing itself
else
    strace -qq -o "$base/calls" -e trace=renameat2,fsync,syncfs "$workload" <<<"$pairs" >/dev/null 2>"$base/errors" ||
        die "the run failed: $(head -n 3 "$base/errors")"
    # The most files the run renamed between two of its syncs: what a cut can catch.
    batch=$(awk '/^fsync\(/ { n = 0 } /^renameat2\(/ && !/\.info/ { if (++n > most) most = n } END { print most + 0 }' "$base/calls")
fi
cd / && mark exit && sync -f "$mnt" && sync "$dev" && mark synced || die "after the run"
stop_recording
start=$(entry_at start) exited=$(entry_at exit) synced=$(entry_at synced)
[[ -n $start && -n $exited && -n $synced ]] || die "marks missing from the log"
# Only writes and discards change the disk: a state after each of them.
mapfile -t writes < <(awk -v a="$start" -v b="$synced" '$1 > a && $1 < b && $2 !~ /M/ && ($4 > 0 || $2 ~ /D/) { print $1 }' "$base/entries")
n=${#writes[@]}
chosen=("${writes[@]}")
if [[ $window != all ]] && ((n > 3 * window)); then
    mid=$(((n - window) / 2))
    chosen=("${writes[@]:0:window}" "${writes[@]:mid:window}" "${writes[@]:n-window}")
fi

new_info=$(printf '%s\r\n1000' "$pairs" | od -An -c | tr -s ' ')
old_od=$(printf '%s' "$old_info" | od -An -c | tr -s ' ')
# The files in the order the run renames them, and their new names.
order=() targets=()
for ((k = 1; k <= pairs; k++)); do order+=("$k.in.txt" "$k.out.txt") targets+=(".$k.in" ".$k.out"); done

# What check_pairs says of the files in flight, ${flights[@]}, and nothing else.
in_flight_lines() {
    local f patterns=()
    for f in "${flights[@]}"; do
        f=${f% *}
        patterns+=(-e "$f: under both names" -e "$f: lost" -e "$f: not renamed")
    done
    ((${#flights[@]} == 0)) && cat && return
    grep -v -x "${patterns[@]}" | grep -v -E '^[0-9]+ entries, expected [0-9]+$'
}
# fsck.vfat saves clusters that no entry reached yet (the manifest's new
# ones) as FSCKnnnn.REC files in the root, fsck.exfat's rescue as files in
# LOST+FOUND: fsck's, not the run's.
fsck_files() {
    local line
    while IFS= read -r line; do
        [[ $line =~ ^other\ entries:(\ FSCK[0-9]{4}\.REC|\ LOST\+FOUND)+$ ]] && continue
        [[ $line =~ ^[0-9]+\ entries ]] && ((${#fsck_made[@]} > 0)) && continue
        [[ -n $line ]] && echo "$line"
    done
}

say() { echo "entry $i: $*"; ((bad++)); }

cp --sparse=always "$base/before" "$base/replayed"
done_to=0 checked=0 bad=0 inflight=0 lost_inflight=0 fsck_saved=0 info_caught=0 flights=() was_renamed=()
for i in "${chosen[@]}"; do
    "$replay" "$base/log" "$base/replayed" "$done_to" $((i + 1)) || die "replay to entry $i"
    done_to=$((i + 1))
    cp --sparse=always "$base/replayed" "$base/state"
    state=$(losetup -f --show "$base/state") || die "no loop device"
    mounted=0
    mount_after_cut "$fs" "$state" "$mnt" && mounted=1
    ((checked++))
    if ((!mounted)); then
        say "does not mount after fsck"
    else
        cd "$mnt" || exit 1
        [[ $fs == ext4 ]] && rmdir lost+found 2>/dev/null # e2fsck makes one: not the run's
        # The documented pattern of the file in flight: which file, if any.
        mapfile -t fsck_made < <(find . -maxdepth 1 \( -name 'FSCK[0-9][0-9][0-9][0-9].REC' -o -name LOST+FOUND \))
        problems=$(check_pairs "$pairs" | fsck_files)
        durable=$(find . -maxdepth 1 -name '.[0-9]*' | wc -l)
        # Where each file stands, in the order the run renames them: every
        # file the disk showed renamed before stays so, and the files not
        # cleanly renamed or left lie within what one sync covers.
        first= last= now_renamed=()
        for ((j = 0; j < 2 * pairs; j++)); do
            if [[ -e ${targets[j]} && ! -e ${order[j]} ]]; then
                now_renamed[j]=1
                last=$j
            elif [[ ! -e ${targets[j]} && -e ${order[j]} ]]; then
                [[ -z $first ]] && first=$j
            else
                [[ -z $first ]] && first=$j
                last=$j
            fi
        done
        for j in "${!was_renamed[@]}"; do
            [[ -n ${now_renamed[j]-} ]] || say "${order[j]} was renamed on the disk at an earlier state, and is not now"
        done
        was_renamed=()
        for j in "${!now_renamed[@]}"; do was_renamed[j]=1; done
        if [[ -n $first && -n $last ]] && ((last >= first && last - first + 1 > batch)); then
            say "files ${order[first]} to ${order[last]} half done: more than the $batch a sync covers"
        fi
        mapfile -t flights < <(in_flight "$fs" "$pairs")
        if ((${#flights[@]} > 0)); then
            problems=$(in_flight_lines <<<"$problems")
            for f in "${flights[@]}"; do
                read -r flight kind <<<"$f"
                if [[ $kind == both ]]; then
                    ((inflight++))
                else
                    ((lost_inflight++))
                    rescued "$flight" >/dev/null || say "$flight lost, and fsck saved no file with its bytes"
                fi
            done
        fi
        [[ -z $problems ]] || say "$(head -n 3 <<<"$problems" | tr '\n' ' ')"
        [[ -n $(find . -maxdepth 2 -type f \( -name 'FSCK*.REC' -o -path './LOST+FOUND/*' \)) ]] && ((fsck_saved++))
        info=$(od -An -c .info 2>/dev/null | tr -s ' ')
        manifest_caught=0
        if [[ $workload == mv ]]; then
            : # the loop writes .info in place: counted, not judged
        elif [[ $fs == vfat || $fs == exfat ]] && ((durable == 0)) && [[ ! -s .info ]]; then
            # Neither replaces a file in one write: a cut during the
            # manifest's replacement, before any pair's rename, may leave it
            # empty or missing, for the rerun to write.
            manifest_caught=1
            ((info_caught++))
        elif ((durable > 0)) && [[ $info != "$new_info" ]]; then
            say "$durable renames on the disk, but .info holds $info"
        elif [[ $info != "$new_info" && $info != "$old_od" ]]; then
            say "neither the old manifest nor the new one: .info holds $info"
        fi
        if ((i > exited)); then
            [[ -z $(check_pairs "$pairs" done | fsck_files) && -z $(check_info "$pairs") ]] ||
                say "after the run's exit, not every file renamed: $durable on the disk"
        fi
        # The rerun names each file in flight with what to do, and finishes the rest.
        if ((${#flights[@]} > 0 || manifest_caught)) && [[ $workload != mv ]]; then
            rerun=$("$workload" <<<"$pairs" 2>&1 >/dev/null)
            problems=$(check_info "$pairs")
            [[ -z $problems ]] || say "after the rerun $problems"
            for f in "${flights[@]}"; do
                want=$(rerun_line $f)
                grep -q -x -F "$want" <<<"$rerun" || say "the rerun did not say: $want"
            done
            left=$(check_pairs "$pairs" done | fsck_files | in_flight_lines)
            [[ -z $left ]] || say "the rerun left: $(head -n 3 <<<"$left" | tr '\n' ' ')"
        fi
        cd / && umount "$mnt"
    fi
    losetup -d "$state"
    state=
done

allowed="no other fault"
[[ $fs == vfat ]] && allowed="in flight: $inflight file(s) under both names, $lost_inflight under neither, their bytes saved by fsck as FSCKnnnn.REC; $fsck_saved state(s) with clusters fsck saved; .info empty or missing at $info_caught"
[[ $fs == exfat ]] && allowed="in flight: $lost_inflight file(s) torn, their bytes saved by fsck under LOST+FOUND; $fsck_saved state(s) with files fsck saved; .info empty or missing at $info_caught"
summary="crash states on $fs ($workload, $pairs pairs, at most $batch files between syncs): $checked of $n writes checked, $bad violations, $allowed"
if [[ $workload == mv ]]; then
    echo "$summary" # a yardstick: violations counted, never failed; nothing measured fails
    ((checked > 0))
    exit
fi
echo "$summary"
((bad == 0))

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
# README documents it: on FAT the file in flight may stand under both names
# with its bytes under one and the other entry empty; on exFAT its entries may
# be torn across two sectors, which fsck deletes, saving its bytes (padded
# with zeros to a cluster) under LOST+FOUND when asked to rescue. Files that
# fsck saves from clusters no entry reached yet are fsck's, not the run's.
# Anything else fails the test. Devices and mounts go in a trap.
set -u
workload=$1 replay=$2 fs=$3 pairs=$4 window=${5:-all}
source "$(dirname "$0")/../pairs.sh"
source "$(dirname "$0")/log_writes.sh"

# xfs takes no less than 300 MiB, btrfs 114 MiB, and fsck reads less of a
# small disk.
size=64M
[[ $fs == xfs ]] && size=320M
[[ $fs == btrfs ]] && size=128M
make_devices "$size"
case $fs in
ext4) mkfs.ext4 -q -F -E lazy_itable_init=0,lazy_journal_init=0 "$disk" ;; # nothing written behind the run
vfat) mkfs.vfat -F 32 "$disk" >/dev/null ;;
exfat) mkfs.exfat "$disk" >/dev/null ;;
xfs) mkfs.xfs -q -f "$disk" ;;
btrfs) mkfs.btrfs -q -f "$disk" >/dev/null 2>&1 ;;
esac || fail "mkfs.$fs"
old_info='an old manifest'
mount "$disk" "$mnt" && (cd "$mnt" && rmdir lost+found 2>/dev/null; make_pairs "$pairs" && printf '%s' "$old_info" >.info) &&
    umount "$mnt" || fail "setup on $fs"
start_recording
cd "$mnt" || exit 1
if [[ $workload == mv ]]; then
    printf '%s\r\n1000' "$pairs" >.info && sync .info
    for ((k = 1; k <= pairs; k++)); do mv -n "$k.in.txt" ".$k.in" && mv -n "$k.out.txt" ".$k.out"; done
else
    "$workload" <<<"$pairs" >/dev/null 2>"$base/errors" || fail "the run failed: $(head -n 3 "$base/errors")"
fi
cd / && mark exit && sync -f "$mnt" && sync "$dev" && mark synced || fail "after the run"
stop_recording
start=$(entry_at start) exited=$(entry_at exit) synced=$(entry_at synced)
[[ -n $start && -n $exited && -n $synced ]] || fail "marks missing from the log"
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

# What check_pairs says of the one file in flight, $flight, and nothing else.
in_flight_lines() {
    grep -v -x -e "$flight: under both names" -e "$flight: lost" -e "$flight: not renamed" \
        -e "$((2 * pairs + 1)) entries, expected $((2 * pairs))" \
        -e "$((2 * pairs - 1)) entries, expected $((2 * pairs))"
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
done_to=0 checked=0 bad=0 inflight=0 lost_inflight=0 fsck_saved=0
for i in "${chosen[@]}"; do
    "$replay" "$base/log" "$base/replayed" "$done_to" $((i + 1)) || fail "replay to entry $i"
    done_to=$((i + 1))
    cp --sparse=always "$base/replayed" "$base/state"
    state=$(losetup -f --show "$base/state") || fail "no loop device"
    case $fs in
    ext4) e2fsck -fy "$state" >/dev/null 2>&1 ;;
    vfat) fsck.vfat -a "$state" >/dev/null 2>&1 ;;
    exfat) fsck.exfat -y -s "$state" >/dev/null 2>&1 ;;
    btrfs) btrfs device scan --forget >/dev/null 2>&1 ;; # each replay has the one fsid
    esac
    mounted=0
    mount "$state" "$mnt" 2>/dev/null && mounted=1
    if ((!mounted)) && [[ $fs == xfs ]]; then
        xfs_repair -L "$state" >/dev/null 2>&1
        mount "$state" "$mnt" && mounted=1
    fi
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
        flight=
        for ((j = 0; j < 2 * pairs; j++)); do
            src=${order[j]} dst=${targets[j]}
            if [[ $fs == vfat && -e $src && -e $dst ]] && { [[ ! -s $src && $(<"$dst") == "$src" ]] ||
                [[ ! -s $dst && $(<"$src") == "$src" ]]; }; then
                flight=$src kind=both
            elif [[ $fs == exfat && ! -e $src && ! -e $dst ]]; then
                flight=$src kind=lost
            fi
            [[ -n $flight ]] && break
        done
        if [[ -n $flight ]]; then
            # In flight means every file before it renamed and none after it.
            renamed=$durable
            [[ $kind == both ]] && ((renamed--))
            ((renamed == j)) || say "$flight is not the one file in flight ($renamed of ${#order[@]} renamed)"
            problems=$(in_flight_lines <<<"$problems")
            [[ $kind == both ]] && ((inflight++))
            if [[ $kind == lost ]]; then
                ((lost_inflight++))
                saved=
                for f in LOST+FOUND/*; do
                    [[ -f $f && $(tr -d '\0' <"$f") == "$flight" ]] && saved=$f
                done
                [[ -n $saved ]] || say "$flight lost, and its bytes are not under LOST+FOUND"
            fi
        fi
        [[ -z $problems ]] || say "$(head -n 3 <<<"$problems" | tr '\n' ' ')"
        [[ -n $(find . -maxdepth 2 -type f \( -name 'FSCK*.REC' -o -path './LOST+FOUND/*' \)) ]] && ((fsck_saved++))
        info=$(od -An -c .info 2>/dev/null | tr -s ' ')
        if [[ $workload == mv ]]; then
            : # the loop writes .info in place: counted, not judged
        elif ((durable > 0)) && [[ $info != "$new_info" ]]; then
            say "$durable renames on the disk, but .info holds $info"
        elif [[ $info != "$new_info" && $info != "$old_od" ]]; then
            say "neither the old manifest nor the new one: .info holds $info"
        fi
        if ((i > exited)); then
            [[ -z $(check_pairs "$pairs" done | fsck_files) && -z $(check_info "$pairs") ]] ||
                say "after the run's exit, not every file renamed: $durable on the disk"
        fi
        # The in-flight file's rerun says what to do, and finishes the rest.
        if [[ -n $flight && $workload != mv ]]; then
            rerun=$("$workload" <<<"$pairs" 2>&1 >/dev/null)
            dst=${targets[j]}
            if [[ $kind == both && -s $flight ]]; then
                want="ren $flight $dst: target exists and is empty; if an earlier run was interrupted, remove $dst"
            elif [[ $kind == both ]]; then
                want="ren $flight $dst: target exists"
            else
                want="ren $flight $dst: no such file"
            fi
            grep -q -x -F "$want" <<<"$rerun" || say "the rerun said: $(head -n 2 <<<"$rerun" | tr '\n' ' ')"
            left=$(check_pairs "$pairs" done | fsck_files | in_flight_lines)
            [[ -z $left ]] || say "the rerun left: $(head -n 3 <<<"$left" | tr '\n' ' ')"
        fi
        cd / && umount "$mnt"
    fi
    losetup -d "$state"
    state=
done

allowed="no other fault"
[[ $fs == vfat ]] && allowed="$inflight with the file in flight under both names, $fsck_saved with clusters fsck saved as FSCKnnnn.REC"
[[ $fs == exfat ]] && allowed="$lost_inflight with the file in flight torn, its bytes saved by fsck under LOST+FOUND; $fsck_saved with files fsck saved"
summary="crash states on $fs ($workload, $pairs pairs): $checked of $n writes checked, $bad violations, $allowed"
if [[ $workload == mv ]]; then
    echo "$summary" # a yardstick: counted, never failed
    exit 0
fi
echo "$summary"
((bad == 0))

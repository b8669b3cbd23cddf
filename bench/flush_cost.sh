#!/usr/bin/env bash
# flush_cost.sh PROGRAM FLOOR FS ROUNDS PAIRS...: inside the VM of
# tests/vm/boot.sh with VM_DISK set, what the program's syncs cost where
# flushes reach a real disk: FS (vfat, exfat, ext4) is made on /dev/vda (the
# host's cache off), and each round times, on pairs just made and synced,
# the program, the bare renames (FLOOR), and the bare renames followed by a
# sync of the file system (what it takes to have them on the disk at all).
# Prints one line per contender and pair count: median and range in ms.
set -u
program=$1 floor=$2 fs=$3 rounds=$4
shift 4
source "$(dirname "$0")/../tests/pairs.sh"
mnt=$(mktemp -d)
cleanup() {
    cd /
    mountpoint -q "$mnt" && umount "$mnt"
    rmdir "$mnt"
}
trap cleanup EXIT
[[ -b /dev/vda ]] || { echo "FAIL: no /dev/vda: run with VM_DISK=FILE"; exit 1; }
case $fs in
vfat) mkfs.vfat -F 32 /dev/vda >/dev/null ;;
exfat) mkfs.exfat /dev/vda >/dev/null ;;
*) mkfs."$fs" -q /dev/vda >/dev/null ;;
esac || exit 1
mount -t "$fs" /dev/vda "$mnt" || exit 1

ms() { # COMMAND...: wall time in ms of COMMAND on the pairs in the current directory
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
floor_synced() { "$floor" && sync -f .; }
summary() { # NAME PAIRS TIMES...
    local name=$1 pairs=$2
    shift 2
    printf '%s\n' "$@" | sort -n | awk -v name="$name" -v pairs="$pairs" \
        '{ t[NR] = $1 } END { printf "%-22s %6d pairs  median %7d ms  %d-%d ms  %.2f ms a file\n",
            name, pairs, t[int((NR + 1) / 2)], t[1], t[NR], t[int((NR + 1) / 2)] / (2 * pairs) }'
}
for pairs in "$@"; do
    declare -a ours=() bare=() synced=()
    for ((r = 1; r <= rounds; r++)); do
        for who in program floor floor_synced; do
            rm -rf "$mnt/run" && mkdir "$mnt/run" && cd "$mnt/run" || exit 1
            make_pairs "$pairs"
            sync
            case $who in
            program) ours+=("$(ms "$program" <<<"$pairs")") ;;
            floor) bare+=("$(ms "$floor" <<<"$pairs")") ;;
            floor_synced) synced+=("$(ms floor_synced <<<"$pairs")") ;;
            esac
            [[ -z $(check_pairs "$pairs" done) ]] || { echo "FAIL: $who left pairs unrenamed"; exit 1; }
            cd /
        done
    done
    summary program "$pairs" "${ours[@]}"
    summary "bare renames" "$pairs" "${bare[@]}"
    summary "bare renames + sync" "$pairs" "${synced[@]}"
done

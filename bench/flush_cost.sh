#!/usr/bin/env bash
# flush_cost.sh PROGRAM FLOOR FS ROUNDS PAIRS...: inside the VM of
# tests/vm/boot.sh, what the program's syncs cost where flushes take time: FS
# (vfat, exfat, ext4) is made on a disk, and each round times, on pairs just
# made and synced, the program, the bare renames (FLOOR), and the bare renames
# followed by a sync of the file system and a flush of the device (what it
# takes to have them on the disk at all).
# The disk: with STICK="WRITE_MS FLUSH_MS", a USB stick modelled by
# device-mapper's delay target over a loop device in memory, each write
# delayed WRITE_MS and each flush FLUSH_MS; otherwise /dev/vda (VM_DISK set:
# a file on this machine, with the host's cache off).
# Prints one line per contender and pair count: median and range in ms.
set -u
program=$1 floor=$2 fs=$3 rounds=$4
shift 4
source "$(dirname "$0")/../tests/common/pairs.sh"
source "$(dirname "$0")/../tests/vm/disks.sh"
mnt=$(mktemp -d) loop= dm=ren-stick-$$
cleanup() {
    cd /
    mountpoint -q "$mnt" && umount "$mnt"
    [[ -e /dev/mapper/$dm ]] && dmsetup remove "$dm"
    [[ -n $loop ]] && losetup -d "$loop"
    rm -rf "$mnt" /tmp/stick-$$
}
trap cleanup EXIT
if [[ -n ${STICK-} ]]; then
    read -r write_ms flush_ms <<<"$STICK"
    modprobe -a loop dm-delay || { echo "FAIL: no loop or dm-delay module"; exit 1; }
    truncate -s 1G /tmp/stick-$$
    loop=$(losetup -f --show /tmp/stick-$$) || exit 1
    export DM_DISABLE_UDEV=1 # no udev in the VM: dmsetup makes the device node itself
    dmsetup create "$dm" --table "0 $(blockdev --getsz "$loop") delay $loop 0 0 $loop 0 $write_ms $loop 0 $flush_ms" &&
        dmsetup mknodes "$dm" || { echo "FAIL: dmsetup create delay"; exit 1; }
    disk=/dev/mapper/$dm
    echo "a stick: writes $write_ms ms, flushes $flush_ms ms"
else
    [[ -b /dev/vda ]] || { echo "FAIL: no /dev/vda: run with VM_DISK=FILE or STICK=\"WRITE_MS FLUSH_MS\""; exit 1; }
    disk=/dev/vda
fi
make_fs "$fs" "$disk" && mount "$disk" "$mnt" || exit 1

ms() { # COMMAND...: wall time in ms of COMMAND on the pairs in the current directory
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null 2>&1
    end=$(date +%s%N)
    echo $(((end - start) / 1000000))
}
# FAT's and exFAT's sync sends no flush: the block device's own sync does.
floor_synced() { "$floor" && sync -f . && sync "$disk"; }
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
            sync -f . && sync "$disk"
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
    ratio=$(printf '%s\n' "${ours[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")
    base=$(printf '%s\n' "${synced[@]}" | sort -n | sed -n "$(((rounds + 1) / 2))p")
    awk -v a="$ratio" -v b="$base" -v p="$pairs" 'BEGIN { printf "program / (bare renames + sync), %d pairs: %.2f\n", p, a / b }'
    # How often the program synced: what a cut can catch at most.
    rm -rf "$mnt/run" && mkdir "$mnt/run" && cd "$mnt/run" && make_pairs "$pairs" && sync -f . && sync "$disk"
    strace -f -qq --seccomp-bpf -c -U calls,name -e trace=fsync "$program" <<<"$pairs" >/dev/null 2>"$mnt/calls"
    # Less the manifest's two and the final one.
    syncs=$(($(awk '$2 == "fsync" { print $1 }' "$mnt/calls") - 3))
    ((syncs > 0)) && echo "program, $pairs pairs: $syncs syncs as it went, one per $(((2 * pairs + syncs - 1) / syncs)) files"
    ((syncs > 0)) || echo "program, $pairs pairs: no sync as it went"
    cd /
done

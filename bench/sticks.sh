#!/usr/bin/env bash
# sticks.sh PROGRAM FLOOR [PAIRS...]: inside the VM of tests/vm/boot.sh, what
# the program's paced syncs cost on USB sticks: flush_cost.sh on a stick
# modelled by device-mapper's delay target (each write 2 ms; each flush 20 ms,
# then 5 ms), on vfat and exFAT, for each pair count (500 and 5,000 unless
# given): three rounds up to 500 pairs, one above. Under emulation both
# file systems look names up one directory entry at a time: 5,000 pairs take
# most of an hour on each.
set -u
program=$1 floor=$2
shift 2
counts=("$@")
((${#counts[@]} > 0)) || counts=(500 5000)
here=$(dirname "$0")
for flush in 20 5; do
    for fs in vfat exfat; do
        echo "== $fs, flush $flush ms"
        for pairs in "${counts[@]}"; do
            rounds=3
            ((pairs > 500)) && rounds=1
            STICK="2 $flush" bash "$here/flush_cost.sh" "$program" "$floor" "$fs" "$rounds" "$pairs" || exit 1
        done
    done
done

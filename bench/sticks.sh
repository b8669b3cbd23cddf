#!/usr/bin/env bash
# sticks.sh PROGRAM FLOOR: inside the VM of tests/vm/boot.sh, what the
# program's paced syncs cost on USB sticks: flush_cost.sh on a stick modelled
# by device-mapper's delay target (each write 2 ms; each flush 20 ms, then
# 5 ms), vfat and exFAT, 500 pairs over three rounds and 5,000 pairs over one.
set -u
here=$(dirname "$0")
for flush in 20 5; do
    for fs in vfat exfat; do
        echo "== $fs, flush $flush ms"
        STICK="2 $flush" bash "$here/flush_cost.sh" "$1" "$2" "$fs" 3 500 || exit 1
        STICK="2 $flush" bash "$here/flush_cost.sh" "$1" "$2" "$fs" 1 5000 || exit 1
    done
done

#!/usr/bin/env bash
# crash_all.sh PROGRAM REPLAY [PAIRS]: the long enumeration, by hand: a state
# after every write of a whole run of PAIRS pairs (default 60) on ext4, xfs,
# btrfs, vfat and exfat, the program and a plain mv loop side by side. Runs in
# the VM of tests/vm/boot.sh; docs/development.md gives the command.
set -u
program=$1 replay=$2 pairs=${3:-60}
here=$(dirname "$0")
failed=0
for fs in ${VM_CRASH_STATES-ext4 xfs btrfs vfat exfat}; do
    start=$SECONDS
    bash "$here/crash_states.sh" "$program" "$replay" "$fs" "$pairs" all || failed=1
    echo "($((SECONDS - start)) s)"
    bash "$here/crash_states.sh" mv "$replay" "$fs" "$pairs" all | tail -n 1
done
exit "$failed"

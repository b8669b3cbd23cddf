#!/usr/bin/env bash
# write_error.sh PROGRAM FS PAIRS: inside the VM of tests/vm/boot.sh, the disk
# fails every write from the middle of a run on FS (vfat or exfat, where each
# rename is written back before the next): the renames still happen in
# memory, but the run must not say they are on the disk. It ends with status
# 1 and exactly one line about it, `renpairs: renames not yet on the disk:
# Input/output error`, whether or not its final sync would still see the
# failure.
set -u
program=$1 fs=$2 pairs=$3
source "$(dirname "$0")/../pairs.sh"
source "$(dirname "$0")/disks.sh"
source "$(dirname "$0")/flakey.sh"

make_fs "$fs" "$dev" || { echo "FAIL: mkfs.$fs"; exit 1; }
mount "$dev" "$mnt" && cd "$mnt" || exit 1
make_pairs "$pairs"
sync
"$program" <<<"$pairs" >/dev/null 2>"$base/errors" &
pid=$!
mark=.$((pairs / 2)).in
until [[ -e $mark ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
kill -STOP "$pid" 2>/dev/null || { echo "FAIL: the run ended before the disk failed"; exit 1; }
switch error || exit 1
kill -CONT "$pid"
wait "$pid"
status=$?
said=$(<"$base/errors")
want="renpairs: renames not yet on the disk: Input/output error"
failed=0
((status == 1)) || { echo "FAIL: exit status $status, expected 1"; failed=1; }
[[ $said == "$want" ]] || { echo "FAIL: the run said:"; head -n 5 <<<"$said"; failed=1; }
cd / && switch up
((failed == 0)) && echo "write error on $fs from pair $((pairs / 2)) of $pairs: status 1, one line"
exit "$failed"

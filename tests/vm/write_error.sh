#!/usr/bin/env bash
# write_error.sh PROGRAM FS PAIRS: inside the VM of tests/vm/boot.sh, the disk
# fails every write for a while in the middle of a run on FS (vfat or exfat,
# where renames are put on the disk as the run goes), then works again, as a
# stick with a loose contact might: the renames still happen in memory, but
# some never reach the disk, and the run must not say they did. It ends with
# status 1 and exactly one line about it, `renpairs: renames not yet on the
# disk: Input/output error`, although its final sync, after the disk works
# again, sees no failure of its own.
set -u
program=$1 fs=$2 pairs=$3
source "$(dirname "$0")/../common/pairs.sh"
source "$(dirname "$0")/disks.sh"
source "$(dirname "$0")/flakey.sh"

make_fs "$fs" "$dev" || { echo "FAIL: mkfs.$fs"; exit 1; }
mount "$dev" "$mnt" && cd "$mnt" || exit 1
make_pairs "$pairs"
sync
"$program" <<<"$pairs" >/dev/null 2>"$base/errors" &
pid=$!
# stop_at K: the run stopped once it has renamed pair K.
stop_at() {
    until [[ -e .$1.in ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
    kill -STOP "$pid" 2>/dev/null || { echo "FAIL: the run ended before pair $1"; exit 1; }
}
stop_at $((pairs / 2))
switch error || exit 1
kill -CONT "$pid"
# The run syncs at least every quarter of a second while it renames: the
# disk fails for longer than that, so a sync meets the failure.
start=$(date +%s%N)
stop_at $((pairs * 7 / 10))
while (($(date +%s%N) - start < 600000000)) && kill -0 "$pid" 2>/dev/null; do
    kill -CONT "$pid"
    sleep 0.05
    kill -STOP "$pid" 2>/dev/null
done
switch up || exit 1
kill -CONT "$pid"
wait "$pid"
status=$?
said=$(<"$base/errors")
want="renpairs: renames not yet on the disk: Input/output error"
failed=0
((status == 1)) || { echo "FAIL: exit status $status, expected 1"; failed=1; }
[[ $said == "$want" ]] || { echo "FAIL: the run said:"; head -n 5 <<<"$said"; failed=1; }
cd /
((failed == 0)) && echo "write errors on $fs from pair $((pairs / 2)) for at least 0.6 s of the run, of $pairs pairs: status 1, one line"
exit "$failed"

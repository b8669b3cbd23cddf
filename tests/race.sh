#!/usr/bin/env bash
# race.sh PROGRAM RACER PAIRS [gap]: a run over PAIRS pairs while RACER
# creates the targets just ahead of it. Each file the racer made must survive
# with its bytes (the run says `target exists`, keeps its own file and exits
# 1); with
# `gap`, where renames check first and rename after, a lost racer file is
# counted and reported instead of failing: that is the gap's measured cost.
# With RACE_ON_SERVER set, on a network share (SERVER_DIR from
# tests/on_mount.sh), the racer works directly in the server's directory,
# where no client's lock or cache can stop it.
set -u
program=$1 racer=$2 pairs=$3 gap=${4-}
source "$(dirname "$0")/common/pairs.sh"
in_scratch_with_pairs "$pairs"
made=$(mktemp -p /tmp)
remove_at_exit "$made"
racer_dir=$scratch
[[ -n ${RACE_ON_SERVER-} ]] && racer_dir=$SERVER_DIR/${scratch#"$TMPDIR"/}

(cd "$racer_dir" && exec "$racer" "$pairs") >"$made" &
racer_pid=$!
"$program" <<<"$pairs" >/dev/null 2>/dev/null
status=$?
wait "$racer_pid"

failed=0 won=0 lost=0
while read -r k; do
    if [[ $(<".$k.in") == racer ]]; then
        [[ $(<"$k.in.txt") == "$k.in.txt" ]] || { echo "$k.in.txt: lost beside the racer's file"; failed=1; }
        ((won++))
    else
        ((lost++))
    fi
done <"$made"
((status == (won > 0 ? 1 : 0))) || { echo "the run exited $status with $won targets taken"; failed=1; }
echo "race${RACE_ON_SERVER:+ on the server}: the racer made $(wc -l <"$made") targets, kept $won, lost $lost to the run's rename"
((lost == 0)) || [[ $gap == gap ]] || { echo "FAIL: a file was replaced on a way that never replaces"; failed=1; }
exit "$failed"

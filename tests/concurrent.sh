#!/usr/bin/env bash
# Four runs at once over the same 3,000 pairs: each file is renamed exactly
# once and keeps its bytes, whichever run gets to it; every run exits 0.
set -u
program=$1
source "$(dirname "$0")/pairs.sh"
pairs=3000
in_scratch_with_pairs "$pairs"
pids=()
for run in 1 2 3 4; do
    "$program" <<<"$pairs" >/dev/null 2>&1 &
    pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
    wait "$pid" || { echo "a run exited $?"; failed=1; }
done

problems=$(check_pairs "$pairs" done)
[[ -z $problems ]] || { echo "$problems" | head; failed=1; }
problems=$(check_info "$pairs")
[[ -z $problems ]] || { echo "$problems"; failed=1; }
((failed == 0)) && echo "concurrent runs: 1 passed, 0 failed"
exit "$failed"

#!/usr/bin/env bash
# A run over 40,000 pairs killed part way leaves every file under exactly one
# of its names with its bytes; a second run then finishes the job.
set -u
program=$1
source "$(dirname "$0")/pairs.sh"
pairs=40000
in_scratch_with_pairs "$pairs"
"$program" <<<"$pairs" >/dev/null 2>&1 &
pid=$!
until [[ -e .1000.out ]] || ! kill -0 "$pid" 2>/dev/null; do :; done
kill -KILL "$pid" 2>/dev/null
wait "$pid"
status=$?

failed=0
((status == 137)) || { echo "the run was not killed part way (exit status $status)"; failed=1; }
[[ -e 40000.out.txt ]] || { echo "the run was not killed part way: all renamed"; failed=1; }
problems=$(check_pairs "$pairs")
[[ -z $problems ]] || { echo "after the kill:"; echo "$problems" | head; failed=1; }

"$program" <<<"$pairs" >/dev/null 2>&1 || { echo "the second run exited $?"; failed=1; }
problems=$(check_pairs "$pairs" done)
[[ -z $problems ]] || { echo "after the second run:"; echo "$problems" | head; failed=1; }
problems=$(check_info "$pairs")
[[ -z $problems ]] || { echo "$problems"; failed=1; }
((failed == 0)) && echo "interrupted run: 1 passed, 0 failed"
exit "$failed"

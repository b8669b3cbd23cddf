#!/usr/bin/env bash
# interrupted.sh PROGRAM [PAIRS [KILLS [both-names]]]
# Runs over PAIRS pairs (default 40,000), each killed part way and each
# followed by a rerun over what the last one left, KILLS times (default 1).
# After every kill each file stands under exactly one of its names with its
# bytes; with `both-names`, where renames take a link and an unlink, the one
# file in flight may stand under both. A last run then finishes the job.
set -u
program=$1 pairs=${2:-40000} kills=${3:-1} allow=${4:-}
source "$(dirname "$0")/pairs.sh"
in_scratch_with_pairs "$pairs"

failed=0 both=0
for ((kill = 1; kill <= kills; kill++)); do
    # Each run is let past the point the last one reached before it dies.
    mark=.$((pairs * kill / (kills + 1))).out
    "$program" <<<"$pairs" >/dev/null 2>&1 &
    pid=$!
    until [[ -e $mark ]] || ! kill -0 "$pid" 2>/dev/null; do :; done
    kill -KILL "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=$?
    ((status == 137)) && [[ -e $pairs.out.txt ]] ||
        { echo "run $kill was not killed part way (exit status $status)"; failed=1; }
    problems=$(check_pairs "$pairs" "${allow:+killed}")
    [[ $problems == *note:* ]] && ((both++))
    problems=$(grep -v '^note:' <<<"$problems")
    [[ -z $problems ]] || { echo "after kill $kill:"; echo "$problems" | head; failed=1; }
done

"$program" <<<"$pairs" >/dev/null 2>&1 || { echo "the last run exited $?"; failed=1; }
problems=$(check_pairs "$pairs" done)
[[ -z $problems ]] || { echo "after the last run:"; echo "$problems" | head; failed=1; }
problems=$(check_info "$pairs")
[[ -z $problems ]] || { echo "$problems"; failed=1; }
((failed == 0)) && echo "interrupted runs: $kills killed ($both left a file under both names), all finished"
exit "$failed"

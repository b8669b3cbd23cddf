#!/usr/bin/env bash
# manifest_race.sh PROGRAM [ROUNDS]: eight runs started at once over one pair,
# in ROUNDS (default 40) fresh directories: the race is all for the manifest's
# temporary name, which one run may find left by another that is just
# publishing it. Every run exits 0 and says no more than its count of files
# another run renamed: never a line about .info; .info is whole and the
# temporary name gone.
set -u
program=$1 rounds=${2:-40}
source "$(dirname "$0")/common/pairs.sh"
source "$(dirname "$0")/common/lines.sh"
errors=$(mktemp)
remove_at_exit "$errors"

failed=0
for ((round = 1; round <= rounds; round++)); do
    in_scratch_with_pairs 1
    : >"$errors"
    pids=()
    for run in 1 2 3 4 5 6 7 8; do
        "$program" <<<1 >/dev/null 2>>"$errors" &
        pids+=($!)
    done
    bad=0
    for pid in "${pids[@]}"; do
        wait "$pid" || { echo "round $round: a run exited $?"; bad=1; }
    done
    said=$(grep -v -E "^$already_line\$" "$errors")
    [[ -z $said ]] || { echo "round $round: runs said:"; head -n 5 <<<"$said"; bad=1; }
    problems=$(check_pairs 1 done; check_info 1)
    [[ -z $problems ]] || { echo "round $round: $problems"; bad=1; }
    ((bad == 0)) || failed=1
done
((failed == 0)) && echo "manifest race, $rounds rounds of eight runs: every run exited 0 and .info is whole"
exit "$failed"

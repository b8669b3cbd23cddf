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
    bad=0
    exits=$(runs_at_once 8 1 "$errors" "$program") || { echo "round $round: $exits"; bad=1; }
    said=$(grep -v -E "^$already_line\$" "$errors")
    [[ -z $said ]] || { echo "round $round: runs said:"; head -n 5 <<<"$said"; bad=1; }
    problems=$(check_pairs 1 done; check_info 1)
    [[ -z $problems ]] || { echo "round $round: $problems"; bad=1; }
    ((bad == 0)) || failed=1
done
((failed == 0)) && echo "manifest race, $rounds rounds of eight runs: every run exited 0 and .info is whole"
exit "$failed"

#!/usr/bin/env bash
# concurrent.sh PROGRAM [PAIRS]: four runs at once over the same PAIRS
# (default 3,000) pairs: each file is renamed exactly
# once and keeps its bytes, whichever run gets to it; every run exits 0, and a
# run that lost the race to a file counts it as already renamed, with no line
# of its own: one count per run is all that is said.
set -u
program=$1 pairs=${2:-3000}
source "$(dirname "$0")/common/pairs.sh"
in_scratch_with_pairs "$pairs"
errors=$(mktemp)
remove_at_exit "$errors"
failed=0
runs_at_once 4 "$pairs" "$errors" "$program" || failed=1

source "$(dirname "$0")/common/lines.sh"
other=$(grep -v -E "^$already_line\$" "$errors")
[[ -z $other ]] && lost=$(sum_already <"$errors") || { echo "runs said:"; head <<<"$other"; failed=1; }
problems=$(check_pairs "$pairs" done)
[[ -z $problems ]] || { echo "$problems" | head; failed=1; }
problems=$(check_info "$pairs")
[[ -z $problems ]] || { echo "$problems"; failed=1; }
((failed == 0)) && echo "concurrent runs: every file renamed once; $lost files found already renamed by another run"
exit "$failed"

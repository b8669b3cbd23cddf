#!/usr/bin/env bash
# interrupted.sh PROGRAM [PAIRS [KILLS]]
# Runs over PAIRS pairs (default 40,000), ended part way KILLS times (default
# 6), by SIGKILL and by Ctrl-C's SIGINT in turn, each run started again at once
# over what the last one left: nothing looks at the directory in between, as
# a user who reruns at once would not. After each end .info holds the new
# manifest, and a last run finishes the job: every file under its target
# name exactly once, with its bytes, and no run says more than how many files
# were renamed before and, after Ctrl-C, how far it got (never `target
# exists`, never `no such file`). Where a file
# system cannot show that two names are one file (sshfs), a file caught
# between link and unlink may stay under both, and only if a line names it.
set -u
program=$1 pairs=${2:-40000} kills=${3:-6}
source "$(dirname "$0")/common/pairs.sh"
in_scratch_with_pairs "$pairs"
printf 'an old manifest, longer than the new one' >.info
errors=$(mktemp)
remove_at_exit "$errors"

failed=0
for ((kill = 1; kill <= kills; kill++)); do
    signal=KILL expect=137
    ((kill % 2 == 0)) && signal=INT expect=130
    # Each run is let past the point the last one reached before it ends.
    mark=.$((pairs * kill / (kills + 1))).out
    env --default-signal=INT "$program" <<<"$pairs" >/dev/null 2>>"$errors" &
    pid=$!
    until [[ -e $mark ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.002; done
    kill -"$signal" "$pid" 2>/dev/null
    wait "$pid" 2>/dev/null
    status=$?
    ((status == expect)) || { echo "run $kill was not ended part way by SIG$signal (exit status $status)"; failed=1; }
    problems=$(check_info "$pairs")
    [[ -z $problems ]] || { echo "after run $kill: $problems"; failed=1; }
done

"$program" <<<"$pairs" >/dev/null 2>>"$errors"
status=$?

# A file left under both names must be named, with the remedy, by a line.
named=$(sed -n 's/^ren \([^ ]*\) [^ ]*: target exists and holds the same bytes; .*, remove \1$/\1/p' "$errors" | sort -u)
source "$(dirname "$0")/common/lines.sh"
other=$(grep -v -E -e 'target exists and holds the same bytes' -e "^($already_line|$stopped_line)\$" "$errors")
[[ -z $other ]] || { echo "runs said:"; head <<<"$other"; failed=1; }
# Only a file left under both names keeps the last run from status 0.
((status == (${#named} > 0 ? 1 : 0))) || { echo "the last run exited $status"; failed=1; }
problems=$(check_pairs "$pairs" done $named)
[[ -z $problems ]] || { echo "after the last run:"; echo "$problems" | head; failed=1; }
problems=$(check_info "$pairs")
[[ -z $problems ]] || { echo "$problems"; failed=1; }
((failed == 0)) &&
    echo "interrupted runs: $kills ended part way, each rerun at once; $(wc -w <<<"$named") file(s) left under both names, each named"
exit "$failed"

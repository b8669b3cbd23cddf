#!/usr/bin/env bash
# Standard error is a pipe nobody reads any more, as when it is piped into a
# command that quit early: the run's lines cannot be written, and the run
# still renames every file it can and writes .info, and its exit status still
# says that two files were missing.
set -u
program=$1
source "$(dirname "$0")/common/pairs.sh"
in_scratch_with_pairs 300
rm 1.in.txt 2.out.txt # the first diagnostics come at once

# A pipe whose only reader is gone before the run starts.
fifo=$(mktemp -u -p /tmp)
mkfifo "$fifo"
exec 5<>"$fifo" 6>"$fifo" 5<&-
rm "$fifo"
"$program" <<<300 >/dev/null 2>&6
status=$?
exec 6>&-

failed=0
((status == 1)) || { echo "exit status $status, expected 1"; failed=1; }
printf '%s' 1.in.txt >.1.in && printf '%s' 2.out.txt >.2.out # as if they had been renamed
problems=$(check_pairs 300 done)
[[ -z $problems ]] || { echo "$problems" | head; failed=1; }
problems=$(check_info 300)
[[ -z $problems ]] || { echo "$problems"; failed=1; }
((failed == 0)) && echo "closed standard error: every rename done, .info written"
exit "$failed"

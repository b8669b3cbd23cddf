#!/usr/bin/env bash
# two_clients.sh PROGRAM PAIRS: two machines on one share. A run through this
# mount and a run through SECOND_MOUNT (tests/on_mount.sh: the same directory
# by a second client with caches of its own) go over the same pairs at once.
# Each file is renamed exactly once and keeps its bytes, both runs exit 0, and
# a run that lost a file to the other counts it as already renamed: one count
# per run, never `no such file` or `target exists`.
set -u
program=$1 pairs=$2
[[ -n ${SECOND_MOUNT-} ]] || { echo "FAIL: no second client mount here"; exit 1; }
source "$(dirname "$0")/pairs.sh"
in_scratch_with_pairs "$pairs"
errors=$(mktemp -p /tmp)
trap 'rm -rf "$scratch" "$errors"' EXIT
other=$SECOND_MOUNT/${scratch#"$TMPDIR"/}
[[ -e $other/1.in.txt ]] || { echo "FAIL: the second client does not see $other/1.in.txt"; exit 1; }

failed=0
"$program" <<<"$pairs" >/dev/null 2>>"$errors" &
first=$!
(cd "$other" && exec "$program" <<<"$pairs" >/dev/null 2>>"$errors") &
second=$!
wait "$first" || { echo "the first client's run exited $?"; failed=1; }
wait "$second" || { echo "the second client's run exited $?"; failed=1; }

source "$(dirname "$0")/lines.sh"
said=$(grep -v -E "^$already_line\$" "$errors")
[[ -z $said ]] || { echo "runs said $(wc -l <<<"$said") other line(s):"; head -n 5 <<<"$said"; failed=1; }
problems=$(check_pairs "$pairs" done)
[[ -z $problems ]] || { echo "$problems" | head; failed=1; }
problems=$(check_info "$pairs")
[[ -z $problems ]] || { echo "$problems"; failed=1; }
((failed == 0)) && echo "two clients: every file renamed once; $(sum_already <"$errors") files found already renamed by the other"
exit "$failed"

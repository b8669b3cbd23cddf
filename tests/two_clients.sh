#!/usr/bin/env bash
# two_clients.sh PROGRAM PAIRS [ROUNDS]: two machines on one share. A run
# through this mount and a run through SECOND_MOUNT (tests/on_mount.sh: the
# same directory by a second client with caches of its own) go over the same
# pairs at once, in ROUNDS (default 5) fresh directories: where locks do not
# reach from one machine to the other, the two race for the manifest's
# temporary name at every start. Each file is renamed exactly once and keeps
# its bytes, both runs exit 0, and a run that lost a file to the other counts
# it as already renamed: one count per run, never `no such file`, `target
# exists` or a line about .info.
set -u
program=$1 pairs=$2 rounds=${3:-5}
[[ -n ${SECOND_MOUNT-} ]] || { echo "FAIL: no second client mount here"; exit 1; }
source "$(dirname "$0")/common/pairs.sh"
source "$(dirname "$0")/common/lines.sh"
errors=$(mktemp -p /tmp)
remove_at_exit "$errors"

failed=0 already=0
for ((round = 1; round <= rounds; round++)); do
    dir=$(mktemp -d)
    (
        cd "$dir" && make_pairs "$pairs"
        other=$SECOND_MOUNT/${dir#"$TMPDIR"/}
        [[ -e $other/1.in.txt ]] || { echo "FAIL: the second client does not see $other/1.in.txt"; exit 1; }
        : >"$errors"
        "$program" <<<"$pairs" >/dev/null 2>>"$errors" &
        first=$!
        (cd "$other" && exec "$program" <<<"$pairs" >/dev/null 2>>"$errors") &
        second=$!
        bad=0
        wait "$first" || { echo "round $round: the first client's run exited $?"; bad=1; }
        wait "$second" || { echo "round $round: the second client's run exited $?"; bad=1; }
        said=$(grep -v -E "^$already_line\$" "$errors")
        [[ -z $said ]] || { echo "round $round: runs said $(wc -l <<<"$said") other line(s):"; head -n 5 <<<"$said"; bad=1; }
        problems=$(check_pairs "$pairs" done)
        [[ -z $problems ]] || { echo "$problems" | head; bad=1; }
        problems=$(check_info "$pairs")
        [[ -z $problems ]] || { echo "round $round: $problems"; bad=1; }
        exit "$bad"
    ) || failed=1
    already=$((already + $(sum_already <"$errors")))
    rm -rf "$dir"
done
((failed == 0)) && echo "two clients, $rounds rounds: every file renamed once; $already files found already renamed by the other"
exit "$failed"

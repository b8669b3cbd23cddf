#!/usr/bin/env bash
# stop_signals.sh PROGRAM: a run ended the ways scripts and terminals end it.
# SIGTERM, SIGINT and SIGHUP, each sent twice within a moment (as `timeout`
# and a closing terminal send theirs), and `timeout` itself with TERM and
# with INT from inside a script: each stops the run between two files with
# the one line that says how far it got and the signal's status, and the
# rerun finishes with status 0. A run stopped among mostly missing pairs
# says to check the count instead.
set -u
program=$1
source "$(dirname "$0")/common/pairs.sh"
source "$(dirname "$0")/common/lines.sh"
source "$(dirname "$0")/common/strace.sh"
pairs=3000
in_scratch_with_pairs "$pairs"
slowed=$(mktemp -p /tmp) err=$(mktemp -p /tmp)
remove_at_exit "$slowed" "$err"
slowed_program "$slowed" "$program"
failed=0
fail() { echo "FAIL $name: $1"; failed=1; }

# The run's status and lines, then the rerun's; the pairs all renamed after it.
stopped_and_rerun() { # STATUS EXPECTED
    local status=$1 want=$2 said
    said=$(<"$err")
    ((status == want)) || fail "status $status, not $want"
    [[ $said =~ ^$stopped_line$ ]] || fail "said: $said"
    "$program" <<<"$pairs" 2>"$err"
    status=$?
    ((status == 0)) || fail "the rerun exited $status: $(head -n 3 "$err")"
    [[ -z $(check_pairs "$pairs" done) ]] || fail "$(check_pairs "$pairs" done | head -n 3)"
    rm -f .[0-9]* .info && make_pairs "$pairs"
}

for sig in TERM INT HUP; do
    name="SIG$sig twice"
    # A script starts its background jobs with SIGINT ignored: given back here.
    env --default-signal=INT "$slowed" <<<"$pairs" 2>"$err" &
    run=$!
    until [[ -e .100.out ]] || ! kill -0 "$run" 2>/dev/null; do sleep 0.01; done
    kill -s "$sig" "$run" && kill -s "$sig" "$run"
    wait "$run"
    stopped_and_rerun $? $((128 + $(kill -l "$sig")))
done

for sig in TERM INT; do
    name="timeout -s $sig"
    (timeout --preserve-status -s "$sig" 0.5 "$slowed" <<<"$pairs" 2>"$err")
    stopped_and_rerun $? $((128 + $(kill -l "$sig")))
done

# Two of every three pairs missing: the count is the thing to look at.
name='stopped among missing pairs'
rm -f [0-9]*.txt
for ((k = 3; k <= pairs; k += 3)); do make_pairs_from=$k; printf '%s' "$k.in.txt" >"$k.in.txt"; printf '%s' "$k.out.txt" >"$k.out.txt"; done
"$slowed" <<<"$pairs" 2>"$err" &
run=$!
until [[ -e .300.out ]] || ! kill -0 "$run" 2>/dev/null; do sleep 0.01; done
kill -s TERM "$run"
wait "$run"
status=$?
((status == 143)) || fail "status $status, not 143"
[[ $(tail -n 1 "$err") =~ ^renpairs:\ stopped\ after\ [0-9,]+\ of\ 3,000\ pairs\;\ most\ of\ them\ were\ missing:\ check\ the\ count$ ]] ||
    fail "said at the end: $(tail -n 1 "$err")"

((failed == 0)) && echo "stop signals: TERM, INT and HUP twice, and timeout with TERM and INT, each stopped" \
    "between two files with its line and status, and the rerun finished; among missing pairs the line said to check the count"
exit "$failed"

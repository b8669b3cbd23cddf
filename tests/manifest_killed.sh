#!/usr/bin/env bash
# manifest_killed.sh PROGRAM: a run killed at each step of the manifest's
# write (strace's fault injection sends SIGKILL as the step's system call is
# entered) leaves .info the old manifest or the whole new one, never empty or
# part of one; the rerun at once writes the new one, finishes every pair with
# status 0 and leaves no temporary name. Then the manifest's file removed
# under the run by another machine on a share without locks, as NFS shows it
# (its write or sync fails with ESTALE): the run writes it again and ends
# with status 0, saying nothing.
set -u
program=$1
source "$(dirname "$0")/common/pairs.sh"
source "$(dirname "$0")/common/strace.sh"
in_scratch_with_pairs 0
failed=0 old='an old manifest'

# Each step: the system calls to trace, and what .info must hold at the kill.
steps=(
    "openat|the temporary file's creation|old"
    "write|the manifest's bytes|old"
    "fsync|the temporary file's sync|old"
    "rename|the rename over .info|old"
    "renameat2,linkat|the first pair's rename|new"
)
for step in "${steps[@]}"; do
    IFS='|' read -r call what expect <<<"$step"
    rm -f .[0-9]* .info* && make_pairs 3 && printf '%s' "$old" >.info
    want=$old
    [[ $expect == new ]] && want=3$'\r\n'1000
    # The first write and fsync of a run are the manifest's, the first
    # renameat2 or linkat (SMB starts with links) the first pair's; the
    # loader opens libraries first, so openat and rename are traced on the
    # temporary name alone.
    filter=()
    [[ $call == openat || $call == rename ]] && filter=(-P .info.tmp)
    strace -qq -o /dev/null "${filter[@]}" -e trace="$call" -e inject="$call":signal=SIGKILL:when=1 \
        "$program" <<<3 >/dev/null 2>&1 &
    wait $! 2>/dev/null # the shell's own "Killed" line
    [[ -e .1.in ]] && { echo "FAIL $what: a pair was renamed before the kill"; failed=1; }
    [[ $(<.info) == "$want" ]] || { echo "FAIL killed at $what: .info holds $(od -An -c .info)"; failed=1; }
    "$program" <<<3 >/dev/null 2>&1
    status=$?
    ((status == 0)) || { echo "FAIL after $what: the rerun exited $status"; failed=1; }
    problems=$(check_pairs 3 done; check_info 3; [[ -e .info.tmp ]] && echo ".info.tmp left")
    [[ -z $problems ]] || { echo "FAIL after $what: $problems"; failed=1; }
done
for call in write fsync; do
    rm -f .[0-9]* .info* && make_pairs 3 && printf '%s' "$old" >.info
    said=$(strace -qq -o /dev/null -e trace="$call" -e inject="$call":error=ESTALE:when=1 \
        "$program" <<<3 2>&1 >/dev/null)
    status=$?
    ((status == 0)) && [[ -z $said ]] || { echo "FAIL a stale $call: status $status, said: $said"; failed=1; }
    problems=$(check_pairs 3 done; check_info 3)
    [[ -z $problems ]] || { echo "FAIL after a stale $call: $problems"; failed=1; }
done
((failed == 0)) && echo "manifest killed at each of ${#steps[@]} steps: .info old or new, never empty; each rerun finished; a stale handle written again"
exit "$failed"

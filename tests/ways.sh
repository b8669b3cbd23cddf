#!/usr/bin/env bash
# ways.sh PROGRAM WAY: over 100 pairs, the system calls that rename show the
# way settled once for the whole run, whatever the file system refused first.
#   noreplace    one renameat2 per file, nothing else
#   link_unlink  renameat2 refused once, then a link and an unlink per file
#   link_unlink_first  a link and an unlink per file from the start, where the
#                file system's type says the flag is not to be trusted (SMB)
#   check_rename renameat2 and link refused once each, then a check and a
#                rename per file
# With SYNCS (N, or LEAST-MOST), the run's fsync and syncfs calls, counted
# together: the manifest's and the final ones, and where the file system needs
# renames on the disk as the run goes, those it paces by time: at least one,
# after the first file, and at most one sync of the directory per file.
set -u
program=$1 way=$2 syncs=${3-}
source "$(dirname "$0")/common/pairs.sh"
in_scratch_with_pairs 100
calls=$(mktemp)
remove_at_exit "$calls"
source "$(dirname "$0")/common/strace.sh"

# LeakSanitizer cannot work under ptrace: a sanitizer build runs without it here.
strace -f -qq -o "$calls" -e trace=rename,renameat,renameat2,link,linkat,unlink,unlinkat,fsync,syncfs \
    "$program" <<<100 >/dev/null
status=$?
# The pairs' calls only: the manifest's own rename is not a way of renaming pairs.
count() { grep -v '"\.info' "$calls" | grep -c "^[0-9]* *$1("; }
got="renameat2 $(count renameat2), link $(count 'link\(at\)\?'), unlink $(count 'unlink\(at\)\?'), rename $(count 'rename\(at\)\?')"
synced=$(grep -c '^[0-9]* *\(fsync\|syncfs\)(' "$calls")
case $way in
noreplace) want='renameat2 200, link 0, unlink 0, rename 0' ;;
link_unlink) want='renameat2 1, link 200, unlink 200, rename 0' ;;
link_unlink_first) want='renameat2 0, link 200, unlink 200, rename 0' ;;
check_rename) want='renameat2 1, link 1, unlink 0, rename 200' ;;
*) echo "ways.sh: unknown way $way" >&2; exit 2 ;;
esac

failed=0
((status == 0)) || { echo "the run exited $status"; failed=1; }
[[ $got == "$want" ]] || { echo "FAIL $way: system calls $got, expected $want"; failed=1; }
least=${syncs%-*} most=${syncs#*-}
[[ -z $syncs ]] || ((least <= synced && synced <= most)) || { echo "FAIL $way: $synced syncs, expected $syncs"; failed=1; }
problems=$(check_pairs 100 done)
[[ -z $problems ]] || { echo "$problems" | head; failed=1; }
((failed == 0)) && echo "ways: $way, $got, syncs $synced"
exit "$failed"

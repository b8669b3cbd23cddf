#!/usr/bin/env bash
# tree.sh SCRIPT PROGRAM [busybox]: the shipped tree script, run in a tree
# with a directory whose pairs have a gap (1, 2, 4), one with a space in its
# name, one with no pairs, one with a taken target, one whose pairs start at
# 2, one with a stray pair number far beyond its files, and a nested one.
# Checks every directory's entries, the prefixed lines, the summary and the
# exit status; then the problems are fixed and the script runs again: status
# 0. Then a person's mistakes: options that touch nothing, an empty tree, a
# directory swapped for a link once listed; and Ctrl-C on a terminal during a
# large directory. With `busybox`, the script runs under BusyBox's sh with
# BusyBox's tools first on PATH, as on a machine that has no others.
set -u
script=$1 program=$2 tools=${3:-gnu}
source "$(dirname "$0")/common/pairs.sh"
scratch=$(mktemp -d)
[[ -n ${KEEP-} ]] || remove_at_exit "$scratch"
bin=$scratch/bin tree=$scratch/contest
mkdir -p "$bin" "$tree"/{plain,deep/er}
ln -s "$program" "$bin/renpairs"
shell=(bash)
real_find=(/usr/bin/find)
if [[ $tools == busybox ]]; then
    busybox=$(command -v busybox) || { echo "FAIL: busybox is not installed"; exit 1; }
    for applet in sh xargs tr wc sed; do ln -s "$busybox" "$bin/$applet"; done
    shell=("$busybox" sh)
    real_find=("$busybox" find)
fi
# find as the script meets it; with SWAP set, that command runs once the
# whole listing is made and before any of it is handed on, as another user
# would swap what was listed.
cat >"$bin/find" <<FIND
#!/bin/sh
listing=\$(mktemp)
${real_find[*]} "\$@" >"\$listing"
[ -z "\${SWAP-}" ] || sh -c "\$SWAP"
cat "\$listing" && rm -f "\$listing"
FIND
chmod +x "$bin/find"
make_contest "$tree"
(cd "$tree/plain" && make_pairs 3)
(cd "$tree/deep/er" && make_pairs 1)

cd "$tree" || exit 1
run() { [[ -n ${KEEP-} ]] && echo "RUN $*" >&2; got=$(PATH=$bin:$PATH "${shell[@]}" "$script" "$@" 2>&1; echo "status: $?"); }
failed=0
expect() { # WHAT WANT: the output, in any order of directories, and the status
    [[ $(sort <<<"$got") == "$(sort <<<"$2")" ]] || { echo "FAIL: $1 printed:"; echo "$got"; failed=1; }
}
run
expect 'the script' "./gap: ren 3.in.txt .3.in: no such file
./gap: ren 3.out.txt .3.out: no such file
./taken: ren 2.out.txt .2.out: target exists
./late: ren 1.in.txt .1.in: no such file
./late: ren 1.out.txt .1.out: no such file
./stray: pair numbers jump to 2,147,483,647; prepare it by hand
renpairs-tree: 4 of 7 directories have problems (above)
status: 1"
problems=$(check_contest; check_entries plain .info $(target_names 3); check_entries deep/er .info $(target_names 1))
[[ -z $problems ]] || { echo "FAIL: $problems"; failed=1; }

fix_contest
run
expect 'the rerun' "./gap: renpairs: 6 files were already renamed
./with space: renpairs: 24 files were already renamed
./taken: renpairs: 3 files were already renamed
./late: renpairs: 4 files were already renamed
./plain: renpairs: 6 files were already renamed
./deep/er: renpairs: 2 files were already renamed
status: 0"
problems=$(check_fixed_contest)
[[ -z $problems ]] || { echo "FAIL after the rerun: $problems"; failed=1; }

# Options and mistakes: nothing in the tree changes.
before=$(find . -printf '%p %s\n' | sort)
version=${REN_VERSION:-$(<"$(dirname "$program")/version")}
run --version
expect '--version' "renpairs-tree $version
status: 0"
run --help
[[ $got == 'renpairs-tree [DIR]: prepares every directory'*'status: 0' ]] || { echo "FAIL: --help printed: $got"; failed=1; }
run -h
[[ $got == 'renpairs-tree [DIR]: prepares every directory'*'status: 0' ]] || { echo "FAIL: -h printed: $got"; failed=1; }
run --dry-run
expect 'an unknown option' "renpairs-tree: unknown option --dry-run
usage: renpairs-tree [DIR]
status: 2"
run gap 'with space'
expect 'two directories' "usage: renpairs-tree [DIR]
status: 2"
run no-such
expect 'a missing directory' "renpairs-tree: no-such: not a directory
status: 2"
run empty
expect 'a tree without pairs' "renpairs-tree: no pairs under empty/
status: 1"
[[ $(find . -printf '%p %s\n' | sort) == "$before" ]] || { echo "FAIL: options or mistakes changed the tree"; failed=1; }

# A directory swapped for a link to one outside the tree after find listed
# it. BusyBox's sh runs its own find whatever PATH says: GNU's tools only.
outside=$scratch/outside
mkdir -p "$outside" "$tree/m/d1" "$tree/m/d2"
(cd "$outside" && make_pairs 2)
(cd "$tree/m/d1" && make_pairs 2)
(cd "$tree/m/d2" && make_pairs 2)
if [[ $tools == gnu ]]; then
    SWAP="mv '$tree/m/d2' '$scratch/d2.moved' && ln -s '$outside' '$tree/m/d2'" run m
    expect 'a directory swapped for a link' "m/d2: leads out of the tree, to $outside; skipped
renpairs-tree: 1 of 2 directories have problems (above)
status: 1"
    problems=$(check_entries m/d1 .info $(target_names 2); check_entries "$outside" $(for k in 1 2; do echo $k.in.txt $k.out.txt; done))
    [[ -z $problems ]] || { echo "FAIL: the swapped directory: $problems"; failed=1; }
fi

# Ctrl-C on a terminal during a large directory: the run's own line says how
# far it got, the status is SIGINT's, and the rerun finishes.
source "$(dirname "$0")/common/strace.sh"
source "$(dirname "$0")/common/terminal.sh"
mkdir "$scratch/big" && cd "$scratch/big" && mkdir small large && (cd small && make_pairs 2) &&
    (cd large && make_pairs 5000)
# About 300 µs more per rename: the large directory takes seconds.
slowed_program "$scratch/slow" "$program"
out=$scratch/out
status=$(ctrl_c_at_terminal "$out" '[[ -e large/.3000.out ]]' \
    "PATH=$(printf %q "$bin"):\$PATH RENPAIRS=$(printf %q "$scratch/slow") ${shell[*]} $(printf %q "$script")")
shown=$(screen <"$out")
[[ $status == 130 ]] || { echo "FAIL: Ctrl-C ended the script with status $status, not 130"; failed=1; }
[[ $shown =~ ^./large:\ renpairs:\ stopped\ after\ [0-9,]+\ of\ 5,000\ pairs\;\ run\ it\ again\ to\ finish$ ]] ||
    { echo "FAIL: the screen after Ctrl-C shows:"; echo "$shown"; cat -A "$out" | tail -n 3; failed=1; }
grep -q 'renpairs-tree: [0-9] of 3 directories' "$out" || { echo "FAIL: no progress line on the terminal"; failed=1; }
got=$(PATH=$bin:$PATH "${shell[@]}" "$script" 2>&1; echo "status: $?")
[[ $got == *'status: 0' ]] || { echo "FAIL: the rerun after Ctrl-C: $got"; failed=1; }
problems=$(check_entries large .info $(target_names 5000); check_entries small .info $(target_names 2))
[[ -z $problems ]] || { echo "FAIL after Ctrl-C and the rerun: $problems"; failed=1; }

((failed == 0)) && echo "tree ($tools tools): prepared 7 directories, reported 4 with their lines and a summary," \
    "status 1; after the fixes the rerun finished with status 0; options and mistakes touched" \
    "nothing$([[ $tools == gnu ]] && echo ", nor did a swapped link"); Ctrl-C showed the run's stop line, status 130, and the rerun finished"
exit "$failed"

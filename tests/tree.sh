#!/usr/bin/env bash
# tree.sh SCRIPT PROGRAM [busybox]: the shipped tree script, run in a tree
# with a directory whose pairs have a gap (1, 2, 4), one with a space in its
# name, one with no pairs, one with a taken target, and a nested one. Checks
# every directory's entries, the prefixed lines and the exit status; then the
# problems are fixed and the script runs again: status 0. With `busybox`, the
# script runs under BusyBox's sh with BusyBox's find and xargs first on PATH,
# as on a machine that has no others.
set -u
script=$1 program=$2 tools=${3:-gnu}
source "$(dirname "$0")/pairs.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin tree=$scratch/contest
mkdir -p "$bin" "$tree"/{plain,deep/er}
ln -s "$program" "$bin/renpairs"
shell=(bash)
if [[ $tools == busybox ]]; then
    busybox=$(command -v busybox) || { echo "FAIL: busybox is not installed"; exit 1; }
    for applet in sh find xargs; do ln -s "$busybox" "$bin/$applet"; done
    shell=("$busybox" sh)
fi
make_contest "$tree"
(cd "$tree/plain" && make_pairs 3)
(cd "$tree/deep/er" && make_pairs 1)

cd "$tree" || exit 1
run() { got=$(PATH=$bin:$PATH "${shell[@]}" "$script" 2>&1; echo "status: $?"); }
failed=0
run
want="./gap: ren 3.in.txt .3.in: no such file
./gap: ren 3.out.txt .3.out: no such file
./taken: ren 2.out.txt .2.out: target exists
status: 1"
[[ $(sort <<<"$got") == "$(sort <<<"$want")" ]] || { echo "FAIL: the script printed:"; echo "$got"; failed=1; }
problems=$(check_contest; check_entries plain .info $(target_names 3); check_entries deep/er .info $(target_names 1))
[[ -z $problems ]] || { echo "FAIL: $problems"; failed=1; }

fix_contest
run
want="./gap: renpairs: 6 files were already renamed
./with space: renpairs: 24 files were already renamed
./taken: renpairs: 3 files were already renamed
./plain: renpairs: 6 files were already renamed
./deep/er: renpairs: 2 files were already renamed
status: 0"
[[ $(sort <<<"$got") == "$(sort <<<"$want")" ]] || { echo "FAIL: the rerun printed:"; echo "$got"; failed=1; }
problems=$(check_fixed_contest)
[[ -z $problems ]] || { echo "FAIL after the rerun: $problems"; failed=1; }
((failed == 0)) && echo "tree ($tools tools): prepared 5 directories, reported 2 with their lines, status 1;" \
    "after the fixes the rerun finished with status 0"
exit "$failed"

#!/usr/bin/env bash
# tree_windows.sh README.txt PROGRAM.exe: the Windows README's prepare-tree.cmd,
# taken from the README as it stands, saved beside the program and run by
# Wine's cmd in a tree with a gap (pairs 1, 2, 4), a space in a folder's name,
# a folder without pairs and a taken target. Checks the folders' entries, the
# prefixed lines and the batch's status; then the problems are fixed and the
# batch runs again: status 0.
set -u
export WINEDEBUG=-all
readme=$1 exe=$2
source "$(dirname "$0")/pairs.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin tree=$scratch/contest
mkdir -p "$bin"
cp "$exe" "$bin/"
sed -n '/^\[prepare-tree.cmd\]/,/^\[end of prepare-tree.cmd\]/p' "$readme" | sed '1d;$d' |
    sed 's/$/\r/' >"$bin/prepare-tree.cmd"
[[ -s $bin/prepare-tree.cmd ]] || { echo "FAIL: no prepare-tree.cmd in $readme"; exit 1; }
make_contest "$tree"

cd "$tree" || exit 1
wine cmd /c "$(winepath -w "$bin/prepare-tree.cmd")" >"$scratch/out" 2>&1
status=$?
got=$(tr -d '\r' <"$scratch/out")
root=$(winepath -w "$tree")
failed=0
# Wine's cmd says nothing of a missing file; Windows' own cmd prints its
# message for it, and for each file already renamed on the rerun.
want="$root\\gap: ren 3.in.txt .3.in: no such file
$root\\gap: ren 3.out.txt .3.out: no such file
$root\\taken: File already exists.
$root\\taken: ren 2.out.txt .2.out: target exists"
[[ $(grep -v '^$' <<<"$got" | sort) == "$(sort <<<"$want")" ]] || { echo "FAIL: the batch printed:"; echo "$got"; failed=1; }
((status == 1)) || { echo "FAIL: the batch's status is $status, not 1"; failed=1; }
problems=$(check_contest)
[[ -z $problems ]] || { echo "FAIL: $problems"; failed=1; }
fix_contest
wine cmd /c "$(winepath -w "$bin/prepare-tree.cmd")" >"$scratch/out" 2>&1
status=$?
got=$(tr -d '\r' <"$scratch/out")
want="$root\\gap: ren_in.txt_.in2: 6 files were already renamed
$root\\taken: ren_in.txt_.in2: 3 files were already renamed
$root\\with space: ren_in.txt_.in2: 24 files were already renamed"
[[ $(grep -v '^$' <<<"$got" | sort) == "$(sort <<<"$want")" ]] || { echo "FAIL: the rerun printed:"; echo "$got"; failed=1; }
((status == 0)) || { echo "FAIL: the rerun's status is $status, not 0"; failed=1; }
problems=$(check_fixed_contest)
[[ -z $problems ]] || { echo "FAIL after the rerun: $problems"; failed=1; }
((failed == 0)) && echo "tree on Windows: prepare-tree.cmd prepared 3 folders, named the gap and the taken target," \
    "status 1; after the fixes the rerun finished with status 0"
exit "$failed"

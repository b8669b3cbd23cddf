#!/usr/bin/env bash
# tree_windows.sh SCRIPT.cmd PROGRAM.exe: the tree script the zip ships, with
# the zip's line endings, beside the program in a folder on PATH, typed bare
# in Wine's cmd in a tree with a gap (pairs 1, 2, 4), a space in a folder's
# name, a folder without pairs and a taken target. Checks the folders'
# entries, the prefixed lines and the batch's status; then the problems are
# fixed and the batch runs again: status 0. Last, the program itself typed
# bare, which Command Prompt must not take for its own ren.
set -u
export WINEDEBUG=-all
script=$1 exe=$2
source "$(dirname "$0")/pairs.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin tree=$scratch/contest
mkdir -p "$bin"
cp "$exe" "$bin/"
sed 's/\r*$/\r/' "$script" >"$bin/renpairs-tree.cmd"
make_contest "$tree"
# bare NAME [STDIN]: NAME typed bare in Command Prompt, found on PATH.
bare() {
    printf '@set PATH=%s;%%PATH%%\r\n@%s%s\r\n@exit /b %%errorlevel%%\r\n' "$(winepath -w "$bin")" \
        "${2:+echo $2| }" "$1" >"$scratch/typed.cmd"
    wine cmd /c "$(winepath -w "$scratch/typed.cmd")"
}

cd "$tree" || exit 1
bare renpairs-tree >"$scratch/out" 2>&1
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
bare renpairs-tree >"$scratch/out" 2>&1
status=$?
got=$(tr -d '\r' <"$scratch/out")
want="$root\\gap: renpairs: 6 files were already renamed
$root\\taken: renpairs: 3 files were already renamed
$root\\with space: renpairs: 24 files were already renamed"
[[ $(grep -v '^$' <<<"$got" | sort) == "$(sort <<<"$want")" ]] || { echo "FAIL: the rerun printed:"; echo "$got"; failed=1; }
((status == 0)) || { echo "FAIL: the rerun's status is $status, not 0"; failed=1; }
problems=$(check_fixed_contest)
[[ -z $problems ]] || { echo "FAIL after the rerun: $problems"; failed=1; }
mkdir "$scratch/one" && cd "$scratch/one" && make_pairs 1
bare renpairs 1 >"$scratch/out" 2>&1
status=$?
[[ $status == 0 && $(ls -A | tr '\n' ' ') == '.1.in .1.out .info ' ]] ||
    { echo "FAIL: renpairs typed bare: status $status, $(ls -A | tr '\n' ' ')$(tr -d '\r' <"$scratch/out")"; failed=1; }
((failed == 0)) && echo "tree on Windows: renpairs-tree typed bare prepared 3 folders, named the gap and the taken" \
    "target, status 1; after the fixes the rerun finished with status 0; renpairs typed bare renamed a pair"
exit "$failed"

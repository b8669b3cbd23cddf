#!/usr/bin/env bash
# tree_windows.sh README.txt PROGRAM.exe: the Windows README's prepare-tree.cmd,
# taken from the README as it stands, saved beside the program and run by
# Wine's cmd in a tree with a gap (pairs 1, 2, 4), a space in a folder's name,
# a folder without pairs and a taken target. Checks the folders' entries, the
# prefixed lines and the batch's status.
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
# Wine's cmd reports a missing file with status 0 and no message, so the gap
# shows nothing there; Windows' own cmd prints its message for it.
want="$root\\taken: File already exists.
$root\\taken: ren 2.out.txt .2.out: not renamed (command interpreter status 1)"
[[ $(grep -v '^$' <<<"$got" | sort) == "$(sort <<<"$want")" ]] || { echo "FAIL: the batch printed:"; echo "$got"; failed=1; }
((status == 1)) || { echo "FAIL: the batch's status is $status, not 1"; failed=1; }
problems=$(check_contest)
[[ -z $problems ]] || { echo "FAIL: $problems"; failed=1; }
((failed == 0)) && echo "tree on Windows: prepare-tree.cmd prepared 3 folders and named the taken target under Wine's cmd"
exit "$failed"

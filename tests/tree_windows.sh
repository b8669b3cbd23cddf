#!/usr/bin/env bash
# tree_windows.sh SCRIPT.cmd PROGRAM.exe: the tree script the zip ships, with
# the zip's line endings, beside the program in a folder on PATH, typed bare
# in Wine's cmd in a tree with a gap (pairs 1, 2, 4), a space in a folder's
# name, a folder without pairs, a taken target, a folder whose pairs start at
# 2 and one with a stray pair number. Checks the folders' entries, the lines
# under each folder's name, the summary and the batch's status; then the
# problems are fixed and the batch runs again: status 0. Then options and
# mistakes that touch nothing, and two trees at once. Last, the program
# itself typed bare, which Command Prompt must not take for its own ren.
set -u
export WINEDEBUG=-all
script=$1 exe=$2
source "$(dirname "$0")/common/pairs.sh"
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

# The lines as a person reads them: each after its folder's name, which
# comes on a line of its own before the folder's run.
said() { # FILE
    tr -d '\r' <"$1" | grep -v '^$' | root=$root awk '
        BEGIN { root = ENVIRON["root"] }
        index($0, root) == 1 && /:$/ { folder = substr($0, 1, length($0) - 1); next }
        index($0, root) == 1 || /^renpairs-tree: / { print; next }
        { print folder ": " $0 }' | sort
}
root=$(winepath -w "$tree")
cd "$tree" || exit 1
bare renpairs-tree >"$scratch/out" 2>&1
status=$?
failed=0
# Wine's cmd says nothing of a missing file; Windows' own cmd prints its
# message for it, and for each file already renamed on the rerun.
want="$root\\gap: ren 3.in.txt .3.in: no such file
$root\\gap: ren 3.out.txt .3.out: no such file
$root\\late: ren 1.in.txt .1.in: no such file
$root\\late: ren 1.out.txt .1.out: no such file
$root\\stray: pair numbers jump to 2,147,483,647; prepare it by hand
$root\\taken: File already exists.
$root\\taken: ren 2.out.txt .2.out: target exists
renpairs-tree: 4 of 5 folders have problems (above)"
[[ $(said "$scratch/out") == "$(sort <<<"$want")" ]] || { echo "FAIL: the batch printed:"; tr -d '\r' <"$scratch/out"; failed=1; }
((status == 1)) || { echo "FAIL: the batch's status is $status, not 1"; failed=1; }
problems=$(check_contest)
[[ -z $problems ]] || { echo "FAIL: $problems"; failed=1; }
fix_contest
bare renpairs-tree >"$scratch/out" 2>&1
status=$?
want="$root\\gap: renpairs: 6 files were already renamed
$root\\late: renpairs: 4 files were already renamed
$root\\taken: renpairs: 3 files were already renamed
$root\\with space: renpairs: 24 files were already renamed"
[[ $(said "$scratch/out") == "$(sort <<<"$want")" ]] || { echo "FAIL: the rerun printed:"; tr -d '\r' <"$scratch/out"; failed=1; }
((status == 0)) || { echo "FAIL: the rerun's status is $status, not 0"; failed=1; }
problems=$(check_fixed_contest)
[[ -z $problems ]] || { echo "FAIL after the rerun: $problems"; failed=1; }

# Options and mistakes: each says so and touches nothing.
before=$(find . -printf '%p %s\n' | sort)
version=${REN_VERSION:-$(<"$(dirname "$exe")/version")}
usage='usage: renpairs-tree [FOLDER]'
for row in "/?|0|usage: renpairs-tree [FOLDER]" "--help|0|usage: renpairs-tree [FOLDER]" \
    "-h|0|usage: renpairs-tree [FOLDER]" "--version|0|renpairs-tree $version" \
    "/x|2|renpairs-tree: unknown option /x" "--dry-run|2|renpairs-tree: unknown option --dry-run" \
    "empty|1|renpairs-tree: no pairs under empty"; do
    IFS='|' read -r arg want_status first <<<"$row"
    bare "renpairs-tree $arg" >"$scratch/out" 2>&1
    status=$?
    [[ $status == "$want_status" && $(tr -d '\r' <"$scratch/out" | head -n 1) == "$first" ]] ||
        { echo "FAIL: renpairs-tree $arg: status $status, said: $(tr -d '\r' <"$scratch/out")"; failed=1; }
done
[[ $(find . -printf '%p %s\n' | sort) == "$before" ]] || { echo "FAIL: options or mistakes changed the tree"; failed=1; }

# A folder that is a link to one outside the tree is not entered.
mkdir -p "$scratch/outside" "$scratch/linked/own" && (cd "$scratch/outside" && make_pairs 2) &&
    (cd "$scratch/linked/own" && make_pairs 1) && ln -s "$scratch/outside" "$scratch/linked/away"
(cd "$scratch/linked" && bare renpairs-tree >"$scratch/out" 2>&1)
status=$?
away=$(winepath -w "$scratch/linked/away")
[[ $status == 1 && $(tr -d '\r' <"$scratch/out" | grep -F "$away: reached through a link or junction") ]] ||
    { echo "FAIL: a folder that is a link: status $status, said: $(tr -d '\r' <"$scratch/out")"; failed=1; }
problems=$(check_entries "$scratch/outside" 1.in.txt 1.out.txt 2.in.txt 2.out.txt; check_entries "$scratch/linked/own" .info .1.in .1.out)
[[ -z $problems ]] || { echo "FAIL: a folder that is a link: $problems"; failed=1; }

# Two trees prepared at once from two consoles: neither reads the other's count.
mkdir -p "$scratch/two/a/p" "$scratch/two/b/p"
(cd "$scratch/two/a/p" && make_pairs 3)
(cd "$scratch/two/b/p" && make_pairs 40)
(cd "$scratch/two/a" && bare renpairs-tree >"$scratch/out.a" 2>&1) &
(cd "$scratch/two/b" && bare renpairs-tree >"$scratch/out.b" 2>&1) &
wait
problems=$(cd "$scratch/two/a" && check_entries p .info $(target_names 3)
    cd "$scratch/two/b" && check_entries p .info $(target_names 40)
    [[ $(<"$scratch/two/a/p/.info") == 3$'\r\n'1000 && $(<"$scratch/two/b/p/.info") == 40$'\r\n'1000 ]] || echo "the manifests hold $(<"$scratch/two/a/p/.info") and $(<"$scratch/two/b/p/.info")")
[[ -z $problems ]] || { echo "FAIL: two trees at once: $problems"; tr -d '\r' <"$scratch/out.a" "$scratch/out.b"; failed=1; }

# Ctrl-C (SIGINT to the console's processes, as a terminal sends it) during
# a large folder: the run's stop line comes out, and the rerun finishes.
# Wine's cmd itself ends at Ctrl-C with status 0, which no batch can change.
mkdir -p "$scratch/stop/big" && (cd "$scratch/stop/big" && make_pairs 300)
(cd "$scratch/stop" && exec setsid bash -c "$(declare -f bare); $(declare -p bin scratch); bare renpairs-tree" \
    >"$scratch/out" 2>&1) &
stopper=$!
until [[ -e $scratch/stop/big/.20.out ]] || ! kill -0 "$stopper" 2>/dev/null; do sleep 0.05; done
kill -INT -- -"$stopper" 2>/dev/null
wait "$stopper"
# The shell went at once; the Windows processes finish their lines first.
for ((i = 0; i < 600; i++)); do pgrep -g "$stopper" -f '\.exe' >/dev/null || break; sleep 0.1; done
said=$(tr -d '\r' <"$scratch/out" | grep -v '^$')
[[ $said =~ renpairs:\ stopped\ after\ [0-9,]+\ of\ 300\ pairs\;\ run\ it\ again\ to\ finish ]] ||
    { echo "FAIL: Ctrl-C during the tree: $said"; failed=1; }
(cd "$scratch/stop" && bare renpairs-tree >"$scratch/out" 2>&1)
status=$?
problems=$(check_entries "$scratch/stop/big" .info $(target_names 300))
[[ $status == 0 && -z $problems ]] || { echo "FAIL: the rerun after Ctrl-C: status $status, $problems"; failed=1; }

mkdir "$scratch/one" && cd "$scratch/one" && make_pairs 1
bare renpairs 1 >"$scratch/out" 2>&1
status=$?
[[ $status == 0 && $(ls -A | tr '\n' ' ') == '.1.in .1.out .info ' ]] ||
    { echo "FAIL: renpairs typed bare: status $status, $(ls -A | tr '\n' ' ')$(tr -d '\r' <"$scratch/out")"; failed=1; }
((failed == 0)) && echo "tree on Windows: renpairs-tree typed bare prepared 5 folders, named the gap, the late start," \
    "the stray number and the taken target, status 1; after the fixes the rerun finished with status 0; options" \
    "and mistakes touched nothing, nor did a folder that is a link; Ctrl-C showed the run's stop line and the rerun" \
    "finished; two trees at once each got their own counts; renpairs typed bare renamed a pair"
exit "$failed"

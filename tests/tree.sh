#!/usr/bin/env bash
# tree.sh README PROGRAM: a README's commands for a tree of problems, taken
# from the README as they stand (the block after `<!-- tree -->` in
# markdown, between [tree commands] and its end line in text), run in a
# tree with a directory whose pairs have a gap (1, 2, 4), one with a space in
# its name, one with no pairs, one with a taken target, and a nested one.
# Checks every directory's entries, the prefixed lines and the batch status;
# then the problems are fixed and the same commands run again: status 0.
set -u
readme=$1 program=$2
commands=$(awk '/^<!-- tree -->$/ { on = 1; next } on && /^```sh$/ { inside = 1; next }
    /^\[tree commands\]$/ { inside = 1; next }
    inside && (/^```$/ || /^\[end of tree commands\]$/) { exit } inside' "$readme")
[[ -n $commands ]] || { echo "FAIL: no tree block in $readme"; exit 1; }
source "$(dirname "$0")/pairs.sh"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
bin=$scratch/bin tree=$scratch/contest
mkdir -p "$bin" "$tree"/{plain,deep/er}
ln -s "$program" "$bin/ren_in.txt_.in2"
make_contest "$tree"
(cd "$tree/plain" && make_pairs 3)
(cd "$tree/deep/er" && make_pairs 1)

cd "$tree" || exit 1
got=$(PATH=$bin:$PATH bash -c "$commands" 2>&1)

failed=0
want="./gap: ren 3.in.txt .3.in: no such file
./gap: ren 3.out.txt .3.out: no such file
./taken: ren 2.out.txt .2.out: target exists
batch status: 123"
[[ $(sort <<<"$got") == "$(sort <<<"$want")" ]] || { echo "FAIL: the commands printed:"; echo "$got"; failed=1; }
problems=$(check_contest; check_entries plain .info $(renamed 3); check_entries deep/er .info $(renamed 1))
[[ -z $problems ]] || { echo "FAIL: $problems"; failed=1; }
fix_contest
got=$(PATH=$bin:$PATH bash -c "$commands" 2>&1)
want="./gap: ren_in.txt_.in2: 6 files were already renamed
./with space: ren_in.txt_.in2: 24 files were already renamed
./taken: ren_in.txt_.in2: 3 files were already renamed
./plain: ren_in.txt_.in2: 6 files were already renamed
./deep/er: ren_in.txt_.in2: 2 files were already renamed
batch status: 0"
[[ $(sort <<<"$got") == "$(sort <<<"$want")" ]] || { echo "FAIL: the rerun printed:"; echo "$got"; failed=1; }
problems=$(check_fixed_contest)
[[ -z $problems ]] || { echo "FAIL after the rerun: $problems"; failed=1; }
((failed == 0)) && echo "tree: the README's commands prepared 5 directories, reported 2 with their lines, batch status 123;" \
    "after the fixes the rerun finished with status 0"
exit "$failed"

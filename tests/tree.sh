#!/usr/bin/env bash
# tree.sh README PROGRAM: a README's commands for a tree of problems, taken
# from the README as they stand (the block after `<!-- tree -->` in
# markdown, between [tree commands] and its end line in text), run in a
# tree with a directory whose pairs have a gap (1, 2, 4), one with a space in
# its name, one with no pairs, one with a taken target, and a nested one.
# Checks every directory's entries, the prefixed lines and the batch status.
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
mkdir -p "$bin" "$tree"/{plain,gap,'with space',empty,taken,deep/er}
ln -s "$program" "$bin/ren_in.txt_.in2"
(cd "$tree/plain" && make_pairs 3)
(cd "$tree/gap" && make_pairs 4 && rm 3.in.txt 3.out.txt)
(cd "$tree/with space" && make_pairs 12)
(cd "$tree/empty" && echo notes >readme.txt)
(cd "$tree/taken" && make_pairs 2 && printf keep >.2.out)
(cd "$tree/deep/er" && make_pairs 1)

cd "$tree" || exit 1
got=$(PATH=$bin:$PATH bash -c "$commands" 2>&1)

failed=0
want="./gap: ren 3.in.txt .3.in: no such file
./gap: ren 3.out.txt .3.out: no such file
./taken: ren 2.out.txt .2.out: target exists
batch status: 123"
[[ $(sort <<<"$got") == "$(sort <<<"$want")" ]] || { echo "FAIL: the commands printed:"; echo "$got"; failed=1; }
expect() { # DIR ENTRIES...
    local problem
    problem=$(check_entries "$@")
    [[ -z $problem ]] || { echo "FAIL $problem"; failed=1; }
}
renamed() { local k; for ((k = 1; k <= $1; k++)); do printf '.%s.in .%s.out ' "$k" "$k"; done; }
expect plain .info $(renamed 3)
expect gap .info .1.in .1.out .2.in .2.out .4.in .4.out
expect 'with space' .info $(renamed 12)
expect empty readme.txt
expect taken .info .1.in .1.out .2.in 2.out.txt .2.out
expect deep/er .info .1.in .1.out
[[ $(<gap/.info) == 4$'\r\n'1000 ]] || { echo "FAIL: gap/.info: $(od -c gap/.info)"; failed=1; }
[[ $(<'with space/.info') == 12$'\r\n'1000 ]] || { echo "FAIL: with space/.info"; failed=1; }
[[ $(<taken/.2.out) == keep ]] || { echo "FAIL: taken/.2.out was replaced"; failed=1; }
((failed == 0)) && echo "tree: the README's commands prepared 5 directories, reported 2 with their lines, batch status 123"
exit "$failed"

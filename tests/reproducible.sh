#!/usr/bin/env bash
# Builds the release packages from two fresh clones of the committed HEAD, in
# different directories, under different umasks, a little apart in time, and
# checks that the packages and the executables are byte-identical.
set -u
repo=$(cd "$(dirname "$0")/.." && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
unset SOURCE_DATE_EPOCH

build() { # directory umask
    git clone -q "$repo" "$1" &&
        (cd "$1" && umask "$2" && bash scripts/package.sh >"$scratch/log" 2>&1) ||
        { cat "$scratch/log"; echo "FAIL package build in $1"; exit 1; }
}
build "$scratch/a" 077
sleep 2
build "$scratch/elsewhere/b" 022

failed=0 compared=0
for file in build/packages/* build/package/native/renpairs build/package/static/renpairs \
    build/package/static-aarch64/renpairs build/package/windows/renpairs.exe; do
    for f in "$scratch"/a/$file; do
        f=${f#"$scratch/a/"}
        compared=$((compared + 1))
        cmp -s "$scratch/a/$f" "$scratch/elsewhere/b/$f" || { echo "FAIL $f differs"; failed=1; }
    done
done
((compared == 9)) || { echo "FAIL compared $compared files, expected 9"; failed=1; }
((failed == 0)) && echo "reproducible: $compared files byte-identical"
exit "$failed"

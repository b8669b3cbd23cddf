#!/usr/bin/env bash
# Builds the release packages from a fresh clone of the committed HEAD, in
# another directory, under another umask, a little apart in time from the
# checkout's own build (scripts/package.sh, umask 022), and checks that the
# packages and the executables are byte-identical. Where the checkout has
# uncommitted changes or no packages, two fresh clones are compared instead.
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
if [[ -z $(git -C "$repo" status --porcelain) && -s $repo/build/packages/SHA256SUMS ]]; then
    a=$repo
else
    build "$scratch/a" 022
    a=$scratch/a
    sleep 2
fi
build "$scratch/elsewhere/b" 077

failed=0 compared=0
for file in build/packages/* build/package/native/renpairs build/package/static/renpairs \
    build/package/static-aarch64/renpairs build/package/windows/renpairs.exe; do
    for f in "$a"/$file; do
        f=${f#"$a/"}
        compared=$((compared + 1))
        cmp -s "$a/$f" "$scratch/elsewhere/b/$f" || { echo "FAIL $f differs"; failed=1; }
    done
done
((compared == 9)) || { echo "FAIL compared $compared files, expected 9"; failed=1; }
((failed == 0)) && echo "reproducible: $compared files byte-identical"
exit "$failed"

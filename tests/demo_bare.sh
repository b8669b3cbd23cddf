#!/usr/bin/env bash
# The README's run command on a machine without GoogleTest: scripts/demo.sh
# from a fresh clone, in a mount namespace where GoogleTest's headers and
# CMake package are hidden, says where the program it built is, prints the
# renamed sample and removes its scratch directory. Then the README's
# install from source, the same way: the installed program renames the sample.
set -u
source_dir=$(cd "$(dirname "$0")/.." && pwd)
source "$(dirname "$0")/common/skip.sh"
((EUID == 0)) && command -v unshare >/dev/null || skip demo "hiding GoogleTest needs root and unshare"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
git clone -q "$source_dir" "$work/clone" || skip demo "cannot clone $source_dir"
mkdir "$work/empty"

out=$(unshare -m bash -c '
    for dir in /usr/include/gtest /usr/lib/*/cmake/GTest /usr/lib/cmake/GTest; do
        [[ -d $dir ]] && mount --bind "$1" "$dir"
    done
    cd "$2" || exit 1
    if cmake --preset native >/dev/null 2>&1; then echo "GoogleTest is still there"; exit 1; fi
    bash scripts/demo.sh || exit
    # The README'"'"'s install from source, with the prefix a user may choose.
    cmake -S . -B build/release -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null &&
        cmake --build build/release >/dev/null && cmake --install build/release --prefix "$3" >/dev/null' \
    _ "$work/empty" "$work/clone" "$work/prefix" 2>&1)
status=$?

want='.1.in
.1.out
.2.in
.2.out
.3.in
.3.out
.info'
failed=0
((status == 0)) || { echo "demo.sh exited $status"; failed=1; }
[[ $out == *"after 'echo 3 | renpairs' (exit status 0):"$'\n'"$want"$'\n'* ]] ||
    { echo "no after-listing"; failed=1; }
scratch=$(sed -n 's/^scratch directory: //p' <<<"$out")
[[ -n $scratch && ! -e $scratch ]] || { echo "scratch directory '$scratch' left behind"; failed=1; }
[[ $out == *"built: $work/clone/build/demo/renpairs"* ]] || { echo "no line says where the program is"; failed=1; }
# By its name, and by its name before 2.0.0, which scripts may still use.
for name in renpairs ren_in.txt_.in2; do
    rm -rf "$work/sample" && mkdir "$work/sample" && cp "$source_dir"/sample/* "$work/sample/"
    (cd "$work/sample" && echo 3 | "$work/prefix/bin/$name") || { echo "the installed $name exited $?"; failed=1; }
    [[ $(cd "$work/sample" && ls -A) == "$want" ]] ||
        { echo "the installed $name left: $(ls -A "$work/sample")"; failed=1; }
done
[[ -f $work/prefix/share/man/man1/renpairs.1.gz ]] || { echo "no manual page installed"; failed=1; }
((failed == 0)) && echo "demo without GoogleTest: passed" || echo "$out"
exit "$failed"

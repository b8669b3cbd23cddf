#!/usr/bin/env bash
# demo.sh [--keep]: builds the program alone (no test framework needed) and
# runs it on a copy of sample/ in a scratch directory, showing the directory
# before and after and the manifest's bytes. The checkout is never touched;
# the scratch directory goes at the end unless --keep is given.
set -euo pipefail
cd "$(dirname "$0")/.."
keep=0
[[ ${1-} == --keep ]] && keep=1

# A compiler, CMake and a build tool it drives (make, or else ninja):
# installed from Debian's packages where missing and this runs as root,
# otherwise named.
missing=() generator=()
command -v cmake >/dev/null || missing+=(cmake)
command -v c++ >/dev/null || command -v g++ >/dev/null || missing+=(g++)
if ! command -v make >/dev/null; then
    if command -v ninja >/dev/null; then generator=(-G Ninja); else missing+=(make); fi
fi
if ((${#missing[@]})); then
    if ((EUID != 0)) || ! command -v apt-get >/dev/null; then
        echo "demo.sh: needs ${missing[*]}; install them (on Debian: sudo apt-get install ${missing[*]})" >&2
        exit 1
    fi
    echo "installing ${missing[*]}"
    apt-get update -q >/dev/null
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null
fi

cmake -S . -B build/demo "${generator[@]}" -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF >/dev/null
cmake --build build/demo --target ren_pairs >/dev/null
program=$PWD/build/demo/renpairs
echo "built: $program"

scratch=$(mktemp -d)
((keep)) || trap 'rm -rf "$scratch"' EXIT
cp sample/* "$scratch"
cd "$scratch"
echo "scratch directory: $scratch"
echo "before:"
ls -A
status=0
echo 3 | "$program" || status=$?
echo "after 'echo 3 | renpairs' (exit status $status):"
ls -A
echo ".info:"
od -An -c .info
if ((keep)); then
    echo "kept $scratch; remove it with: rm -r $scratch"
else
    echo "removed $scratch (run with --keep to keep it)"
fi

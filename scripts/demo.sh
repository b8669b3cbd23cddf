#!/usr/bin/env bash
# Builds the program and runs it on a copy of sample/, showing the directory
# before and after and the manifest's bytes. The checkout is never touched.
set -euo pipefail
cd "$(dirname "$0")/.."
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null
program=$PWD/build/native/ren_in.txt_.in2

scratch=$(mktemp -d)
cp sample/* "$scratch"
cd "$scratch"
echo "before, in $scratch:"
ls -A
status=0
echo 3 | "$program" || status=$?
echo "after 'echo 3 | ren_in.txt_.in2' (exit status $status):"
ls -A
echo ".info:"
od -An -c .info

#!/usr/bin/env bash
# scripts/test.sh [--long]: builds and runs every test: the Linux build (with
# its FUSE mounts and the virtual machine's kernel file systems), again under
# AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a bounded
# time, the linters, the Windows build under Wine, the 64-bit ARM build under
# qemu, the release packages (checked, installed with dpkg, tried and removed
# again), and a second package build compared byte for byte.
#
# Without an argument it is CI's tier, sized to prove every guarantee once per
# file system in well under 40 minutes. --long is the tier run before each
# release: the counts the docs quote, power cuts on every file system, every
# crash state of a whole run, ten minutes of fuzzing each, and the benchmark.
set -eu
cd "$(dirname "$0")/.."
case ${1-} in
'') export REN_TIER=ci fuzz_seconds=30 ;;
--long) export REN_TIER=long fuzz_seconds=600 ;;
*)
    echo "usage: bash scripts/test.sh [--long]" >&2
    exit 2
    ;;
esac
bash scripts/deps.sh

# Wine's first start in a new prefix is slow and chatty: get it over with.
WINEDEBUG=-all wine cmd /c exit >/dev/null 2>&1 || true

start=$SECONDS
step() { # NAME COMMAND...: one step, and how long it took
    local name=$1 at=$SECONDS
    shift
    "$@"
    echo "test.sh: $name passed in $((SECONDS - at)) s"
}
step native cmake --workflow --preset native
step sanitize cmake --workflow --preset sanitize
step fuzz bash scripts/fuzz.sh "$fuzz_seconds"
step lint bash scripts/lint.sh
step windows cmake --workflow --preset windows
step static-aarch64 cmake --workflow --preset static-aarch64
step package bash scripts/package.sh
step packages bash tests/packages.sh
step reproducible bash tests/reproducible.sh
[[ $REN_TIER == long ]] && step benchmark bash bench/run.sh
echo "test.sh: the $REN_TIER tier passed in $((SECONDS - start)) s"

#!/usr/bin/env bash
# Builds and runs every test: the Linux build (with its FUSE mounts), again
# under AddressSanitizer and UndefinedBehaviorSanitizer, the fuzzers for a
# bounded time, the linters, the Windows build under Wine, the release packages
# (checked, installed with dpkg, tried and removed again), and two independent
# package builds compared byte for byte.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh

# Wine's first start in a new prefix is slow and chatty: get it over with.
WINEDEBUG=-all wine cmd /c exit >/dev/null 2>&1 || true

cmake --workflow --preset native
cmake --workflow --preset sanitize
bash scripts/fuzz.sh 60
bash scripts/lint.sh
cmake --workflow --preset windows
cmake --workflow --preset static-aarch64
bash scripts/package.sh
bash tests/packages.sh
bash tests/reproducible.sh

#!/usr/bin/env bash
# Builds the libFuzzer targets and runs each for a bounded time (seconds,
# default 60) from its seed corpus; any crash, hang or sanitizer report fails.
# The targets' own standard error (the interpreter's complaints) is closed.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:-60}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz
for target in pair_count interp; do
    corpus=$(mktemp -d)
    cp fuzz/corpus/$target/* "$corpus"
    # New inputs go to the scratch copy; the seeds in the tree stay as they are.
    build/fuzz/fuzz/${target}_fuzz -max_total_time="$seconds" -timeout=5 -print_final_stats=1 \
        -close_fd_mask=2 \
        -artifact_prefix="$PWD/build/fuzz/" "$corpus" 2>&1 | tail -n 12
    status=${PIPESTATUS[0]}
    rm -rf "$corpus"
    ((status == 0)) || { echo "fuzz: $target failed"; exit 1; }
done
echo "fuzz: 2 passed, 0 failed"

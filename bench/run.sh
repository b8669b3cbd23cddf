#!/usr/bin/env bash
# Builds the contenders and runs the benchmark: prints the tables, writes them
# to bench/results*.md and bench/results-sticks.txt, and plots bench/results.png.
set -eu
cd "$(dirname "$0")/.."
bash scripts/deps.sh
for preset in native windows; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset >/dev/null
done
export WINEDEBUG=-all
wine cmd /c exit >/dev/null 2>&1 || true # the first start in a prefix is slow

b=$PWD/build/native
"$b/bench/bench_driver" "$b/renpairs" "$b/bench/floor" \
    "$b/bench/ren_system" "$PWD/build/windows/renpairs.exe" bench/results
gnuplot -c bench/plot.gp bench/results.dat bench/results.png "$(grep -c "^\"" bench/results.dat)"

# The fallback ways, on the file systems that need them.
for fs in bindfs exfat; do
    bash tests/on_mount.sh "$fs" "$b/bench/bench_driver" --fallback "$b/renpairs" "$b/bench/floor" \
        "$PWD/bench/results-$fs"
done
# The paced syncs on modelled USB sticks, in the virtual machine.
VM_TIMEOUT=9000 bash tests/vm/boot.sh bash bench/sticks.sh "$b/renpairs" "$b/bench/floor" | tr -d '\r' |
    grep -E '^(==|a stick|program|bare|FAIL)' >bench/results-sticks.txt
echo "wrote bench/results.md, bench/results-bindfs.md, bench/results-exfat.md, bench/results-sticks.txt and bench/results.png"

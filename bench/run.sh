#!/usr/bin/env bash
# Builds the contenders and runs the benchmark: prints the table, writes it to
# bench/results.md and plots bench/results.png.
set -eu
cd "$(dirname "$0")/.."
for tool in valgrind gnuplot; do
    command -v $tool >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -q valgrind gnuplot-nox
done
cmake --preset native >/dev/null
cmake --build --preset native >/dev/null

windows=-
if command -v wine >/dev/null && command -v i686-w64-mingw32-g++ >/dev/null; then
    cmake --preset windows >/dev/null
    cmake --build --preset windows >/dev/null
    windows=$PWD/build/windows/ren_in.txt_.in2.exe
    export WINEDEBUG=-all
    wine cmd /c exit >/dev/null 2>&1 || true # the first start in a prefix is slow
fi

b=$PWD/build/native
"$b/bench/bench_driver" "$b/ren_in.txt_.in2" "$b/bench/floor" \
    "$b/bench/ren_system" "$windows" bench/results
gnuplot -c bench/plot.gp bench/results.dat bench/results.png "$(grep -c "^\"" bench/results.dat)"
echo "wrote bench/results.md and bench/results.png"

#!/usr/bin/env bash
# Format, clang-tidy and cppcheck over our own sources; any finding fails.
# Needs the compile databases of the native and fuzz builds.
set -eu
cd "$(dirname "$0")/.."
sources=(ren_in.txt_.in2 src/*.cpp interp/*.cpp tree/*.cpp tests/*.cpp bench/*.cpp)
headers=(src/*.h interp/*.h tree/*.h)
# clang-tidy reads the native build's flags: the Windows side is left to
# MinGW's warnings, clang-format and cppcheck.
tidy_sources=()
for f in "${sources[@]}"; do
    [[ $f == *_windows.cpp ]] || tidy_sources+=("$f")
done

clang-format --dry-run --Werror --assume-filename=main.cpp ren_in.txt_.in2
clang-format --dry-run --Werror "${sources[@]:1}" "${headers[@]}" fuzz/*.cpp
clang-tidy --quiet -p build/native "${tidy_sources[@]}" 2>/dev/null
clang-tidy --quiet -p build/fuzz fuzz/*.cpp 2>/dev/null
cppcheck --enable=warning,style,performance,portability --std=c++17 --language=c++ \
    --library=googletest --library=posix --inline-suppr --error-exitcode=1 -q -I . \
    "${sources[@]}" fuzz/*.cpp # headers are checked through the sources that include them
# Debian's changelog indents each line two more and allows 80 columns.
long=$(awk 'length > 78 { print FILENAME ":" FNR ": " length " columns" }' CHANGELOG.md)
[[ -z $long ]] || { echo "$long"; exit 1; }
echo "lint: clean"

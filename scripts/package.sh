#!/usr/bin/env bash
# Makes the release packages: build/native/packages/*.deb (Linux, with the
# manual page) and build/windows/packages/*.zip (the Windows program).
set -eu
cd "$(dirname "$0")/.."
for preset in native windows; do
    cmake --preset $preset >/dev/null
    cmake --build --preset $preset
    (cd build/$preset && cpack)
done
ls build/native/packages/*.deb build/windows/packages/*.zip

#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the builds, tests and benchmark
# need and the machine lacks. Safe to run again: it installs only what is missing.
set -eu
packages=(cmake g++ libgtest-dev clang clang-tidy cppcheck clang-format file
    g++-mingw-w64-i686 wine wine32:i386 man-db groff zip unzip dpkg-dev valgrind gnuplot-nox
    git binutils binutils-mingw-w64-i686 fuse3 bindfs exfat-fuse exfatprogs sshfs openssh-server openssh-client strace lintian devscripts
    g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static util-linux)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
((${#missing[@]} == 0)) && exit 0

echo "installing: ${missing[*]}"
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -q
DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"

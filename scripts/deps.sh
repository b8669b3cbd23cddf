#!/usr/bin/env bash
# Installs, from Debian's packages, whatever the builds, tests and benchmark
# need and the machine lacks. Safe to run again: it installs only what is missing.
set -eu
packages=(cmake g++ libgtest-dev clang clang-tidy cppcheck clang-format file
    g++-mingw-w64-i686 wine wine32:i386 man-db groff zip unzip dpkg-dev valgrind gnuplot-nox
    git binutils binutils-mingw-w64-i686 fuse3 bindfs exfat-fuse exfatprogs sshfs openssh-server openssh-client strace lintian devscripts
    g++-aarch64-linux-gnu binutils-aarch64-linux-gnu qemu-user-static util-linux)

# The virtual machine of the kernel file-system tests, without the kernel's
# or servers' recommendations (no firmware, no desktop bits).
vm_packages=(qemu-system-x86 linux-image-amd64 busybox-static cpio kmod samba cifs-utils nfs-kernel-server rpcbind
    dosfstools exfatprogs e2fsprogs xfsprogs btrfs-progs dmsetup iproute2)

installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q 'install ok installed'; }
missing=() vm_missing=()
for p in "${vm_packages[@]}"; do
    installed "$p" || vm_missing+=("$p")
done
for p in "${packages[@]}"; do
    installed "$p" || missing+=("$p")
done
((${#missing[@]} + ${#vm_missing[@]} == 0)) && exit 0

cat <<EOF
deps.sh: installing from Debian's packages what the tests need and this machine lacks:
  for the builds and tests (among them an SSH server for sshfs): ${missing[*]:-nothing}
  for the virtual machine (a Linux kernel image, NFS and SMB servers; without recommendations): ${vm_missing[*]:-nothing}
(To build and try the program alone, with a compiler and CMake only: bash scripts/demo.sh)
EOF
dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
apt-get update -q
export DEBIAN_FRONTEND=noninteractive
((${#missing[@]} == 0)) || apt-get install -y -q "${missing[@]}"
((${#vm_missing[@]} == 0)) || apt-get install -y -q --no-install-recommends "${vm_missing[@]}"

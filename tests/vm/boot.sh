#!/usr/bin/env bash
# boot.sh COMMAND...: boots this machine's own kernel under qemu, with this
# machine's root shared read-only (writes go to a memory overlay), runs
# COMMAND inside as root in the current directory, and exits with its status.
# One boot serves a whole script of tests: a boot costs seconds under TCG.
# Kernel file systems (vfat, exfat, NFS, SMB, device-mapper) can be mounted
# there, which a container cannot do. The console streams to standard output.
# VM_DISK, a file, becomes the guest's /dev/vda with the host's cache off
# (cache=none), so its flushes reach this machine's disk: for measuring what
# a sync costs on a real device. VM_TIMEOUT (seconds, default 2400) ends a VM
# that hangs; qemu is stopped by its PID and the scratch directory removed,
# even on failure. The caller's CI, REN_TIER and VM_* variables reach COMMAND
# (tests/vm/guest.sh reads them). Exits 77 (a skip to CTest) with the reason where the
# machine cannot boot one; in CI (CI set) that is a failure.
set -u
timeout=${VM_TIMEOUT:-2400}

source "$(dirname "$0")/../common/skip.sh"
command -v qemu-system-x86_64 >/dev/null || skip vm "qemu-system-x86 is not installed"
[[ -x /bin/busybox ]] && ldd /bin/busybox 2>&1 | grep -q 'not a dynamic' || skip vm "busybox-static is not installed"
kernel=$(ls /boot/vmlinuz-* 2>/dev/null | sort -V | tail -n 1)
[[ -n $kernel ]] || skip vm "no kernel in /boot (linux-image-amd64)"
kver=${kernel#/boot/vmlinuz-}
[[ -d /lib/modules/$kver ]] || skip vm "no modules for $kver"

base=$(mktemp -d)
qemu_pid= tail_pid=
cleanup() {
    [[ -n $qemu_pid ]] && kill "$qemu_pid" 2>/dev/null && wait "$qemu_pid" 2>/dev/null
    [[ -n $tail_pid ]] && kill "$tail_pid" 2>/dev/null
    rm -rf "$base"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP

# The initramfs: busybox and the modules that reach the shared root. Every
# other module is loaded later from the shared root's /lib/modules.
init=$base/initramfs
mkdir -p "$init"/{bin,mods,proc,sys,dev,lower,rw,root}
cp /bin/busybox "$init/bin/"
for m in virtio_pci virtio_blk 9pnet_virtio 9p overlay; do
    modprobe -S "$kver" --show-depends "$m" 2>/dev/null
done | awk '$1 == "insmod" && !seen[$2]++ { print $2 }' | while read -r ko; do
    name=$(basename "$ko")
    case $ko in
    *.xz) xz -dc "$ko" >"$init/mods/${name%.xz}" && name=${name%.xz} ;;
    *.zst) zstd -qdc "$ko" >"$init/mods/${name%.zst}" && name=${name%.zst} ;;
    *) cp "$ko" "$init/mods/" ;;
    esac
    echo "$name" >>"$init/mods/order"
done
[[ -s $init/mods/order ]] || skip vm "modprobe found no 9p modules for $kver"

out=$base/out
mkdir "$out"
{
    printf 'cd %q || exit 1\n' "$PWD"
    # What the environment of the caller holds that the tests read.
    echo export REN_VM=1
    for v in CI PATH TMPDIR REN_TIER ${!VM_@}; do
        [[ -n ${!v+set} ]] && printf 'export %s=%q\n' "$v" "${!v}"
    done
    printf 'exec'
    printf ' %q' "$@"
    printf '\n'
} >"$out/run"

cat >"$init/init" <<INIT
#!/bin/busybox sh
/bin/busybox --install -s /bin
export PATH=/bin
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev
for m in \$(cat /mods/order); do insmod /mods/\$m; done
opts=trans=virtio,version=9p2000.L,msize=262144
mount -t 9p -o \$opts,ro hostroot /lower || { echo "vm: the shared root did not mount"; poweroff -f; }
mount -t tmpfs -o size=80% rw /rw
mkdir -p /rw/upper /rw/work
mount -t overlay -o lowerdir=/lower,upperdir=/rw/upper,workdir=/rw/work root /root ||
    { echo "vm: the overlay did not mount"; poweroff -f; }
mount -t proc proc /root/proc
mount -t sysfs sys /root/sys
mount -t devtmpfs dev /root/dev
mkdir -p /root/dev/pts /root/dev/shm /root/run
# What udev would make: bash's process substitution needs /dev/fd.
ln -sf /proc/self/fd /root/dev/fd
ln -sf /proc/self/fd/0 /root/dev/stdin
ln -sf /proc/self/fd/1 /root/dev/stdout
ln -sf /proc/self/fd/2 /root/dev/stderr
mount -t devpts devpts /root/dev/pts
mount -t tmpfs tmpfs /root/run

mkdir -p /root$out
mount -t 9p -o \$opts out /root$out
hostname vm
# The shared root becomes the real root, so the kernel loads modules from it.
exec switch_root /root /bin/bash -c 'ip link set lo up
bash $out/run </dev/null >/dev/console 2>&1
echo \$? >$out/status
sync
umount $out
exec /bin/busybox poweroff -f'
INIT
chmod +x "$init/init"
(cd "$init" && find . | cpio -o -H newc --quiet | gzip -1) >"$base/initramfs.gz"

accel=${VM_ACCEL:-tcg,thread=multi}
disk=()
[[ -n ${VM_DISK-} ]] && disk=(-drive "file=$VM_DISK,if=virtio,cache=none,format=raw")
echo "vm: booting $kver under qemu ($accel)"
qemu-system-x86_64 -accel "$accel" -cpu max -smp 2 -m "${VM_MEMORY:-4096}" -nic none \
    -kernel "$kernel" -initrd "$base/initramfs.gz" -no-reboot -display none \
    -append "console=ttyS0 quiet loglevel=3 panic=-1 rdinit=/init" \
    -serial "file:$base/console" -monitor none \
    -fsdev local,id=root,path=/,security_model=passthrough,readonly=on,multidevs=remap \
    -device virtio-9p-pci,fsdev=root,mount_tag=hostroot \
    -fsdev local,id=out,path="$out",security_model=passthrough \
    -device virtio-9p-pci,fsdev=out,mount_tag=out "${disk[@]}" \
    </dev/null &
qemu_pid=$!
touch "$base/console"
tail -n +1 -f --pid="$qemu_pid" "$base/console" &
tail_pid=$!
for ((waited = 0; waited < timeout; waited++)); do
    kill -0 "$qemu_pid" 2>/dev/null || break
    sleep 1
done
if kill -0 "$qemu_pid" 2>/dev/null; then
    echo "FAIL vm: still running after $timeout s; stopped"
    exit 1
fi
wait "$qemu_pid"
qemu_pid=
wait "$tail_pid" 2>/dev/null
tail_pid=
[[ -s $out/status ]] || { echo "FAIL vm: the command inside gave no status"; exit 1; }
exit "$(<"$out/status")"

# Sourced inside the VM of tests/vm/boot.sh by the tests that fail a disk
# under a run: a scratch directory $base with a mount point $mnt, and $dev, a
# 320 MiB loop device under device-mapper's flakey target, removed with the
# loop device in a trap, even on failure. `switch up` passes every write,
# `switch down` drops every write from then on (the power fails), `switch
# error` fails every write (the disk breaks).
base=$(mktemp -d)
mnt=$base/mnt dm=ren-flakey-$$ loop=
mkdir "$mnt"
cleanup() {
    cd /
    mountpoint -q "$mnt" && umount "$mnt"
    dmsetup remove "$dm" 2>/dev/null
    [[ -n $loop ]] && losetup -d "$loop"
    rm -rf "$base"
}
trap cleanup EXIT
modprobe -a loop dm-flakey || { echo "FAIL: no loop or dm-flakey module"; exit 1; }

truncate -s 320M "$base/image"
loop=$(losetup -f --show "$base/image") || { echo "FAIL: no loop device"; exit 1; }
sectors=$(blockdev --getsz "$loop")
table() { # up|down|error
    case $1 in
    up) echo "0 $sectors flakey $loop 0 180 0" ;;
    down) echo "0 $sectors flakey $loop 0 0 180 1 drop_writes" ;;
    error) echo "0 $sectors flakey $loop 0 0 180 1 error_writes" ;;
    esac
}
switch() { dmsetup suspend --nolockfs "$dm" && dmsetup load "$dm" --table "$(table "$1")" && dmsetup resume "$dm"; }
# No udev in the VM: dmsetup makes the device node itself.
export DM_DISABLE_UDEV=1
dmsetup create "$dm" --table "$(table up)" && dmsetup mknodes "$dm" || { echo "FAIL: dmsetup create"; exit 1; }
dev=/dev/mapper/$dm

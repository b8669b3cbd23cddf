#!/usr/bin/env bash
# guest.sh PROGRAM RACER FLOOR REPLAY: inside the VM of tests/vm/boot.sh, the file-system
# tests on every kernel file system users keep test data on: USB sticks and
# cards (vfat, exfat), NFS 4.2 and 3 shares, SMB 3.1.1 shares. Each test gets
# a fresh mount (and server) from tests/on_mount.sh. Pair counts are sized for
# an emulated CPU: a few hundred pairs take the same paths as many thousands.
set -u
program=$1 racer=$2 floor=$3 replay=$4
tests=$(cd "$(dirname "$0")/.." && pwd)
passed=0 failed=0

# run NAME COMMAND...: one test; its last line says what it showed.
run() {
    local name=$1 log start=$SECONDS
    shift
    log=$(mktemp -p /tmp)
    if "$@" >"$log" 2>&1; then
        echo "PASS $name ($((SECONDS - start)) s): $(tail -n 1 "$log")"
        ((passed++))
    else
        echo "FAIL $name ($((SECONDS - start)) s):"
        sed 's/^/    /' "$log"
        ((failed++))
    fi
    rm -f "$log"
}

# t NAME KIND SCRIPT ARGS...: one test script on a fresh mount of KIND.
t() {
    local name=$1 kind=$2 script=$3
    shift 3
    run "$name" bash "$tests/on_mount.sh" "$kind" bash "$tests/$script" "$@"
}

kinds=${VM_KINDS:-vfat exfat-kernel nfs4 nfs3 smb}
for kind in $kinds; do
    # Every file costs round trips on a share: fewer pairs there.
    # The syncs of 100 pairs: FAT writes each renamed file and the directory
    # before the next rename, and syncs the whole file system as well as the
    # directory after the manifest and at the end; exFAT the directory.
    syncs=
    case $kind in
    vfat) way=noreplace pairs=400 syncs=405 ;;
    exfat-kernel) way=noreplace pairs=400 syncs=203 ;;
    nfs*) way=link_unlink pairs=200 ;;
    smb) way=link_unlink_first pairs=200 ;;
    esac
    t "e2e $kind" "$kind" e2e.sh "$program"
    t "ways $kind" "$kind" ways.sh "$program" "$way" $syncs
    t "interrupted $kind" "$kind" interrupted.sh "$program" $((pairs * 3 / 2)) 4
    t "concurrent $kind" "$kind" concurrent.sh "$program" "$pairs"
    t "race $kind" "$kind" race.sh "$program" "$racer" "$pairs"
    case $kind in
    nfs* | smb)
        RACE_ON_SERVER=1 t "race on the server $kind" "$kind" race.sh "$program" "$racer" "$pairs"
        t "two clients $kind" "$kind" two_clients.sh "$program" "$pairs"
        # A link and an unlink per file, and the directory revalidations the
        # kernel's client adds after each; nothing of ours on top.
        most=3.2
        [[ $kind == smb ]] && most=16
        t "round trips $kind" "$kind" vm/round_trips.sh "$program" "$floor" "$pairs" "$most"
        ;;
    esac
done
# Power cuts: two at random pairs of a run, one right after a run exits.
for fs in ${VM_POWER_CUTS-ext4 xfs btrfs vfat exfat}; do
    run "power cut $fs" bash "$tests/vm/power_cut.sh" "$program" "$fs" 3 500
done
# Every crash state in windows of a run: the manifest's write and the first
# renames, the middle, the final sync; the replay itself checked first.
run "replay tool" bash "$tests/vm/replay_works.sh" "$replay"
for fs in ${VM_CRASH_STATES-ext4 xfs btrfs vfat exfat}; do
    run "crash states $fs" bash "$tests/vm/crash_states.sh" "$program" "$replay" "$fs" 40 16
done
echo "vm: $passed passed, $failed failed"
((failed == 0))

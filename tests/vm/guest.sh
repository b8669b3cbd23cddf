#!/usr/bin/env bash
# guest.sh PROGRAM RACER FLOOR REPLAY: inside the VM of tests/vm/boot.sh, the
# file-system tests on every kernel file system users keep test data on: USB
# sticks and cards (vfat, exfat), NFS 4.2 and 3 shares, SMB 3.1.1 shares,
# then power cuts and crash states. Each test gets a fresh mount; one NFS and
# one SMB server serve all of them, each test a fresh directory there.
#
# REN_TIER picks the sizes: `ci` (the default, every submission) proves each
# guarantee once per file system with the smallest run that shows it; `long`
# (before a release) runs the counts the docs quote. Each test runs under a
# time limit of its own: a hang fails with the test's name and its log, in
# minutes, not at the VM's limit.
set -u
program=$1 racer=$2 floor=$3 replay=$4
tests=$(cd "$(dirname "$0")/.." && pwd)
tier=${REN_TIER:-ci}
passed=0 failed=0 measured=0

case $tier in
ci) usb_pairs=100 usb_killed=600 share_pairs=60 cut_pairs=200 cut_fs="vfat exfat" crash_pairs=40 window=16 limit=240 ;;
long) usb_pairs=400 usb_killed=2000 share_pairs=200 cut_pairs=500 cut_fs="ext4 xfs btrfs vfat exfat" crash_pairs=60 window=all limit=1200 ;;
*) echo "guest.sh: REN_TIER is ci or long, not $tier" && exit 2 ;;
esac
limit=${VM_TEST_LIMIT:-$limit} # a slower machine may need more

# run NAME COMMAND...: one test under the time limit ($limit seconds, or
# LIMIT set for this call); its last line says what it showed. With
# YARDSTICK set it is a measurement, not a test: reported as one and never
# counted as passed, though failing to measure still fails.
run() {
    local name=$1 log start=$SECONDS status
    shift
    log=$(mktemp -p /tmp)
    timeout -k 20 "${LIMIT:-$limit}" "$@" >"$log" 2>&1
    status=$?
    if ((status == 0)) && [[ -n ${YARDSTICK-} ]]; then
        echo "YARDSTICK $name ($((SECONDS - start)) s): $(tail -n 1 "$log")"
        ((measured++))
    elif ((status == 0)); then
        echo "PASS $name ($((SECONDS - start)) s): $(tail -n 1 "$log")"
        ((passed++))
    else
        local why=
        ((status == 124 || status == 137)) && why=" stopped at its time limit, ${LIMIT:-$limit} s"
        echo "FAIL $name ($((SECONDS - start)) s):$why"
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

source "$tests/vm/servers.sh"
servers=$(mktemp -d)
trap 'stop_servers; rm -rf "$servers"' EXIT
kinds=${VM_KINDS-vfat exfat-kernel nfs4 nfs3 smb}
if [[ $kinds == *nfs* || $kinds == *smb* ]]; then
    start_servers "$servers" >"$servers/why" || { echo "FAIL servers: $(<"$servers/why")"; exit 1; }
fi
for kind in $kinds; do
    # Every file costs round trips on a share: fewer pairs there. A run on a
    # stick is fast until its syncs: more pairs to be ended part way.
    # The syncs of 100 pairs: the manifest's file and directory and the final
    # directory's, and the directory's paced by time, from once to once a file.
    # FAT syncs the whole file system before each directory sync.
    syncs=
    case $kind in
    vfat) way=noreplace pairs=$usb_pairs killed=$usb_killed syncs=7-405 ;;
    exfat-kernel) way=noreplace pairs=$usb_pairs killed=$usb_killed syncs=4-203 ;;
    nfs*) way=link_unlink pairs=$share_pairs killed=$((share_pairs * 3 / 2)) ;;
    smb) way=link_unlink_first pairs=$share_pairs killed=$((share_pairs * 3 / 2)) ;;
    esac
    t "e2e $kind" "$kind" e2e.sh "$program"
    t "ways $kind" "$kind" ways.sh "$program" "$way" $syncs
    t "interrupted $kind" "$kind" interrupted.sh "$program" "$killed" 4
    t "concurrent $kind" "$kind" concurrent.sh "$program" "$pairs"
    t "race $kind" "$kind" race.sh "$program" "$racer" "$pairs"
    case $kind in
    nfs* | smb)
        RACE_ON_SERVER=1 t "race on the server $kind" "$kind" race.sh "$program" "$racer" "$pairs"
        t "two clients $kind" "$kind" two_clients.sh "$program" "$pairs"
        # A link and an unlink per file, and the directory revalidations the
        # kernel's client adds after each; nothing of ours on top. Over 200
        # pairs, so the run's own few requests are not taken for the files'.
        most=3.2
        [[ $kind == smb ]] && most=16
        t "round trips $kind" "$kind" vm/round_trips.sh "$program" "$floor" 200 "$most"
        ;;
    esac
done
stop_servers
# Power cuts: three during the manifest's write, two at random pairs of a
# run, one right after a run exits. The crash states below check every write
# of ext4's, xfs's and btrfs's manifest and of their whole runs; vfat and
# exFAT, whose file in flight a cut can hit, get them in every tier.
for fs in ${VM_POWER_CUTS-$cut_fs}; do
    LIMIT=$((2 * limit)) run "power cut $fs" bash "$tests/vm/power_cut.sh" "$program" "$fs" 3 "$cut_pairs"
done
# A disk that fails writes for a while in the middle of a run, where renames
# are put on the disk as it goes: the status must say so.
for fs in vfat exfat; do
    run "write error $fs" bash "$tests/vm/write_error.sh" "$program" "$fs" 300
done
# Crash states: in windows of a run (the manifest's write and the first
# renames, the middle, the final sync), or after every write of a whole run
# in the long tier, where a plain mv loop is measured beside the program as a
# yardstick; the replay itself checked first.
run "replay tool" bash "$tests/vm/replay_works.sh" "$replay"
for fs in ${VM_CRASH_STATES-ext4 xfs btrfs vfat exfat}; do
    LIMIT=$((2 * limit)) run "crash states $fs" bash "$tests/vm/crash_states.sh" "$program" "$replay" "$fs" \
        "$crash_pairs" "$window"
    [[ $tier == long ]] &&
        YARDSTICK=1 LIMIT=$((2 * limit)) run "crash states $fs, mv" bash "$tests/vm/crash_states.sh" mv "$replay" "$fs" "$crash_pairs" all
done
((measured == 0)) || echo "vm: $measured yardsticks measured"
echo "vm: $passed passed, $failed failed"
((failed == 0))

#!/usr/bin/env bash
# round_trips.sh PROGRAM FLOOR PAIRS MOST: on a network share (tests/on_mount.sh
# nfs4, nfs3 or smb), the requests the client sends to the server for PAIRS
# pairs, by the program and by a plain rename() loop (FLOOR --plain) over pairs
# made the same way: RPCs on NFS, each one round trip; SMB commands on SMB,
# where the client sends several in one compound round trip. Counts are
# exact where times under emulation mean little. Fails when the program sends
# more than MOST requests per file.
set -u
program=$1 floor=$2 pairs=$3 most=$4
source "$(dirname "$0")/../common/pairs.sh"
plain=$(mktemp -d)
(cd "$plain" && make_pairs "$pairs")
in_scratch_with_pairs "$pairs"
remove_at_exit "$plain"

unit='NFS RPCs'
[[ -r /proc/fs/cifs/Stats ]] && grep -q SMBs /proc/fs/cifs/Stats && unit='SMB commands'
requests() {
    if [[ $unit == 'SMB commands' ]]; then
        awk '/^SMBs:/ { n += $2 } END { print n }' /proc/fs/cifs/Stats
    else
        awk '$1 == "rpc" { print $2 }' /proc/net/rpc/nfs
    fi
}
count() { # COMMAND...: requests sent while COMMAND runs in the current directory
    local before
    before=$(requests)
    "$@" <<<"$pairs" >/dev/null 2>&1
    echo $(($(requests) - before))
}
ours=$(count "$program")
theirs=$(cd "$plain" && count "$floor" --plain)
files=$((2 * pairs))
problems=$(check_pairs "$pairs" done)
printf '%s for %d files: program %d (%s per file), plain rename() loop %d (%s per file)\n' "$unit" "$files" \
    "$ours" "$(awk "BEGIN { printf \"%.2f\", $ours / $files }")" "$theirs" "$(awk "BEGIN { printf \"%.2f\", $theirs / $files }")"
[[ -z $problems ]] || { echo "$problems" | head; exit 1; }
awk "BEGIN { exit !($ours <= $most * $files) }" || { echo "FAIL: more than $most requests per file"; exit 1; }

#!/usr/bin/env bash
# neighbours.sh PROGRAM EXCHANGER: another local user (nobody) who can write
# the directory, against runs of root.
#  - A lock on a file she can open (the run's old manifest renamed to the
#    temporary name, or a killed run's leftover there) never keeps a run
#    waiting; a run of our own that is stuck holding it, only a bounded time.
#  - EXCHANGER swaps the temporary name for a link, over and over, while runs
#    write the manifest: a run never ends with status 0 unless .info is its
#    manifest, and never opens the file a link leads to.
#  - A guess planted as a source beside a target she cannot read gets the
#    same line and the same opens whether it is right or wrong, where she can
#    write; where only the run's user can, the line still gives its hint.
#  - .info replaced by her link once the run's first pair is renamed: the
#    run says so at its end, with status 1.
#  - Her run in a directory she cannot write: ten lines of the reason, then
#    one that sums up the rest, never a screenful.
set -u
program=$1 exchanger=$2
source "$(dirname "$0")/common/pairs.sh"
source "$(dirname "$0")/common/skip.sh"
source "$(dirname "$0")/common/strace.sh"
scratch=$(mktemp -d)
chmod 755 "$scratch"
remove_at_exit "$scratch"
held=() # the neighbour's processes, each also killed at exit, even when a check fails
neighbour=65534
as_neighbour=(setpriv --reuid=$neighbour --regid=$neighbour --clear-groups)
failed=0 rounds=${NEIGHBOUR_ROUNDS:-200}
fail() { echo "FAIL $name: $1"; failed=1; }

fresh() { # MODE: a new directory of that mode, entered
    dir=$(mktemp -d -p "$scratch")
    chmod "$1" "$dir" && cd "$dir" || exit 1
}
# What runs say, and the holders' signs that they hold, kept out of the
# directories whose entries are checked.
err=$scratch/err
export ready=$scratch/marks/ready
mkdir -m 1777 "$scratch/marks"

# Starts COMMAND... in the background as the neighbour (or as root with
# `root`), once it has made the file `ready`.
hold() {
    local who=$1
    shift
    rm -f "$ready"
    if [[ $who == root ]]; then "$@" & else "${as_neighbour[@]}" "$@" & fi
    held+=($!)
    kill_at_exit $!
    until [[ -e $ready ]]; do
        kill -0 "${held[-1]}" 2>/dev/null || { fail "the holder did not start"; return 1; }
        sleep 0.01
    done
}

# The run finishes in bounded time with status 0, every pair renamed and .info
# its manifest; the holder is then let go.
finishes() { # count
    timeout 60 "$program" <<<"$1" 2>"$err"
    local status=$?
    ((status == 0)) || fail "exit status $status (124: still waiting after a minute): $(<"$err")"
    [[ ! -s $err ]] || fail "said: $(<"$err")"
    local problems
    problems=$(check_pairs "$1" done; check_info "$1")
    [[ -z $problems ]] || fail "$problems"
    kill "${held[-1]}" 2>/dev/null
}

name='the old manifest, locked by her and renamed to the temporary name'
fresh 0777 && make_pairs 2
"$program" <<<2 2>/dev/null
rm -f .[0-9]* && make_pairs 2
hold neighbour sh -c 'exec 3<.info && flock -x 3 && mv .info .info.tmp && : >"$ready" && exec sleep 600' &&
    finishes 2

name='a killed run'"'"'s readable leftover, locked by her, in a sticky directory'
fresh 1777 && make_pairs 2
printf half >.info.tmp && chmod 644 .info.tmp
hold neighbour sh -c 'exec 3<.info.tmp && flock -x 3 && : >"$ready" && exec sleep 600' && finishes 2

name='a stuck run of our own holding the temporary name'
fresh 0755 && make_pairs 2
(umask 077 && printf half >.info.tmp)
hold root sh -c 'exec 3<.info.tmp && flock -x 3 && : >"$ready" && exec sleep 600' && finishes 2

# The manifest's temporary name exchanged with a link, by the neighbour (a
# symbolic link she makes) or by root (a hard link to a file of root's).
outside=$scratch/outside
mkdir "$outside" && (umask 077 && printf secret >"$outside/secret")
for kind in symbolic hard; do
    name="the temporary name exchanged with a $kind link"
    fresh 0777
    if [[ $kind == symbolic ]]; then
        "${as_neighbour[@]}" "$exchanger" .info.tmp bait "$outside/secret" &
    else
        "$exchanger" .info.tmp bait "$outside/secret" hard &
    fi
    held+=($!)
    kill_at_exit $!
    ok=0 replaced=0 other=0
    for ((round = 1; round <= rounds; round++)); do
        # Every tenth run is traced: what it opened, by the name it reached.
        if ((round % 10 == 0)); then
            strace -f -y -qq -e trace=open,openat -o "$scratch/trace" "$program" <<<0 2>"$err"
        else
            "$program" <<<0 2>"$err"
        fi
        status=$?
        if ((status == 0)); then
            [[ -f .info && ! -L .info && $(stat -c %h:%u .info) == 1:0 && -z $(check_info 0) ]] ||
                fail "status 0 with .info $(ls -l .info) holding $(od -An -c .info | head -n 1)"
            ((ok++))
        elif [[ $(<"$err") == '.info: replaced by another program during the run' ]]; then
            ((replaced++))
        else
            ((other++))
            [[ $(<"$err") == .info*:* ]] || fail "status $status: $(<"$err")"
        fi
        if [[ -e $scratch/trace ]]; then
            if grep -v O_PATH "$scratch/trace" | grep -q -F "$outside/secret>"; then
                fail "opened the file the link leads to: $(grep -F "$outside/secret>" "$scratch/trace" | head -n 1)"
            fi
            rm -f "$scratch/trace"
        fi
        [[ $(<"$outside/secret") == secret ]] || fail "the file outside now holds $(<"$outside/secret")"
    done
    kill "${held[-1]}"
    echo "$name: $rounds runs: $ok with status 0 and .info their manifest, $replaced said .info was" \
        "replaced, $other gave up on the temporary name"
done

# A guess planted as 1.in.txt beside .1.in, a file of root's she cannot read.
guess() { # MODE GUESS: the line, status and the opens of a run
    fresh "$1"
    (umask 077 && printf secret >.1.in && printf '%s' "$2" >1.in.txt && printf out >1.out.txt)
    strace -qq -e trace=open,openat -o "$scratch/trace" "$program" <<<1 2>"$err"
    echo "status $?: $(<"$err")"
    grep -v O_PATH "$scratch/trace" | grep -o -E '"[^"]*\.(in|txt)"' | sort
}
name='a guess where she can write'
right=$(guess 0777 secret) wrong=$(guess 0777 wrong!)
[[ $right == "$wrong" ]] || fail "the run told the guesses apart:"$'\n'"$right"$'\n---\n'"$wrong"
[[ $right == 'status 1: ren 1.in.txt .1.in: target exists' ]] || fail "the right guess got: $right"
name='the same where only the run'"'"'s user can write'
right=$(guess 0700 secret) wrong=$(guess 0700 wrong!)
[[ $(head -n 1 <<<"$right") == 'status 1: ren 1.in.txt .1.in: target exists and holds the same bytes; if an earlier run was interrupted, remove 1.in.txt' ]] ||
    fail "the right guess got: $right"
[[ $(head -n 1 <<<"$wrong") == 'status 1: ren 1.in.txt .1.in: target exists' ]] || fail "the wrong guess got: $wrong"
[[ $(tail -n +2 <<<"$right") == "$(tail -n +2 <<<"$wrong")" ]] ||
    fail "the opens differ:"$'\n'"$right"$'\n---\n'"$wrong"

# .info replaced after the run checked it: the run looks once more at its end.
name='.info replaced by her link after the first rename'
fresh 0777 && make_pairs 2000
slowed_program "$scratch/slow" "$program"
"${as_neighbour[@]}" sh -c 'until [ -e .1.in ]; do :; done; ln -s /etc/shadow .link && mv -T .link .info' &
watcher=$!
kill_at_exit "$watcher"
"$scratch/slow" <<<2000 2>"$err"
status=$?
wait "$watcher"
[[ $status == 1 && $(<"$err") == '.info: replaced by another program during the run' ]] ||
    fail "status $status, said: $(<"$err")"
[[ -z $(check_pairs 2000 done) ]] || fail "$(check_pairs 2000 done | head -n 3)"

# Her own run where she cannot write: each reason says ten lines, then one.
name='her run in a directory she cannot write'
fresh 0755 && make_pairs 500
"${as_neighbour[@]}" "$program" <<<500 2>"$err"
status=$?
want=$(for k in 1 2 3 4 5; do
    printf 'ren %s.in.txt .%s.in: Permission denied\nren %s.out.txt .%s.out: Permission denied\n' $k $k $k $k
done)
want+=$'\n'".info: Permission denied"$'\n'"renpairs: 990 more files could not be renamed (Permission denied): pairs 6 to 500"
[[ $status == 1 && $(<"$err") == "$want" ]] || fail "status $status, said: $(head -n 14 "$err")"
[[ -z $(check_pairs 500) && ! -e .info ]] || fail "files changed: $(check_pairs 500 | head -n 3)"

((failed == 0)) && echo "neighbours: no wait on her locks, a bounded one on a stuck run's; no status 0 without" \
    "the manifest and no open through her links in $((2 * rounds)) raced runs; the same line and opens for any guess;" \
    ".info replaced after the check said at the end; a read-only directory summed up after ten lines"
exit "$failed"

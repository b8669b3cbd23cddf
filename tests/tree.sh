#!/usr/bin/env bash
# tree.sh TREE PROGRAM: renpairs-tree over a contest with a gap in its pairs
# (1, 2, 4), a space in a name, a directory without pairs, a taken target,
# pairs that start at 2, a stray number far beyond the files, and a nested
# one: every directory's entries, the lines after each directory's name, the
# summary and the status; the fixed tree's rerun (status 0, silent) and the
# prepared tree's (one line). Then a person's mistakes (options, a missing
# root, several roots, --dry-run touching nothing, leading zeros), names as
# data (a newline, terminal escapes, a directory deeper than PATH_MAX), a
# neighbour's tree (a directory she cannot read, a link below the root, a
# directory swapped for a link after it was listed, a root given as a link),
# and Ctrl-C on a terminal during a large directory.
set -u
tree_program=$1 program=$2
tests=$(cd "$(dirname "$0")" && pwd)
source "$tests/common/pairs.sh"
source "$tests/common/expect.sh"
source "$tests/common/tree_rows.sh"
scratch=$(mktemp -d)
chmod 755 "$scratch"
[[ -n ${KEEP-} ]] || remove_at_exit "$scratch"
bin=$scratch/bin contest=$scratch/contest
mkdir -p "$bin" "$contest"/{plain,deep/er}
# Copies, found beside each other, that another user can run too.
cp "$tree_program" "$bin/renpairs-tree"
cp "$program" "$bin/renpairs"
make_contest "$contest"
(cd "$contest/plain" && make_pairs 3)
(cd "$contest/deep/er" && make_pairs 1)

cd "$contest" || exit 1
run() { got=$("$bin/renpairs-tree" "$@" 2>&1; echo "status: $?"); }
failed=0
run
expect 'the contest' "./gap: the count 4 comes from 4.in.txt, with pairs missing below it
./gap: ren 3.in.txt .3.in: no such file
./gap: ren 3.out.txt .3.out: no such file
./taken: ren 2.out.txt .2.out: target exists
./late: the count 3 comes from 3.in.txt, with pairs missing below it
./late: ren 1.in.txt .1.in: no such file
./late: ren 1.out.txt .1.out: no such file
./stray: 2147483647.in.txt: pair numbers jump to 2,147,483,647 with 1 pair here; prepare it by hand
renpairs-tree: 4 of 7 directories have problems (above)
status: 1"
problems=$(check_contest; check_entries plain .info $(target_names 3); check_entries deep/er .info $(target_names 1))
[[ -z $problems ]] || { echo "FAIL: $problems"; failed=1; }

fix_contest
run
expect 'the rerun of the fixed tree' "status: 0"
problems=$(check_fixed_contest)
[[ -z $problems ]] || { echo "FAIL after the rerun: $problems"; failed=1; }
run
expect 'the rerun of a prepared tree' "renpairs-tree: 7 directories, all already prepared
status: 0"

# Options and mistakes: nothing in the tree changes.
before=$(find . -printf '%p %s\n' | sort)
tree_options "${REN_VERSION:-$(<"$(dirname "$program")/version")}" --help -h
got=$(RENPAIRS=no-such-program "$bin/renpairs-tree" gap 2>&1; echo "status: $?")
expect 'a program that is not there' "renpairs-tree: no-such-program: not found (RENPAIRS names the program to run)
status: 2"
run empty
expect 'a tree without pairs' "renpairs-tree: no pairs under empty/
status: 1"
[[ $(find . -printf '%p %s\n' | sort) == "$before" ]] || { echo "FAIL: options or mistakes changed the tree"; failed=1; }
printf x >stray/99.in.txt
before=$(find . -printf '%p %s\n' | sort)
run -n .
expect '--dry-run' "./gap: count 4
./with space: count 12
./taken: count 2
./late: count 3
./stray: 99.in.txt: pair numbers jump to 99 with 1 pair here; prepare it by hand
./plain: count 3
./deep/er: count 1
renpairs-tree: 1 of 7 directories have problems (above)
status: 1"
[[ $(find . -printf '%p %s\n' | sort) == "$before" ]] || { echo "FAIL: --dry-run changed the tree"; failed=1; }
tree_roots_and_zeros

# Names are data: a newline and terminal escapes come out escaped, and a
# directory deeper than PATH_MAX is prepared like any other.
names=$scratch/names
mkdir -p "$names/x"$'\n''S 130'$'\n''L y' "$names/e"$'\e]0;owned\a\e[2J'
(cd "$names/x"$'\n''S 130'$'\n''L y' && make_pairs 1 && rm 1.in.txt)
(cd "$names/e"$'\e]0;owned\a\e[2J' && make_pairs 1 && rm 1.out.txt)
run "$names"
expect 'names with a newline and escapes' "$names/x\\nS 130\\nL y: ren 1.in.txt .1.in: no such file
$names/e\\x1b]0;owned\\x07\\x1b[2J: ren 1.out.txt .1.out: no such file
renpairs-tree: 2 of 2 directories have problems (above)
status: 1"
deep=$scratch/deep
(mkdir "$deep" && cd "$deep" && for ((i = 0; i < 25; i++)); do
    mkdir "$(printf 'd%.0s' {1..200})" && cd d* || exit 1
done && make_pairs 2)
run "$deep"
expect 'a directory deeper than PATH_MAX' "status: 0"
(cd "$deep" && for ((i = 0; i < 25; i++)); do cd d* || exit 1; done && check_entries . .info $(target_names 2)) ||
    { echo "FAIL: the deep directory"; failed=1; }

# A neighbour's tree. A directory she cannot read is named with the reason.
neighbour=(setpriv --reuid=65534 --regid=65534 --clear-groups)
theirs=$scratch/theirs
mkdir -p "$theirs/A" "$theirs/B" && (cd "$theirs/A" && make_pairs 1) && (cd "$theirs/B" && make_pairs 1)
chmod 777 "$theirs" "$theirs/A" && chmod 700 "$theirs/B"
got=$("${neighbour[@]}" "$bin/renpairs-tree" "$theirs" 2>&1; echo "status: $?")
expect 'a directory she cannot read' "$theirs/B: Permission denied
renpairs-tree: 1 of 2 directories have problems (above)
status: 1"
# A link below the root is never followed; a root given as a link is.
outside=$scratch/outside links=$scratch/links
mkdir -p "$outside" "$links/real" && (cd "$outside" && make_pairs 2) && (cd "$links/real" && make_pairs 1)
ln -s "$outside" "$links/away"
run "$links"
expect 'a link below the root' "$links/away: a link to a directory; not followed
renpairs-tree: 1 of 2 directories have problems (above)
status: 1"
ln -s "$links/real" "$scratch/rootlink" && (cd "$links/real" && rm .info .1.* && make_pairs 1)
run "$scratch/rootlink"
expect 'a root given as a link' "status: 0"
cd "$links/real" && rm .info .1.* && make_pairs 1 && run ../../rootlink
expect 'a root given as a link, from inside the tree' "status: 0"
problems=$(check_entries "$links/real" .info $(target_names 1); check_entries "$outside" $(pairs_sources 2))
[[ -z $problems ]] || { echo "FAIL: links: $problems"; failed=1; }
# A directory swapped for a link once its parent was listed: never entered.
# One run at a time: the run of d0 swaps d2 while d1 waits for its turn.
swapped=$scratch/swapped
mkdir -p "$swapped"/{d0,d1,d2} && for d in d0 d1 d2; do (cd "$swapped/$d" && make_pairs 1); done
printf '#!/bin/sh\n[ -e %q ] || { touch %q; mv %q %q && ln -s %q %q; }\nexec %q\n' "$scratch/swap.done" \
    "$scratch/swap.done" "$swapped/d2" "$scratch/d2.moved" "$outside" "$swapped/d2" "$program" >"$scratch/swapper"
chmod +x "$scratch/swapper"
got=$(RENPAIRS=$scratch/swapper "$bin/renpairs-tree" -j 1 "$swapped" 2>&1; echo "status: $?")
expect 'a directory swapped for a link' "$swapped/d2: a link to a directory; not followed
renpairs-tree: 1 of 3 directories have problems (above)
status: 1"
problems=$(check_entries "$outside" $(pairs_sources 2); check_entries "$swapped/d1" .info $(target_names 1))
[[ -z $problems ]] || { echo "FAIL: the swapped directory: $problems"; failed=1; }

# Ctrl-C on a terminal during a large directory: the run's own line says how
# far it got, the status is SIGINT's, and the rerun finishes.
source "$tests/common/strace.sh"
source "$tests/common/terminal.sh"
mkdir "$scratch/big" && cd "$scratch/big" && mkdir small large && (cd small && make_pairs 2) &&
    (cd large && make_pairs 5000)
slowed_program "$scratch/slow" "$program"
out=$scratch/out
status=$(ctrl_c_at_terminal "$out" '[[ -e large/.3000.out ]]' \
    "RENPAIRS=$(printf %q "$scratch/slow") $(printf %q "$bin/renpairs-tree")")
shown=$(screen <"$out")
[[ $status == 130 ]] || { echo "FAIL: Ctrl-C ended the tree with status $status, not 130"; failed=1; }
[[ $shown =~ ^./large:\ renpairs:\ stopped\ after\ [0-9,]+\ of\ 5,000\ pairs\;\ run\ it\ again\ to\ finish$ ]] ||
    { echo "FAIL: the screen after Ctrl-C shows:"; echo "$shown"; failed=1; }
grep -q 'renpairs-tree: 1 directory done' "$out" || { echo "FAIL: no progress line on the terminal"; failed=1; }
run
[[ $got == 'status: 0' ]] || { echo "FAIL: the rerun after Ctrl-C: $got"; failed=1; }
problems=$(check_entries large .info $(target_names 5000); check_entries small .info $(target_names 2))
[[ -z $problems ]] || { echo "FAIL after Ctrl-C and the rerun: $problems"; failed=1; }

# SIGTERM to the tree alone, as a script's kill sends it: passed on to the run.
mkdir -p "$scratch/term/large" && cd "$scratch/term" && (cd large && make_pairs 5000)
RENPAIRS=$scratch/slow "$bin/renpairs-tree" >"$out" 2>&1 &
tree_pid=$!
until [[ -e large/.3000.out ]] || ! kill -0 "$tree_pid" 2>/dev/null; do sleep 0.01; done
kill -TERM "$tree_pid"
wait "$tree_pid"
status=$?
[[ $status == 143 && $(<"$out") =~ ^./large:\ renpairs:\ stopped\ after\ [0-9,]+\ of\ 5,000\ pairs\;\ run\ it\ again\ to\ finish$ ]] ||
    { echo "FAIL: SIGTERM to the tree: status $status, said: $(<"$out")"; failed=1; }

((failed == 0)) && echo "tree: prepared 7 directories, named 4 with their lines and a summary, status 1; the fixed" \
    "tree's rerun was silent and the prepared tree's said one line; options and mistakes touched nothing;" \
    "names came out escaped; links, a swap and a directory she cannot read were named, never followed;" \
    "Ctrl-C showed the run's stop line, status 130, and the rerun finished; so did SIGTERM to the tree alone, 143"
exit "$failed"

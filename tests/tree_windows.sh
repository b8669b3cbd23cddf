#!/usr/bin/env bash
# tree_windows.sh TREE.exe PROGRAM.exe: renpairs-tree.exe beside renpairs.exe
# in a folder on PATH, typed bare in Wine's Command Prompt, over the contest
# tree.sh has (a gap, a space in a name, a folder without pairs, a taken
# target, pairs from 2, a stray number, a nested folder): the lines, the
# status and every folder's entries; the fixed tree's rerun (silent) and the
# prepared tree's (one line). Then a person's mistakes (options, /?, a
# missing root, a missing program, several roots, --dry-run touching
# nothing, leading zeros, `call` from a batch file), names as data (another
# script, terminal escapes, a path longer than a working directory may be),
# links (below the root, as the root, a folder swapped for one after it was
# listed), two trees at once, and Ctrl-C during a large folder.
set -u
export WINEDEBUG=-all
tree_program=$1 program=$2
version=${REN_VERSION:-$(<"$(dirname "$program")/version")}
tests=$(cd "$(dirname "$0")" && pwd)
source "$tests/common/pairs.sh"
source "$tests/common/expect.sh"
source "$tests/common/tree_rows.sh"
scratch=$(mktemp -d)
[[ -n ${KEEP-} ]] || remove_at_exit "$scratch"
bin=$scratch/bin contest=$scratch/contest
mkdir -p "$bin" "$contest"/{plain,deep/er}
cp "$tree_program" "$program" "$bin/"
make_contest "$contest"
(cd "$contest/plain" && make_pairs 3)
(cd "$contest/deep/er" && make_pairs 1)

# bare LINE: LINE typed in Command Prompt, with the programs' folder on PATH;
# the status is the errorlevel after it.
bare() {
    printf '@set PATH=%s;%%PATH%%\r\n@%s\r\n@exit /b %%errorlevel%%\r\n' "$(winepath -w "$bin")" "$1" \
        >"$scratch/typed.cmd"
    wine cmd /c "$(winepath -w "$scratch/typed.cmd")"
}
run() { got=$(bare "renpairs-tree $*" 2>&1 | tr -d '\r'; echo "status: ${PIPESTATUS[0]}"); }
failed=0

cd "$contest" || exit 1
run
# Wine's ren prints the system's message for a taken target.
expect 'the contest' ".\gap: the count 4 comes from 4.in.txt, with pairs missing below it
.\gap: ren 3.in.txt .3.in: no such file
.\gap: ren 3.out.txt .3.out: no such file
.\taken: File already exists.
.\taken: ren 2.out.txt .2.out: target exists
.\late: the count 3 comes from 3.in.txt, with pairs missing below it
.\late: ren 1.in.txt .1.in: no such file
.\late: ren 1.out.txt .1.out: no such file
.\stray: 2147483647.in.txt: pair numbers jump to 2,147,483,647 with 1 pair here; prepare it by hand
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
tree_options "$version" /? --help -h
got=$(bare 'set RENPAIRS=no-such-program& renpairs-tree gap' 2>&1 | tr -d '\r'; echo "status: ${PIPESTATUS[0]}")
expect 'a program that is not there' "renpairs-tree: no-such-program: not found (RENPAIRS names the program to run)
status: 2"
run empty
expect 'a tree without pairs' "renpairs-tree: no pairs under empty\\
status: 1"
# From a batch file with `call`, the status is what Command Prompt makes of
# any program's 2 (Wine's cmd gives 1 for any program `call` starts).
bare 'call cmd /c exit 2' >/dev/null 2>&1
cmd_gives=$?
got=$(bare 'call renpairs-tree --bogus' 2>&1 | tr -d '\r'; echo "status: ${PIPESTATUS[0]}")
expect 'call from a batch file' "renpairs-tree: unknown option --bogus
$tree_usage
status: $cmd_gives"
[[ $(find . -printf '%p %s\n' | sort) == "$before" ]] || { echo "FAIL: options or mistakes changed the tree"; failed=1; }
printf x >stray/99.in.txt
before=$(find . -printf '%p %s\n' | sort)
run -n .
expect '--dry-run' ".\gap: count 4
.\with space: count 12
.\taken: count 2
.\late: count 3
.\stray: 99.in.txt: pair numbers jump to 99 with 1 pair here; prepare it by hand
.\plain: count 3
.\deep\er: count 1
renpairs-tree: 1 of 7 directories have problems (above)
status: 1"
[[ $(find . -printf '%p %s\n' | sort) == "$before" ]] || { echo "FAIL: --dry-run changed the tree"; failed=1; }
tree_roots_and_zeros

# Names are data: another script comes out as it is, in UTF-8; terminal
# escapes (which Wine passes on from a Linux name, and which no Windows name
# can hold) come out escaped; a folder deeper than a working directory's 258
# characters runs through its short name.
names=$scratch/names
mkdir -p "$names/é ü 日本 🙂" "$names/e"$'\e]0;owned\a\e[2J' "$names/$(printf 'd%.0s' {1..100})/$(printf 'e%.0s' {1..100})/$(printf 'f%.0s' {1..100})"
(cd "$names/é ü 日本 🙂" && make_pairs 1 && rm 1.out.txt)
(cd "$names/e"$'\e]0;owned\a\e[2J' && make_pairs 1)
(cd "$names"/d*/e*/f* && make_pairs 2)
cd "$scratch" && run names
expect 'names in another script, with escapes, and deep' "names\\é ü 日本 🙂: ren 1.out.txt .1.out: no such file
names\\e\\x1b]0;owned\\x07\\x1b[2J: No such file or directory
renpairs-tree: 2 of 3 directories have problems (above)
status: 1"
problems=$(cd "$names"/d*/e*/f* && check_entries . .info $(target_names 2))
[[ -z $problems ]] || { echo "FAIL: the deep folder: $problems"; failed=1; }

# A link below the root is never followed; a root given as a link is.
outside=$scratch/outside links=$scratch/links
mkdir -p "$outside" "$links/real" && (cd "$outside" && make_pairs 2) && (cd "$links/real" && make_pairs 1)
ln -s "$outside" "$links/away"
run links
expect 'a link below the root' "links\\away: a link to a directory; not followed
renpairs-tree: 1 of 2 directories have problems (above)
status: 1"
ln -s "$links/real" "$scratch/rootlink" && (cd "$links/real" && rm .info .1.* && make_pairs 1)
run rootlink
expect 'a root given as a link' "status: 0"
cd "$links/real" && rm .info .1.* && make_pairs 1 && run ..\\..\\rootlink
expect 'a root given as a link, from inside the tree' "status: 0"
problems=$(check_entries "$links/real" .info $(target_names 1); check_entries "$outside" $(pairs_sources 2))
[[ -z $problems ]] || { echo "FAIL: links: $problems"; failed=1; }
# A folder swapped for a link once its parent was listed: never entered. One
# run at a time: the run of d0 swaps d2 while d1 waits for its turn.
swapped=$scratch/swapped
mkdir -p "$swapped"/{d0,d1,d2} && for d in d0 d1 d2; do (cd "$swapped/$d" && make_pairs 1); done
printf '#!/bin/sh\n[ -e %q ] || { touch %q; mv %q %q && ln -s %q %q; }\n' "$scratch/swap.done" "$scratch/swap.done" \
    "$swapped/d2" "$scratch/d2.moved" "$outside" "$swapped/d2" >"$scratch/swap"
chmod +x "$scratch/swap"
printf '@start /wait /unix %s\r\n@"%s"\r\n' "$scratch/swap" "$(winepath -w "$bin/renpairs.exe")" >"$scratch/swapper.cmd"
cd "$scratch" || exit 1
got=$(bare "set RENPAIRS=$(winepath -w "$scratch/swapper.cmd")& renpairs-tree -j 1 swapped" 2>&1 | tr -d '\r'
    echo "status: ${PIPESTATUS[0]}")
expect 'a folder swapped for a link' "swapped\\d2: a link to a directory; not followed
renpairs-tree: 1 of 3 directories have problems (above)
status: 1"
problems=$(check_entries "$outside" $(pairs_sources 2); check_entries "$swapped/d1" .info $(target_names 1))
[[ -z $problems ]] || { echo "FAIL: the swapped folder: $problems"; failed=1; }

# Two trees prepared at once from two consoles: neither reads the other's count.
mkdir -p "$scratch/two/a/p" "$scratch/two/b/p"
(cd "$scratch/two/a/p" && make_pairs 3)
(cd "$scratch/two/b/p" && make_pairs 40)
(cd "$scratch/two/a" && bare renpairs-tree >"$scratch/out.a" 2>&1) &
(cd "$scratch/two/b" && bare renpairs-tree >"$scratch/out.b" 2>&1) &
wait
problems=$(check_entries "$scratch/two/a/p" .info $(target_names 3)
    check_entries "$scratch/two/b/p" .info $(target_names 40)
    [[ $(<"$scratch/two/a/p/.info") == 3$'\r\n'1000 && $(<"$scratch/two/b/p/.info") == 40$'\r\n'1000 ]] ||
        echo "the manifests hold $(<"$scratch/two/a/p/.info") and $(<"$scratch/two/b/p/.info")")
[[ -z $problems ]] || { echo "FAIL: two trees at once: $problems"; tr -d '\r' <"$scratch/out.a" "$scratch/out.b"; failed=1; }

# Ctrl-C (SIGINT to the console's processes, as a terminal sends it) during
# a large folder, one run at a time: the run's stop line comes out, no other
# run starts, the status is STATUS_CONTROL_C_EXIT's low byte (58), and the
# rerun finishes.
mkdir -p "$scratch/stop/big" "$scratch/stop/small" && (cd "$scratch/stop/big" && make_pairs 300) &&
    (cd "$scratch/stop/small" && make_pairs 2)
cd "$scratch/stop" || exit 1
setsid bash -c "wine $(printf %q "$bin/renpairs-tree.exe") -j 1 >$(printf %q "$scratch/out") 2>&1
    echo \$? >$(printf %q "$scratch/status")" &
stopper=$!
until [[ -e big/.20.out ]] || ! kill -0 "$stopper" 2>/dev/null; do sleep 0.05; done
kill -INT -- -"$stopper" 2>/dev/null
wait "$stopper"
said=$(tr -d '\r' <"$scratch/out")
[[ $(<"$scratch/status") == 58 && $said =~ (^|$'\n')'.\big: renpairs: stopped after '[0-9,]+' of 300 pairs; run it again to finish'$ ]] ||
    { echo "FAIL: Ctrl-C during the tree: status $(<"$scratch/status"), said: $said"; failed=1; }
problems=$(check_entries small $(pairs_sources 2))
[[ -z $problems ]] || { echo "FAIL: a run started after Ctrl-C: $problems"; failed=1; }
run
[[ $got == 'status: 0' ]] || { echo "FAIL: the rerun after Ctrl-C: $got"; failed=1; }
problems=$(check_entries big .info $(target_names 300); check_entries small .info $(target_names 2))
[[ -z $problems ]] || { echo "FAIL after Ctrl-C and the rerun: $problems"; failed=1; }

# The program itself typed bare, which Command Prompt must not take for its
# own ren.
mkdir "$scratch/one" && cd "$scratch/one" && make_pairs 1
bare 'echo 1| renpairs' >"$scratch/out" 2>&1
status=$?
[[ $status == 0 && $(ls -A | tr '\n' ' ') == '.1.in .1.out .info ' ]] ||
    { echo "FAIL: renpairs typed bare: status $status, $(ls -A | tr '\n' ' ')$(tr -d '\r' <"$scratch/out")"; failed=1; }
((failed == 0)) && echo "tree on Windows: renpairs-tree.exe typed bare prepared the contest and named each problem," \
    "status 1; the fixed tree's rerun was silent and the prepared tree's said one line; options, mistakes and" \
    "--dry-run touched nothing; names in another script, escapes and a deep folder, links below and as the root," \
    "a swap after listing, two trees at once and Ctrl-C all held; renpairs typed bare renamed a pair"
exit "$failed"

#!/usr/bin/env bash
# terminal.sh PROGRAM: what a person at a terminal sees. The progress line: A run slowed to several seconds
# (strace delays every rename) with standard error on a real terminal (a
# pseudo-terminal from script(1)) shows "N of 5,000 pairs", keeps a failed
# rename's line whole, and leaves on the screen exactly that line. With
# standard error a file, the bytes there are exactly the diagnostic line. On a
# 30-column terminal the line is shortened and never takes a second row.
# Ctrl-C typed on the terminal stops the run between two files: the progress
# line is gone, one line says how far it got, the status is SIGINT's, and a
# rerun finishes with status 0 and one line. A count typed as an argument
# gets one line that says to type it, and nothing changes off a terminal.
set -u
program=$1
source "$(dirname "$0")/common/pairs.sh"
source "$(dirname "$0")/common/strace.sh"
source "$(dirname "$0")/common/terminal.sh"
in_scratch_with_pairs 5000
rm 2500.in.txt
out=$(mktemp -p /tmp) count=$(mktemp -p /tmp) slowed=$(mktemp -p /tmp)
remove_at_exit "$out" "$count" "$slowed"
echo 5000 >"$count"
slowed_program "$slowed" "$program"
slow() { "$slowed" <"$count"; }
export -f slow
export program count slowed

failed=0
diagnostic='ren 2500.in.txt .2500.in: no such file'
SHELL=/bin/bash script -qec 'slow' /dev/null >"$out" </dev/null
grep -q 'renpairs: [0-9,]* of 5,000 pairs' "$out" || { echo "FAIL: no progress line on the terminal"; failed=1; }
grep -qaP '(^|\r)ren 2500\.in\.txt \.2500\.in: no such file\r?$' "$out" ||
    { echo "FAIL: the diagnostic ran into the progress line: $(grep -a -o '.\{40\}ren 2500.in.txt.\{0,40\}' "$out" | od -c | head)"; failed=1; }
shown=$(screen <"$out")
[[ $shown == "$diagnostic" ]] || { echo "FAIL: the screen at the end shows:"; echo "$shown"; failed=1; }
problems=$(check_pairs 5000 done 2>/dev/null | grep -v -e '^2500.in.txt: lost' -e entries)
[[ -z $problems ]] || { echo "$problems" | head -3; failed=1; }

# Off a terminal: the diagnostics, byte for byte, and nothing else.
rm -f .[0-9]* && make_pairs 5000 && rm 2500.in.txt
slow 2>"$out"
[[ $(<"$out") == "$diagnostic" && $(wc -c <"$out") == $((${#diagnostic} + 1)) ]] ||
    { echo "FAIL: standard error off a terminal: $(od -c "$out" | head -5)"; failed=1; }
# A narrow terminal: every row the output leaves is narrower than 30 columns
# but the diagnostic's own.
rm -f .[0-9]* && make_pairs 5000 && rm 2500.in.txt
SHELL=/bin/bash script -qec 'stty cols 30; slow' /dev/null >"$out" </dev/null
grep -q '[0-9]/5,000' "$out" || { echo "FAIL: no short progress line on 30 columns"; failed=1; }
wide=$(tr '\r' '\n' <"$out" | grep -a -v -x -F "$diagnostic" | awk 'length($0) >= 30')
[[ -z $wide ]] || { echo "FAIL: rows of 30 columns or more: $(head -n 3 <<<"$wide")"; failed=1; }

# Ctrl-C typed on the terminal, once the progress line shows.
rm -f .[0-9]* && make_pairs 10000 && echo 10000 >"$count"
status=$(ctrl_c_at_terminal "$out" '[[ -e .3000.out ]]' 'bash -c slow')
stopped=$(screen <"$out")
done_pairs=$(sed -n -E 's/^renpairs: stopped after ([0-9,]+) of 10,000 pairs; run it again to finish$/\1/p' <<<"$stopped" | tr -d ,)
[[ $status == 130 ]] || { echo "FAIL: stopped with status $status, not 130"; failed=1; }
[[ -n $done_pairs && $(wc -l <<<"$stopped") == 1 ]] || { echo "FAIL: the screen after Ctrl-C shows:"; echo "$stopped"; failed=1; }
renamed_files=$(find . -maxdepth 1 -name '.[0-9]*' | wc -l)
((renamed_files == 2 * ${done_pairs:-0} || renamed_files == 2 * ${done_pairs:-0} + 1)) ||
    { echo "FAIL: $renamed_files files renamed, $done_pairs pairs said to be done"; failed=1; }
problems=$(check_pairs 10000)
[[ -z $problems ]] || { echo "$problems" | head -3; failed=1; }
"$program" <"$count" 2>"$out"
status=$?
((status == 0)) || { echo "FAIL: the rerun exited $status"; failed=1; }
[[ $(<"$out") == "renpairs: $(sed -E ':a; s/([0-9])([0-9]{3})\b/\1,\2/; ta' <<<"$renamed_files") files were already renamed" ]] ||
    { echo "FAIL: the rerun said: $(head -n 3 "$out")"; failed=1; }
problems=$(check_pairs 10000 done)
[[ -z $problems ]] || { echo "$problems" | head -3; failed=1; }
# Arguments: at a terminal one line asks for the count, which is then typed.
rm -f .[0-9]* .info && make_pairs 2
# The line names the version, which the build writes beside the program.
hint="renpairs $(<"$(dirname "$program")/version"): arguments are ignored; type the pair count and press Enter"
at_terminal "$out" 'grep -q -F "$hint" "$out"' '2\r' '"$program" 3 --help'
[[ $(screen <"$out") == "$hint"$'\n'2 ]] || { echo "FAIL: with arguments a terminal shows:"; cat -A "$out"; failed=1; }
problems=$(check_pairs 2 done)
[[ -z $problems ]] || { echo "$problems"; failed=1; }
rm -f .[0-9]* .info && make_pairs 2
"$program" 3 <<<2 2>"$out" || { echo "FAIL: with arguments off a terminal the run exited $?"; failed=1; }
[[ ! -s $out && -z $(check_pairs 2 done) ]] || { echo "FAIL: with arguments off a terminal: $(<"$out")"; failed=1; }

((failed == 0)) && echo "progress: shown on a terminal, erased at the end, the diagnostic whole; nothing extra off one;" \
    "short on 30 columns; Ctrl-C stopped after $done_pairs pairs with status 130 and the rerun finished;" \
    "arguments get a line at a terminal only"
exit "$failed"

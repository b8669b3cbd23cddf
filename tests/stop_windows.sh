#!/usr/bin/env bash
# stop_windows.sh PROGRAM.exe: Ctrl-C under Wine (which hands the program a
# SIGINT as a console's Ctrl-C event), sent twice within a moment, stops the
# Windows build between two files with one line that says how far it got
# and STATUS_CONTROL_C_EXIT (its low byte, 58, is what a Linux parent sees);
# the rerun finishes with status 0 and one line. Then arguments typed at a
# console: one line that names the version, and the count typed after it is
# read.
set -u
export WINEDEBUG=-all
exe=$1
source "$(dirname "$0")/common/pairs.sh"
source "$(dirname "$0")/common/lines.sh"
source "$(dirname "$0")/common/terminal.sh"
in_scratch_with_pairs 300
out=$(mktemp -p /tmp)
remove_at_exit "$out"

wine "$exe" <<<300 >/dev/null 2>"$out" &
pid=$!
until [[ -e .20.out ]] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.01; done
# Twice within a moment, as a script's signals come: still the one stop.
kill -INT "$pid" && kill -INT "$pid"
wait "$pid"
status=$?
failed=0
((status == 58)) || { echo "FAIL: stopped with status $status, not 58"; failed=1; }
said=$(tr -d '\r' <"$out")
done_pairs=$(sed -n -E 's/^renpairs: stopped after ([0-9,]+) of 300 pairs; run it again to finish$/\1/p' <<<"$said")
[[ -n $done_pairs && $(wc -l <<<"$said") == 1 ]] || { echo "FAIL: the stopped run said: $said"; failed=1; }
renamed_files=$(find . -maxdepth 1 -name '.[0-9]*' | wc -l)
((renamed_files == 2 * ${done_pairs:-0} || renamed_files == 2 * ${done_pairs:-0} + 1)) ||
    { echo "FAIL: $renamed_files files renamed, $done_pairs pairs said to be done"; failed=1; }
wine "$exe" <<<300 >/dev/null 2>"$out"
status=$?
((status == 0)) || { echo "FAIL: the rerun exited $status"; failed=1; }
said=$(tr -d '\r' <"$out" | grep -E "^$already_line\$" | sum_already)
[[ $said == "$renamed_files" ]] || { echo "FAIL: the rerun said: $(head -n 3 "$out")"; failed=1; }
problems=$(check_pairs 300 done; check_info 300)
[[ -z $problems ]] || { echo "$problems" | head -3; failed=1; }
# Arguments at a console: Wine makes a pseudo-terminal one.
rm -f .[0-9]* .info && make_pairs 2
# Wine draws the console with escapes and moves over blanks: compare the letters.
letters() { sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' "$out" | tr -d ' \r\n'; }
version=$(<"$(dirname "$exe")/version")
hint="renpairs$version:argumentsareignored;typethepaircountandpressEnter"
at_terminal "$out" '[[ $(letters) == *"$hint"* ]]' '2\r' "wine $(printf %q "$exe") 3 --help"
[[ $(letters) == *"$hint"* ]] || { echo "FAIL: with arguments the console shows: $(letters)"; failed=1; }
problems=$(check_pairs 2 done; check_info 2)
[[ -z $problems ]] || { echo "FAIL: with arguments at a console: $problems"; failed=1; }
((failed == 0)) && echo "Ctrl-C under Wine: stopped after $done_pairs pairs with status 58; the rerun finished with status 0;" \
    "arguments at a console got one line with the version, and the typed count was read"
exit "$failed"

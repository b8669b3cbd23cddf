#!/usr/bin/env bash
# progress.sh PROGRAM: the progress line. A run slowed to several seconds
# (strace delays every rename) with standard error on a real terminal (a
# pseudo-terminal from script(1)) shows "N of 5,000 pairs", keeps a failed
# rename's line whole, and leaves on the screen exactly that line. With
# standard error a file, the bytes there are exactly the diagnostic line.
set -u
program=$1
source "$(dirname "$0")/pairs.sh"
command -v script >/dev/null && command -v strace >/dev/null || { echo "FAIL: needs script and strace"; exit 1; }
in_scratch_with_pairs 5000
rm 2500.in.txt
out=$(mktemp -p /tmp)
trap 'rm -rf "$scratch" "$out"' EXIT
echo 5000 >count

slow() { # about 300 µs more per rename: 10,000 renames take seconds
    ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
        strace -qq -o /dev/null -e trace=renameat2,linkat,rename -e inject=renameat2:delay_exit=300 "$program" <count
}
export -f slow
export program

# What a terminal shows at the end: each carriage return goes back to the
# start of the line and what follows overwrites it; blanks at line ends vanish.
screen() {
    awk 'BEGIN { RS = "\n" } {
        line = ""
        n = split($0, parts, "\r")
        for (i = 1; i <= n; i++)
            line = parts[i] substr(line, length(parts[i]) + 1)
        sub(/ +$/, "", line)
        print line
    }'
}

failed=0
diagnostic='ren 2500.in.txt .2500.in: no such file'
SHELL=/bin/bash script -qec 'slow' /dev/null >"$out" </dev/null
grep -q 'ren_in.txt_.in2: [0-9,]* of 5,000 pairs' "$out" || { echo "FAIL: no progress line on the terminal"; failed=1; }
grep -qaP '(^|\r)ren 2500\.in\.txt \.2500\.in: no such file\r?$' "$out" ||
    { echo "FAIL: the diagnostic ran into the progress line: $(grep -a -o '.\{40\}ren 2500.in.txt.\{0,40\}' "$out" | od -c | head)"; failed=1; }
shown=$(screen <"$out" | grep -v '^$')
[[ $shown == "$diagnostic" ]] || { echo "FAIL: the screen at the end shows:"; echo "$shown"; failed=1; }
problems=$(check_pairs 5000 done 2>/dev/null | grep -v -e '^2500.in.txt: lost' -e entries)
[[ -z $problems ]] || { echo "$problems" | head -3; failed=1; }

# Off a terminal: the diagnostics, byte for byte, and nothing else.
rm -f .[0-9]* && make_pairs 5000 && rm 2500.in.txt
slow 2>"$out"
[[ $(<"$out") == "$diagnostic" && $(wc -c <"$out") == $((${#diagnostic} + 1)) ]] ||
    { echo "FAIL: standard error off a terminal: $(od -c "$out" | head -5)"; failed=1; }
((failed == 0)) && echo "progress: shown on a terminal, erased at the end, the diagnostic whole; nothing extra off one"
exit "$failed"

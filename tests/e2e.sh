#!/usr/bin/env bash
# End-to-end cases. The program under test is the command given as arguments
# (the native binary, or `wine renpairs.exe`). Each case runs it in a
# fresh scratch directory and checks the exit status, that nothing reached the
# console, the name and bytes of every entry, and the manifest's exact bytes.
# The cases are laid out under $TMPDIR, so the same table runs on any mounted
# file system (tests/on_mount.sh); the table's own files stay in /tmp.
set -u
prog=("$@")
windows=0
[[ ${prog[-1]} == *.exe ]] && windows=1

scratch=$(mktemp -d)
io=$(mktemp -d -p /tmp)
trap 'rm -rf "$scratch" "$io"' EXIT
passed=0 failed=0

# Entries are written NAME (a file holding its own name), NAME=TEXT (a file
# holding TEXT), NAME/ (a directory), NAME@DEST (a symbolic link), NAME+FILE
# (a second hard link to FILE) or NAME| (a FIFO).
lay_out() {
    local e
    for e in $1; do
        case $e in
        */) mkdir "${e%/}" ;;
        *'|') mkfifo "${e%|}" ;;
        *@*) ln -s "${e#*@}" "${e%%@*}" ;;
        *+*) ln "${e#*+}" "${e%%+*}" ;;
        *=*) printf '%s' "${e#*=}" >"${e%%=*}" ;;
        *) printf '%s' "$e" >"$e" ;;
        esac
    done
}

# Every entry in the same notation, sorted; a regular .info is left to its own check.
listing() {
    local e text
    for e in * .*; do
        [[ $e == . || $e == .. || ! -e $e && ! -L $e ]] && continue
        if [[ -L $e ]]; then
            printf '%s@%s\n' "$e" "$(readlink "$e")"
        elif [[ -p $e ]]; then
            printf '%s|\n' "$e"
        elif [[ -d $e ]]; then
            printf '%s/\n' "$e"
        elif [[ $e != .info ]]; then
            text=$(<"$e")
            if [[ $text == "$e" ]]; then printf '%s\n' "$e"; else printf '%s=%s\n' "$e" "$text"; fi
        fi
    done | LC_ALL=C sort
}

pairs() { # first last: the sources of those pairs
    local k
    for ((k = $1; k <= $2; k++)); do printf '%s.in.txt %s.out.txt ' "$k" "$k"; done
}

renamed() { # first last: those pairs under their target names
    local k
    for ((k = $1; k <= $2; k++)); do printf '.%s.in=%s.in.txt .%s.out=%s.out.txt ' "$k" "$k" "$k" "$k"; done
}

# The program's own lines on standard error, without Windows' carriage returns
# and the interpreter's own messages; the reason after ".info:" is the
# system's own wording.
own_lines() {
    tr -d '\r' | grep -E '^(\.info|renpairs): |^ren [^ ]+ [^ ]+: ' | sed 's/^\.info: .*/.info: …/'
}

fail() {
    printf 'FAIL %s: %s\n' "$name" "$1"
    ok=0
}

# check NAME STDIN BEFORE AFTER INFO STATUS STDERR
#   STDIN   standard input as printf %b bytes; CLOSED starts the program without one
#   INFO    the manifest's bytes as printf %b, - where .info is not a file
#           (then AFTER lists it), or none where there must be no .info
#   STDERR  the exact standard error. On Windows the interpreter's messages are
#           Windows' own, so only the program's own lines are compared.
check() {
    local name=$1 stdin=$2 before=$3 after=$4 info=$5 status=$6 stderr=$7 ok=1 got
    local dir=$scratch/case
    rm -rf "$dir" && mkdir "$dir" && cd "$dir" || exit 1
    lay_out "$before"
    if [[ $stdin == CLOSED ]]; then
        timeout -k 5 60 "${prog[@]}" <&- >"$io/out" 2>"$io/err"
    else
        printf '%b' "$stdin" >"$io/in"
        timeout -k 5 60 "${prog[@]}" <"$io/in" >"$io/out" 2>"$io/err"
    fi
    got=$?

    ((got == status)) || fail "exit status $got, expected $status"
    [[ -s $io/out ]] && fail "wrote to standard output: $(<"$io/out")"
    if ((windows)); then
        [[ $(own_lines <"$io/err") == "$(own_lines <<<"$stderr")" ]] ||
            fail "standard error: $(<"$io/err")"
    else
        [[ $(<"$io/err") == "$stderr" ]] || fail "standard error: $(<"$io/err")"
    fi
    if [[ $info == none ]]; then
        [[ -e .info || -L .info ]] && fail ".info exists"
    elif [[ $info != - ]]; then
        printf '%b' "$info" >"$io/info"
        if [[ -L .info || ! -f .info ]]; then
            fail ".info is no regular file: $(ls -ld .info 2>&1)"
        else
            cmp -s "$io/info" .info || fail ".info holds $(od -An -c .info 2>&1)"
        fi
    fi
    got=$(listing)
    [[ $got == "$(tr ' ' '\n' <<<"$after" | grep . | LC_ALL=C sort)" ]] || fail "entries after:"$'\n'"$got"

    cd "$scratch" || exit 1
    if ((ok)); then ((passed++)); else ((failed++)); fi
}

# Cases that need links to set up: every file system here makes them but FAT
# and exFAT (tests/on_mount.sh says which, in EXPECT_LINKS), and one that
# should and cannot fails the table. They are not in the Windows build's table.
expect_links=${EXPECT_LINKS-symlinks outward-links hardlinks}
((windows)) && expect_links=
can_make=() shows_links=0
touch "$scratch/probe"
ln -s probe "$scratch/symlink" 2>/dev/null && can_make+=(symlinks)
# A link that leads off the file system (sshfs refuses to follow one).
ln -s /dev/full "$scratch/outward" 2>/dev/null && [[ -c $scratch/outward ]] && can_make+=(outward-links)
if ln "$scratch/probe" "$scratch/hardlink" 2>/dev/null; then
    can_make+=(hardlinks)
    # sshfs makes hard links but shows each name as a file of its own.
    [[ $scratch/probe -ef $scratch/hardlink && $(stat -c %h "$scratch/hardlink") == 2 ]] && shows_links=1
fi
mkfifo "$scratch/fifo" 2>/dev/null && can_make+=(fifos)
rm -f "$scratch/probe" "$scratch/symlink" "$scratch/outward" "$scratch/hardlink" "$scratch/fifo"
needs() { # symlinks|outward-links|hardlinks|fifos, then check's arguments
    if [[ $1 == fifos && " ${can_make[*]} " != *" fifos "* ]]; then
        printf 'not applicable (no FIFOs here): %s\n' "$2"
        return
    elif [[ $1 != fifos && " $expect_links " != *" $1 "* ]]; then
        printf 'not applicable (no %s here): %s\n' "$1" "$2"
        return
    fi
    if [[ " ${can_make[*]} " != *" $1 "* ]]; then
        printf 'FAIL %s: this file system should make %s and did not\n' "$2" "$1"
        ((failed++))
        return
    fi
    shift
    check "$@"
}

missing() { # k: the interpreter's lines for a pair whose files are gone
    printf 'ren %s.in.txt .%s.in: no such file\nren %s.out.txt .%s.out: no such file' "$1" "$1" "$1" "$1"
}

# Pairs the count leaves out stay as they are, and one line says so.
above() { printf 'renpairs: %s is here but the count is %s: pairs above the count were left as they are' "$1" "$2"; }

# Counts read the way "%d" reads them.
check 'count 3' 3 "$(pairs 1 4)" "$(renamed 1 3) $(pairs 4 4)" '3\r\n1000' 0 "$(above 4.in.txt 3)"
check 'count 0' 0 "$(pairs 1 1)" "$(pairs 1 1)" '0\r\n1000' 0 "$(above 1.in.txt 0)"
check 'negative count' -5 "$(pairs 1 1)" "$(pairs 1 1)" '-5\r\n1000' 0 "$(above 1.in.txt -5)"
check 'smallest int' -2147483648 "$(pairs 1 1)" "$(pairs 1 1)" '-2147483648\r\n1000' 0 \
    "$(above 1.in.txt -2147483648)"
check 'leading white space' ' \t\r\n \n12' "$(pairs 1 12)" "$(renamed 1 12)" '12\r\n1000' 0 ''
check 'plus sign' +7 "$(pairs 1 7)" "$(renamed 1 7)" '7\r\n1000' 0 ''
check 'leading zeros' 007 "$(pairs 1 7)" "$(renamed 1 7)" '7\r\n1000' 0 ''
check 'trailing words' '4 pairs\n9' "$(pairs 1 5)" "$(renamed 1 4) $(pairs 5 5)" '4\r\n1000' 0 "$(above 5.in.txt 4)"
check 'trailing letters' '2abc' "$(pairs 1 3)" "$(renamed 1 2) $(pairs 3 3)" '2\r\n1000' 0 "$(above 3.in.txt 2)"
check 'decimal point' '3.5' "$(pairs 1 4)" "$(renamed 1 3) $(pairs 4 4)" '3\r\n1000' 0 "$(above 4.in.txt 3)"
check 'hexadecimal' '0x10' "$(pairs 1 1)" "$(pairs 1 1)" '0\r\n1000' 0 "$(above 1.in.txt 0)"

# No integer, or one outside the int range: nothing is touched, an old
# manifest keeps its bytes, and the run says why with exit status 2.
old_info=.info=old-manifest
no_count='renpairs: no pair count on standard input'
out_of_range='renpairs: pair count out of range'
for input in '' '   \n' abc - '- 5' '+-3' '\x00\xff\x01'; do
    check "no count in $(printf '%q' "$input")" "$input" "$(pairs 1 1) $old_info" "$(pairs 1 1)" \
        old-manifest 2 "$no_count"
done
check 'closed standard input' CLOSED "$(pairs 1 1) $old_info" "$(pairs 1 1)" old-manifest 2 "$no_count"
# A count saved with a byte-order mark (Notepad's UTF-8 with BOM, or
# "Unicode") is no count either, and the line says why.
bom() { printf '%s: it starts with %s byte-order mark; save the count as plain text (ANSI, or UTF-8 without BOM)' \
    "$no_count" "$1"; }
check 'UTF-8 byte-order mark' '\xef\xbb\xbf3' "$(pairs 1 1) $old_info" "$(pairs 1 1)" old-manifest 2 "$(bom 'a UTF-8')"
check 'UTF-16 LE byte-order mark' '\xff\xfe3\x00' "$(pairs 1 1) $old_info" "$(pairs 1 1)" old-manifest 2 \
    "$(bom 'a UTF-16 (little-endian)')"
check 'UTF-16 BE byte-order mark' '\xfe\xff\x003' "$(pairs 1 1) $old_info" "$(pairs 1 1)" old-manifest 2 \
    "$(bom 'a UTF-16 (big-endian)')"
check 'no count and no manifest' '' "$(pairs 1 1)" "$(pairs 1 1)" none 2 "$no_count"
for input in 2147483648 -2147483649 99999999999 12345678901234567890 "$(printf '9%.0s' {1..1000})"; do
    check "out of range: ${input:0:24}" "$input" "$(pairs 1 1) $old_info" "$(pairs 1 1)" \
        old-manifest 2 "$out_of_range"
done
check 'a megabyte of white space' "$(printf '%*s' 1048576 '')2" "$(pairs 1 2)" "$(renamed 1 2)" '2\r\n1000' 0 ''

# The manifest is replaced as a name, never written through: whatever another
# user put at .info is gone, nothing outside the directory is touched, the run
# never waits, and no temporary name is left behind.
outside=$scratch/outside
mkdir -p "$outside/locked" && chmod 700 "$outside/locked"
intact_outside() { # the case before
    [[ $(<"$outside/victim") == victim && -z $(ls -A "$outside/locked") ]] && return
    printf 'FAIL %s: outside the directory: victim %q, locked/ %s\n' "$1" "$(<"$outside/victim")" \
        "$(ls -A "$outside/locked")"
    ((failed++, passed--))
    printf victim >"$outside/victim" && rm -rf "${outside:?}/locked/"*
}
printf victim >"$outside/victim"
check 'old manifest replaced' 1 "$(pairs 1 1) .info=old-and-longer-text" "$(renamed 1 1)" '1\r\n1000' 0 ''
check 'manifest is a directory' 2 "$(pairs 1 2) .info/" "$(renamed 1 2) .info/" - 1 '.info: Is a directory'
# Each row: what it needs, the builds it runs on, what stands at .info, the
# entries. Wine refuses to replace a FIFO or a device (the run then says so
# with status 1 and replaces nothing), and deletes what a link at the
# temporary name leads to, so the Windows build leaves those alone: the rows
# for them are Linux's.
hostile=(
    "symlinks|both|a link to a file outside|.info@$outside/victim"
    "symlinks|both|a dangling link into a closed directory|.info@$outside/locked/made"
    "outward-links|linux|a link to /dev/zero|.info@/dev/zero"
    "outward-links|linux|a link to /dev/full|.info@/dev/full"
    "hardlinks|both|a hard link to a file outside|.info+$outside/victim"
    "fifos|linux|a FIFO|.info|"
    "fifos|linux|a FIFO at the temporary name|.info.tmp| .info=old"
    "symlinks|linux|a link at the temporary name|.info.tmp@$outside/victim"
)
for row in "${hostile[@]}"; do
    IFS='|' read -r kind builds what entries <<<"$row"
    [[ $row == *'|' ]] && entries+='|' # the FIFO's own mark
    name="manifest is $what"
    if ((windows)) && [[ $builds == linux ]]; then
        printf 'not applicable (Linux only): %s\n' "$name"
        continue
    fi
    if ((windows)) && [[ " ${can_make[*]} " == *" $kind "* ]]; then
        check "$name" 2 "$(pairs 1 2) $entries" "$(renamed 1 2)" '2\r\n1000' 0 ''
    else
        needs "$kind" "$name" 2 "$(pairs 1 2) $entries" "$(renamed 1 2)" '2\r\n1000' 0 ''
    fi
    intact_outside "$name"
done
# Under Wine the name is never deleted (it might be a link): the run says so
# and the old manifest stays. A FIFO there is refused; the run's own
# temporary file is removed again, or every later run would stop at it.
if ((windows)); then
    check 'temporary name left by a killed run' 1 "$(pairs 1 1) .info.tmp=half .info=old" \
        "$(renamed 1 1) .info.tmp=half" old 1 '.info.tmp: File exists'
    needs fifos 'manifest is a FIFO, under Wine' 2 "$(pairs 1 2) .info|" "$(renamed 1 2) .info|" - 1 '.info: …'
else
    check 'temporary name left by a killed run' 1 "$(pairs 1 1) .info.tmp=half .info=old" "$(renamed 1 1)" \
        '1\r\n1000' 0 ''
fi

# Renames that cannot happen leave the files as they were and the run goes on.
# Renames that cannot happen leave the files as they were, the run goes on,
# and the exit status says that not every file bears its new name.
check 'fewer pairs than the count' 3 "$(pairs 1 2)" "$(renamed 1 2)" '3\r\n1000' 1 "$(missing 3)"
check 'input file missing' 2 "1.out.txt $(pairs 2 2)" ".1.out=1.out.txt $(renamed 2 2)" '2\r\n1000' 1 \
    'ren 1.in.txt .1.in: no such file'
check 'target exists' 2 "$(pairs 1 2) .1.in=keep" "1.in.txt .1.in=keep .1.out=1.out.txt $(renamed 2 2)" \
    '2\r\n1000' 1 'ren 1.in.txt .1.in: target exists'
check 'target is a directory' 1 "$(pairs 1 1) .1.out/" ".1.in=1.in.txt 1.out.txt .1.out/" '1\r\n1000' 1 \
    'ren 1.out.txt .1.out: target exists'
needs symlinks 'target is a dangling link' 1 "$(pairs 1 1) .1.in@nowhere" "1.in.txt .1.in@nowhere .1.out=1.out.txt" \
    '1\r\n1000' 1 'ren 1.in.txt .1.in: target exists'
check 'source is a directory' 1 "1.in.txt/ 1.out.txt" ".1.in/ .1.out=1.out.txt" '1\r\n1000' 0 ''
needs symlinks 'source is a link' 1 "1.in.txt@elsewhere elsewhere=data 1.out.txt" \
    ".1.in@elsewhere elsewhere=data .1.out=1.out.txt" '1\r\n1000' 0 ''
# A run killed between link and unlink, where the file system needs those two
# steps, leaves the file under both names: the next run finishes it quietly.
# Where the two names cannot be told to be one file, the line names the remedy
# and the file counts as not renamed.
if ((shows_links)); then
    needs hardlinks 'both names of one file' 1 "$(pairs 1 1) .1.in+1.in.txt" "$(renamed 1 1)" '1\r\n1000' 0 ''
else
    needs hardlinks 'both names of one file, not shown as one' 1 "$(pairs 1 1) .1.in+1.in.txt" \
        "1.in.txt .1.in=1.in.txt .1.out=1.out.txt" '1\r\n1000' 1 \
        'ren 1.in.txt .1.in: target exists and holds the same bytes; if an earlier run was interrupted, remove 1.in.txt'
fi
# A file whose old name is gone and whose new name is there was renamed
# before: no line of its own, one count at the end, and status 0.
already() { printf 'renpairs: %s already renamed' "$1"; }
check 'second run' 2 "$(renamed 1 2)" "$(renamed 1 2)" '2\r\n1000' 0 "$(already '4 files were')"
check 'rerun after a run ended part way' 3 "$(renamed 1 1) .2.in=2.in.txt 2.out.txt $(pairs 3 3)" "$(renamed 1 3)" \
    '3\r\n1000' 0 "$(already '3 files were')"
check 'one file renamed before' 1 ".1.in=1.in.txt 1.out.txt" "$(renamed 1 1)" '1\r\n1000' 0 "$(already '1 file was')"
check 'renamed before and missing' 2 "$(renamed 1 1) 2.out.txt" "$(renamed 1 1) .2.out=2.out.txt" '2\r\n1000' 1 \
    "ren 2.in.txt .2.in: no such file"$'\n'"$(already '2 files were')"

# A person's mistakes: each meets a bounded number of lines that say what
# happened. A typo in the count: ten lines, then one that sums up the rest.
first_missing() { # first last: the lines of those pairs, whose files are all gone
    local k
    for ((k = $1; k <= $2; k++)); do missing "$k" && echo; done
}
nl=$'\n' typo=2000 summed=3,988 last=2,000
((windows)) && typo=40 summed=68 last=40 # two command interpreters a file
check 'count with a typo' "$typo" "$(pairs 1 1)" "$(renamed 1 1)" "$typo"'\r\n1000' 1 \
    "$(first_missing 2 6)${nl}renpairs: $summed more files were missing: pairs 7 to $last"
check 'every other pair missing' 30 "$(for k in {1..29..2}; do pairs "$k" "$k"; done)" \
    "$(for k in {1..29..2}; do renamed "$k" "$k"; done)" '30\r\n1000' 1 \
    "$(first_missing 2 2; first_missing 4 4; first_missing 6 6; first_missing 8 8; first_missing 10 10)${nl}renpairs: 20 more files were missing: pairs 12, 14, 16, 18 and 6 more ranges up to 30"
check 'one file past the lines' 7 "$(pairs 1 1) 7.out.txt" "$(renamed 1 1) .7.out=7.out.txt" '7\r\n1000' 1 \
    "$(first_missing 2 6)${nl}renpairs: 1 more file was missing: pair 7"
# The wrong directory: nothing of any pair, and a line that says so.
check 'no pair here' 3 'notes.txt' 'notes.txt' '3\r\n1000' 1 \
    "$(first_missing 1 3)${nl}renpairs: no file of pairs 1 to 3 is here under either name; is this the right directory?"
check 'pairs above the count, output only' 2 "$(pairs 1 2) 3.out.txt" "$(renamed 1 2) 3.out.txt" '2\r\n1000' 0 \
    "$(above 3.out.txt 2)"

# A rerun with a smaller count: the manifest no longer counts every prepared
# pair, which a script must see.
shrunk() { printf 'renpairs: .%s.in is here but the count is %s: .info now counts %s pairs' "$1" "$2" "$2"; }
check 'count below the prepared pairs' 5 "$(renamed 1 20)" "$(renamed 1 20)" '5\r\n1000' 1 \
    "$(already '10 files were')${nl}$(shrunk 6 5)"
check 'count 0 over prepared pairs' 0 "$(renamed 1 20)" "$(renamed 1 20)" '0\r\n1000' 1 "$(shrunk 1 0)"
# Taken targets: ten lines, then one for the rest.
taken_pairs=500
((windows)) && taken_pairs=30 # two command interpreters a file
taken_lines=$(for k in {6..15}; do echo "ren $k.in.txt .$k.in: target exists"; done)
check 'many targets taken' "$taken_pairs" "$(pairs 1 "$taken_pairs") $(for ((k = 6; k <= taken_pairs; k++)); do printf '.%s.in=keep ' $k; done)" \
    "$(renamed 1 5) $(for ((k = 6; k <= taken_pairs; k++)); do printf '%s.in.txt .%s.in=keep .%s.out=%s.out.txt ' $k $k $k $k; done)" \
    "$taken_pairs"'\r\n1000' 1 "${taken_lines}${nl}renpairs: $((taken_pairs - 15)) more targets were taken: pairs 16 to $taken_pairs"
# The largest count over ten pairs: one look at the directory after a
# stretch of missing pairs, and the rest summed up without a command each.
check 'largest count over ten pairs' 2147483647 "$(pairs 1 10)" "$(renamed 1 10)" '2147483647\r\n1000' 1 \
    "$(first_missing 11 15)${nl}renpairs: 4,294,967,264 more files were missing: pairs 16 to 2,147,483,647"
check 'pairs beyond a stretch of missing ones' 100 "$(pairs 1 2) $(pairs 40 40)" "$(renamed 1 2) $(renamed 40 40)" \
    '100\r\n1000' 1 "$(first_missing 3 7)${nl}renpairs: 184 more files were missing: pairs 8 to 39, 41 to 100"
# Names with leading zeros: the files are named, not the directory.
check 'leading zeros in the names' 3 '01.in.txt 01.out.txt 02.in.txt 02.out.txt' \
    '01.in.txt 01.out.txt 02.in.txt 02.out.txt' '3\r\n1000' 1 \
    "$(first_missing 1 3)${nl}renpairs: no file of pairs 1 to 3 is here under either name, but 01.in.txt is: pair files are named without leading zeros (1.in.txt)"

printf 'e2e: %d passed, %d failed\n' "$passed" "$failed"
((failed == 0))

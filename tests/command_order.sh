#!/usr/bin/env bash
# The command lines main hands over, their exact text and order, recorded by a
# build whose interpreter only writes them down.
set -u
recorder=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch" || exit 1
failed=0

check() { # stdin, expected command lines
    local got
    got=$(printf '%s' "$1" | "$recorder" 2>&1 >/dev/null)
    if [[ $got != "$2" ]]; then
        printf 'FAIL stdin %q\n--- expected\n%s\n--- got\n%s\n' "$1" "$2" "$got"
        failed=1
    fi
}

check 3 'ren 1.in.txt .1.in
ren 1.out.txt .1.out
ren 2.in.txt .2.in
ren 2.out.txt .2.out
ren 3.in.txt .3.in
ren 3.out.txt .3.out'
check 0 ''
check -5 ''
check abc 'renpairs: no pair count on standard input'
check 2147483648 'renpairs: pair count out of range'

# Pairs 10 and up carry the plain decimal number.
got=$(printf 11 | "$recorder" 2>&1 >/dev/null | tail -n 4)
want='ren 10.in.txt .10.in
ren 10.out.txt .10.out
ren 11.in.txt .11.in
ren 11.out.txt .11.out'
[[ $got == "$want" ]] || { printf 'FAIL pairs 10 and 11:\n%s\n' "$got"; failed=1; }

((failed == 0)) && echo "command order: all cases passed"
exit "$failed"

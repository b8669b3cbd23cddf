#!/usr/bin/env bash
# Checks the release packages as a user meets them: the .deb installed with
# dpkg, its program run on a sample and its manual page found and rendered
# cleanly; the .exe in the zip a 32-bit Windows program that does the same
# under Wine. Installs and then removes the package on this machine.
set -u
cd "$(dirname "$0")/.."
failed=0 passed=0
fail() { echo "FAIL $*"; failed=$((failed + 1)); }

# sample_run COMMAND...: runs the program on a copy of sample/ and checks it.
sample_run() {
    local dir out status=0
    dir=$(mktemp -d) out=$(mktemp)
    cp sample/* "$dir"
    (cd "$dir" && echo 3 | "$@" >"$out" 2>&1) || status=$?
    local want='.1.in .1.out .2.in .2.out .3.in .3.out .info'
    [[ $status == 0 && $(cd "$dir" && echo .[!.]*) == "$want" && ! -s $out &&
        $(od -An -c "$dir/.info" | tr -s ' ') == ' 3 \r \n 1 0 0 0' &&
        $(<"$dir/.2.in") == '10 20' ]] || fail "sample run of $*: status $status, $(cd "$dir" && ls -A)"
    rm -rf "$dir" "$out"
}

deb=$(ls build/native/packages/*.deb)
dpkg-deb --info "$deb" | grep -q 'Maintainer: ' || fail "$deb has no maintainer"
if dpkg -i "$deb" >/dev/null; then
    [[ $(command -v ren_in.txt_.in2) == /usr/bin/ren_in.txt_.in2 ]] || fail "not installed in /usr/bin"
    sample_run ren_in.txt_.in2
    page=$(man -w ren_in.txt_.in2) || fail "man -w finds no page"
    [[ $page == /usr/share/man/man1/ren_in.txt_.in2.1.gz ]] || fail "manual page at $page"
    warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "manual page warnings: $warnings"
    dpkg -r ren-pairs >/dev/null || fail "dpkg -r"
    [[ ! -e /usr/bin/ren_in.txt_.in2 ]] || fail "program left after removal"
else
    fail "dpkg -i $deb"
fi
((failed)) || passed=$((passed + 1))

before=$failed
zip=$(ls build/windows/packages/*.zip)
[[ $(unzip -Z1 "$zip" | sort | tr '\n' ' ') == 'CHANGELOG.md LICENSE README.md ren_in.txt_.in2.exe ' ]] ||
    fail "zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
unzipped=$(mktemp -d)
unzip -q "$zip" -d "$unzipped"
file "$unzipped/ren_in.txt_.in2.exe" | grep -q 'PE32 executable (console) Intel 80386' ||
    fail "not a 32-bit console program: $(file "$unzipped/ren_in.txt_.in2.exe")"
WINEDEBUG=-all sample_run wine "$unzipped/ren_in.txt_.in2.exe"
rm -rf "$unzipped"
((failed > before)) || passed=$((passed + 1))

echo "packages: $passed passed, $failed failed"
((failed == 0))

#!/usr/bin/env bash
# Checks the release packages in build/packages as a packager and a user meet
# them: the .deb hardened, lintian-clean, installed with dpkg, run on a sample,
# its manual page rendered cleanly, its tree program run over a contest,
# removed again; the static tarballs' programs run where nothing else exists
# (the aarch64 one under qemu), with a README for users, the project's
# version on the manual page and the tree program; the Windows zip's layout,
# README, its programs' version resources, the program and the tree program
# under Wine; the checksums. Each package answers to the old name too.
set -u
cd "$(dirname "$0")/.."
packages=build/packages
version=$(<build/package/native/version) # the project's, as CMake read it
export REN_VERSION=$version                 # what the tree programs must say they are
failed=0 passed=0 before=0
fail() {
    echo "FAIL $*"
    failed=$((failed + 1))
}
done_with() { # what: counts a group of checks as one pass
    if ((failed == before)); then
        passed=$((passed + 1))
    else
        echo "($1)"
    fi
    before=$failed
}

# sample_run DIR COMMAND...: runs COMMAND in DIR over a copy of sample/ and
# checks what it leaves.
sample_run() {
    local dir=$1 out status=0
    shift
    out=$(mktemp)
    cp sample/* "$dir"
    (cd "$dir" && echo 3 | "$@" >"$out" 2>&1) || status=$?
    local want='.1.in .1.out .2.in .2.out .3.in .3.out .info'
    [[ $status == 0 && $(cd "$dir" && echo .[!.]*) == "$want" && ! -s $out &&
        $(od -An -c "$dir/.info" | tr -s ' ') == ' 3 \r \n 1 0 0 0' &&
        $(<"$dir/.2.in") == '10 20' ]] || fail "sample run of $*: status $status, $(cd "$dir" && ls -A) $(<"$out")"
    rm -f "$out"
}

(cd "$packages" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
done_with checksums

# The .deb.
deb=$packages/renpairs_${version}_$(dpkg --print-architecture).deb
# Any tag at all fails, and so does lintian failing to run (its warning about
# running as root goes to standard error and is no tag).
lintian_err=$(mktemp)
tags=$(lintian --pedantic -I "$deb" 2>"$lintian_err")
status=$?
[[ -z $tags ]] || fail "lintian: $tags"
((status == 0)) || fail "lintian exited $status: $(<"$lintian_err")"
rm -f "$lintian_err"
unpacked=$(mktemp -d)
dpkg-deb -x "$deb" "$unpacked"
# Control-flow protection is compiled in, but Debian 12's C library start files
# (Scrt1.o, crti.o) carry no CET marks, so no program linked here can be marked.
for binary in renpairs renpairs-tree; do
    hardening=$(hardening-check --nocfprotection "$unpacked/usr/bin/$binary") ||
        fail "hardening-check: $hardening"
    grep ': no' <<<"$hardening" | grep -qv '(ignored)' && fail "hardening-check: $hardening"
    readelf -S "$unpacked/usr/bin/$binary" | grep -q '\.comment' && fail ".deb's $binary has a .comment section"
done
rm -rf "$unpacked"
if dpkg -i "$deb" >/dev/null; then
    [[ $(command -v renpairs) == /usr/bin/renpairs ]] || fail "not installed in /usr/bin"
    for name in renpairs ren_in.txt_.in2; do
        dir=$(mktemp -d)
        sample_run "$dir" "$name"
        rm -rf "$dir"
    done
    out=$(bash tests/tree.sh /usr/bin/renpairs-tree /usr/bin/renpairs) || fail "installed tree program: $out"
    for row in ren_in.txt_.in2:renpairs renpairs:renpairs renpairs-tree:renpairs-tree; do
        name=${row%%:*}
        page=$(man -w "$name") && [[ $(readlink -f "$page") == "/usr/share/man/man1/${row#*:}.1.gz" ]] ||
            fail "man finds no page for $name: $page"
    done
    for page in /usr/share/man/man1/renpairs.1.gz /usr/share/man/man1/renpairs-tree.1.gz; do
        warnings=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
        [[ -z $warnings ]] || fail "manual page warnings in $page: $warnings"
    done
    # The page's pointer for a tree of problems leads somewhere.
    grep -q '^A tree of problems' /usr/share/doc/renpairs/README || fail "no users' README in /usr/share/doc/renpairs"
    dpkg -r renpairs >/dev/null || fail "dpkg -r"
    [[ ! -e /usr/bin/renpairs && ! -L /usr/bin/ren_in.txt_.in2 ]] || fail "program left after removal"
else
    fail "dpkg -i $deb"
fi
done_with "the .deb"

# The static tarballs: each program runs in a root of its own, with no C
# library; the aarch64 one under qemu's user-mode emulation.
for arch in x86_64 aarch64; do
    name=renpairs-$version-linux-$arch
    tarball=$packages/$name.tar.gz
    want="$name/ $name/CHANGELOG.md $name/LICENSE $name/README $name/ren_in.txt_.in2 $name/renpairs"
    want+=" $name/renpairs-tree $name/renpairs-tree.1 $name/renpairs.1"
    [[ $(tar tzf "$tarball" | sort | tr '\n' ' ') == "$want " ]] ||
        fail "$arch tarball holds: $(tar tzf "$tarball" | tr '\n' ' ')"
    unpacked=$(mktemp -d)
    tar xzf "$tarball" -C "$unpacked"
    program=$unpacked/$name/renpairs
    for binary in "$program" "$unpacked/$name/renpairs-tree"; do
        file "$binary" | grep -q "$([[ $arch == aarch64 ]] && echo 'ARM aarch64' || echo 'x86-64').*static" ||
            fail "not a static $arch program: $(file "$binary")"
    done
    # A README for users, not the developers' one; the page carries the version.
    readme=$unpacked/$name/README
    grep -q "^renpairs $version for Linux" "$readme" && grep -q '^Where to put it' "$readme" ||
        fail "$arch tarball's README is not the user one"
    grep -qE 'scripts/|cmake|\.sh\b' "$readme" && fail "$arch tarball's README speaks to developers"
    for page in renpairs.1 renpairs-tree.1; do
        grep -q "^\.TH .* \"renpairs $version\"" "$unpacked/$name/$page" ||
            fail "$page's version is not $version: $(head -n 1 "$unpacked/$name/$page")"
    done
    root=$(mktemp -d)
    cp "$program" "$root/"
    if [[ $arch == aarch64 ]]; then
        cp "$(command -v qemu-aarch64-static)" "$root/"
        sample_run "$root" chroot "$root" /qemu-aarch64-static /renpairs
    else
        sample_run "$root" chroot "$root" /renpairs
        out=$(bash tests/tree.sh "$unpacked/$name/renpairs-tree" "$program") || fail "tarball's tree program: $out"
        [[ $(readlink "$unpacked/$name/ren_in.txt_.in2") == renpairs ]] || fail "no link by the old name"
        # The README's own steps for one user, and then man finds both pages.
        home=$(mktemp -d)
        sed -n 's/^    \(install .*\)$/\1/p' "$readme" >"$home/steps"
        (cd "$unpacked/$name" && HOME=$home bash -e "$home/steps") || fail "the README's steps: $(<"$home/steps")"
        for page in renpairs renpairs-tree; do
            found=$(HOME=$home PATH=$home/.local/bin:/usr/bin:/bin man -w "$page" 2>&1)
            [[ $found == "$home/.local/share/man/man1/$page.1" ]] || fail "after the README's steps, man -w $page: $found"
        done
        rm -rf "$home"
    fi
    rm -rf "$unpacked" "$root"
    done_with "the static $arch tarball"
done

# The Windows zip: one folder, a README.txt for Windows, marked programs.
name=renpairs-$version-win32
zip=$packages/$name.zip
want="$name/LICENSE.txt $name/README.txt $name/renpairs-tree.exe $name/renpairs.exe"
[[ $(unzip -Z1 "$zip" | sort | tr '\n' ' ') == "$want " ]] || fail "zip holds: $(unzip -Z1 "$zip" | tr '\n' ' ')"
unpacked=$(mktemp -d)
unzip -q "$zip" -d "$unpacked"
folder=$unpacked/$name
for text in README.txt LICENSE.txt; do
    [[ $(grep -c $'\r$' "$folder/$text") == $(wc -l <"$folder/$text") ]] || fail "$text has lines without CR LF"
done
grep -qF "renpairs $version" "$folder/README.txt" || fail "README.txt does not name version $version"
grep -qE '\.(md|png|sh)\b|scripts/' "$folder/README.txt" && fail "README.txt points at files the zip lacks"
exe=$folder/renpairs.exe
for binary in "$exe" "$folder/renpairs-tree.exe"; do
    file "$binary" | grep -q 'PE32 executable (console) Intel 80386' ||
        fail "not a 32-bit console program: $(file "$binary")"
    flags=$(i686-w64-mingw32-objdump -p "$binary" | sed -n '/^DllCharacteristics/,/^Size/p')
    grep -q DYNAMIC_BASE <<<"$flags" && grep -q NX_COMPAT <<<"$flags" || fail "$binary: no ASLR or DEP: $flags"
    resource=$(strings -el "$binary")
    for key in FileVersion ProductVersion; do
        [[ $(grep -A1 -x "$key" <<<"$resource" | tail -n 1) == "$version" ]] || fail "$binary: $key is not $version"
    done
    [[ $(grep -A1 -x OriginalFilename <<<"$resource" | tail -n 1) == "${binary##*/}" ]] ||
        fail "$binary: the version resource names another file"
    grep -qx renpairs <<<"$resource" || fail "$binary: no product name in the version resource"
    grep -q 'MIT License' <<<"$resource" || fail "$binary: no licence in the version resource"
done
dir=$(mktemp -d)
WINEDEBUG=-all sample_run "$dir" wine "$exe"
out=$(bash tests/tree_windows.sh "$folder/renpairs-tree.exe" "$exe") || fail "zip's tree program: $out"
rm -rf "$unpacked" "$dir"
done_with "the Windows zip"

echo "packages: $passed passed, $failed failed"
((failed == 0))

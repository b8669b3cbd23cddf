#!/usr/bin/env bash
# Makes the release packages in build/packages, from fresh build directories:
#   renpairs_VERSION_ARCH.deb               the program, its tree program and manual pages, for Debian
#   renpairs-VERSION-linux-x86_64.tar.gz    a static program for any x86-64 Linux
#   renpairs-VERSION-linux-aarch64.tar.gz   the same for 64-bit ARM Linux
#   renpairs-VERSION-win32.zip              the Windows program in one folder
#   SHA256SUMS
# The same commit gives the same bytes: times come from SOURCE_DATE_EPOCH
# (the last commit's unless set), in UTC, with umask 022.
set -euo pipefail
cd "$(dirname "$0")/.."
umask 022
export TZ=UTC LC_ALL=C
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
work=build/package
out=build/packages
rm -rf "$work" "$out"
mkdir -p "$work" "$out"

for preset in native static static-aarch64 windows; do
    cmake --preset $preset -B "$work/$preset" -DBUILD_TESTING=OFF >/dev/null
    cmake --build "$work/$preset"
done
version=$(<"$work/native/version") # the project's, as CMake read it

# Every file in a staged tree gets the same time.
settle() { find "$1" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +; }

# The .deb. The .comment section only says which compiler built it.
stage=$work/deb
DESTDIR=$PWD/$stage cmake --install "$work/native" --prefix /usr --strip >/dev/null
programs=("$stage/usr/bin/renpairs" "$stage/usr/bin/renpairs-tree")
for program in "${programs[@]}"; do objcopy --remove-section=.comment "$program"; done
mkdir -p "$work/shlibs/debian" "$stage/DEBIAN"
echo 'Source: renpairs' >"$work/shlibs/debian/control"
depends=$(cd "$work/shlibs" && dpkg-shlibdeps -O "${programs[@]/#/$OLDPWD/}" | sed -n 's/^shlibs:Depends=//p')
arch=$(dpkg --print-architecture)
cat >"$stage/DEBIAN/control" <<CONTROL
Package: renpairs
Version: $version
Architecture: $arch
Maintainer: renpairs maintainers <maintainers@renpairs.invalid>
Installed-Size: $(du -sk --exclude=DEBIAN "$stage" | cut -f1)
Depends: $depends
Conflicts: ren-pairs
Replaces: ren-pairs
Provides: ren-pairs
Section: utils
Priority: optional
Description: rename numbered test-data pairs and write their manifest
 The command renpairs is run in a directory of numbered pairs of
 test data, 1.in.txt and 1.out.txt, 2.in.txt and 2.out.txt, and so on. It
 reads the number of pairs from standard input, writes the manifest .info
 and renames every file, pair by pair and input first: 1.in.txt
 becomes .1.in, 1.out.txt becomes .1.out, and so on.
 .
 It never replaces an existing file, renames atomically wherever the file
 system allows, and works on every file system that can rename at all,
 FAT and exFAT through FUSE included. renpairs-tree prepares a whole
 tree of such directories. The name ren_in.txt_.in2 of release 1 is kept as a
 link.
CONTROL
(cd "$stage" && find usr -type f | sort | xargs md5sum >DEBIAN/md5sums)
settle "$stage"
dpkg-deb --root-owner-group --build "$stage" "$out/renpairs_${version}_$arch.deb" >/dev/null

# Sorted, owned by root, with the same time: a tar and a zip that only depend
# on what they hold.
pack_tar() { # directory archive
    tar -C "$(dirname "$1")" --sort=name --owner=0 --group=0 --numeric-owner --format=gnu \
        -cf - "$(basename "$1")" | gzip -9n >"$2"
}
pack_zip() { # directory archive
    local archive=$PWD/$2
    (cd "$(dirname "$1")" && find "$(basename "$1")" | sort | zip -X -q -D "$archive" -@)
}
crlf() { sed 's/\r*$/\r/' "$1"; }

# The static tarballs: the program, its manual page, a README for users.
for arch in x86_64 aarch64; do
    build=$work/static
    [[ $arch == aarch64 ]] && build=$work/static-aarch64
    name=renpairs-$version-linux-$arch
    stage=$work/$name
    mkdir -p "$stage"
    install -m 755 "$build/renpairs" "$build/renpairs-tree" "$stage"
    ln -s renpairs "$stage/ren_in.txt_.in2"
    install -m 644 "$build/renpairs.1" "$build/renpairs-tree.1" LICENSE CHANGELOG.md "$stage"
    install -m 644 "$build/README.linux" "$stage/README"
    strip=strip
    [[ $arch == aarch64 ]] && strip=aarch64-linux-gnu-strip
    $strip --remove-section=.comment "$stage/renpairs"
    settle "$stage"
    pack_tar "$stage" "$out/$name.tar.gz"
done

name=renpairs-$version-win32
stage=$work/$name
mkdir -p "$stage"
install -m 755 "$work/windows/renpairs.exe" "$work/windows/renpairs-tree.exe" "$stage"
i686-w64-mingw32-strip "$stage/renpairs.exe" "$stage/renpairs-tree.exe"
crlf "$work/windows/README.txt" >"$stage/README.txt"
crlf LICENSE >"$stage/LICENSE.txt"
settle "$stage"
pack_zip "$stage" "$out/$name.zip"

(cd "$out" && sha256sum -- *.deb *.tar.gz *.zip >SHA256SUMS)
ls -l "$out"

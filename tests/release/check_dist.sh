#!/usr/bin/env bash
# check_dist.sh DIST VERSION: DIST holds exactly the source tarball, the zip,
# the Debian package, the RPM, the source RPM it names and their SHA256SUMS
# (and its signature, SHA256SUMS.asc, where there is one); the tarball holds
# the commit's files and the version, owned by root; the zip holds the exe
# and a CRLF, ASCII README.txt with the licence; each package carries the
# licence, the manual page, the binary stripped as Debian strips it, the
# desktop entry and the AppStream metainfo, both valid, and the NEWS entry of
# its version as its changelog (and the metainfo's release notes), declares
# the run-time libraries it links, no newer than the README says, and passes
# its linter: lintian shows nothing but the commented overrides, rpmlint
# nothing but the lack of a project URL. The source RPM's files are root's
# and its tarball is the one in DIST.
set -euo pipefail
dist="$1" version="$2"
tarball="plotter-setup-$version.tar.gz"
zip="ConfigurePlotter-$version-win32.zip"
deb="plotter-setup_${version}_$(dpkg --print-architecture).deb"
rpm="plotter-setup-$version-1.$(rpm --eval '%{_arch}').rpm"
srpm="plotter-setup-$version-1.src.rpm"
packaging="$(cd "$(dirname "$0")/../../packaging" && pwd)"
cd "$dist"

fail() { echo "check_dist: $*" >&2; exit 1; }

found="$(find . -mindepth 1 -printf '%P\n' | grep -vxF SHA256SUMS.asc | LC_ALL=C sort)"
[ "$found" = "$(printf '%s\n' SHA256SUMS "$tarball" "$zip" "$deb" "$rpm" "$srpm" | LC_ALL=C sort)" ] ||
  fail "expected SHA256SUMS, $tarball, $zip, $deb, $rpm and $srpm; found: ${found//$'\n'/ }"
[ "$(cut -d' ' -f3 SHA256SUMS | LC_ALL=C sort)" = "$(printf '%s\n' "$tarball" "$zip" "$deb" "$rpm" "$srpm" | LC_ALL=C sort)" ] ||
  fail "SHA256SUMS does not list exactly the tarball, the zip and the three packages"
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match"

# The tarball: the commit's files and the two that stand in for git, under
# one folder named by the version, root's, dated by the commit.
listing="$(tar -tvzf "$tarball")" || fail "$tarball is no gzip tar"
[ "$(tar -tzf "$tarball" | grep -v '/$' | LC_ALL=C sort)" = \
  "$( (git ls-tree --full-tree -r --name-only HEAD; printf '%s\n' .tarball-date .tarball-version) |
     sed "s|^|plotter-setup-$version/|" | LC_ALL=C sort)" ] ||
  fail "$tarball does not hold the commit's files, .tarball-version and .tarball-date"
! grep -v ' 0/0 ' <<<"$listing" || fail "$tarball has members not owned by 0/0"
[ "$(tar -xzOf "$tarball" "plotter-setup-$version/.tarball-version")" = "$version" ] ||
  fail "$tarball does not name its version $version"
[ "$(tar -xzOf "$tarball" "plotter-setup-$version/.tarball-date")" = "$(git log -1 --format=%ct)" ] ||
  fail "$tarball is not dated by the commit"
echo "tarball: $(wc -l <<<"$listing") members under plotter-setup-$version/"

python3 - "$zip" "$(git log -1 --format=%ct)" <<'PY' || fail "$zip is not as shipped"
import sys, time, zipfile
archive = zipfile.ZipFile(sys.argv[1])
names = archive.namelist()
exes = [n for n in names if n.endswith(".exe")]
assert sorted(names) == sorted(exes + ["README.txt"]) and len(exes) == 1, names
exe = archive.read(exes[0])
assert exe[:2] == b"MZ", "not a Windows program"
pe = int.from_bytes(exe[0x3C:0x40], "little")
assert exe[pe:pe + 4] == b"PE\0\0", "not a PE image"
assert exe[pe + 8:pe + 12] == bytes(4), "the PE header has a link time stamp"
readme = archive.read("README.txt")
assert readme.count(b"\n") == readme.count(b"\r\n") > 0, "README.txt is not CRLF throughout"
assert readme.isascii(), "README.txt is not plain ASCII"
for text in [exes[0], "certutil -hashfile", "Windows protected your PC", "Run anyway",
             "Unblock", "C:\\Windows\\System\\kelto.ini",
             "%LOCALAPPDATA%\\VirtualStore\\Windows\\System\\kelto.ini",
             "Copyright (c) 2026-2027 the plotter-setup authors",
             "Permission is hereby granted, free of charge"]:
    assert text.encode() in readme, "README.txt does not say " + text
assert readme.index(b"certutil") < readme.index(b"Windows protected your PC"), \
    "README.txt does not say how to check the download first"
date = time.gmtime(int(sys.argv[2]))[:6]
for info in archive.infolist():
    assert info.date_time[:5] == date[:5], (info.filename, info.date_time)
    assert info.external_attr == 0x20 and not info.extra, info.filename
print("zip:", ", ".join(names))
PY

# stripped FILE: FILE has no symbols, debug information, .comment or .note.
stripped() {
  local sections
  sections="$(readelf -SW "$1" | sed -n 's/^ *\[ *[0-9]*\] \([^ ]*\).*/\1/p')"
  ! grep -qxE '\.symtab|\.debug_.*|\.comment|\.note' <<<"$sections"
}
unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT

# lintian prints an override's comment as N: lines before its O: line.
lintian_output="$(lintian --pedantic -I --show-overrides --tag-display-limit 0 "$deb" 2>/dev/null)" ||
  fail "lintian failed"
if [ "$(grep -v '^N: ' <<<"$lintian_output" | LC_ALL=C sort)" != \
     "O: plotter-setup: spelling-error-in-binary Delimeter Delimiter [usr/bin/plotter-setup]
O: plotter-setup: spelling-error-in-binary nott not [usr/bin/plotter-setup]" ] ||
   ! grep -q '^N: .*Delimeter' <<<"$lintian_output" || ! grep -q '^N: .*nott' <<<"$lintian_output"; then
  fail "lintian --pedantic -I shows more than the commented overrides:"$'\n'"$lintian_output"
fi
depends="$(dpkg-deb -f "$deb" Depends)"
for library in libc6 libacl1 libattr1; do
  grep -q "$library (>=" <<<"$depends" || fail "Depends lacks the computed $library: $depends"
done
! grep -q 'libstdc++' <<<"$depends" || fail "the .deb's tool does not have the C++ run-time built in: $depends"
[ "$(dpkg-deb -f "$deb" Suggests)" = wine ] || fail "the package does not suggest wine"
# The NEWS entry of the version a snapshot leads to (1.0 for 1.0~git...),
# as an RPM changelog lists it, after a line that says a snapshot is one.
release="${version%%[~+]git*}"
rpm_changes="$( [ "$release" = "$version" ] ||
  echo "- Snapshot of the development towards $release, not a release."
  awk -v header="## $release" '$0 == header { on = 1; next } /^## / { on = 0 } on && NF' \
    "$packaging/../NEWS")"
grep -q '^- ' <<<"$rpm_changes" || fail "NEWS has no entry for $release"
deb_changes="$(sed 's/^  /    /; s/^- /  * /' <<<"$rpm_changes")"
# The window program's toolkit is recommended: the tool runs without it.
! grep -Eq 'gtk|glib|gdk|pango|cairo' <<<"$depends" || fail "Depends names a desktop library: $depends"
[ "$(dpkg-deb -f "$deb" Recommends)" = libgtk-3-0 ] || fail "the package does not recommend libgtk-3-0"
echo "lintian --pedantic -I: only the commented overrides"
echo "deb Depends: $depends"
contents="$(dpkg-deb -c "$deb")"
! grep -v ' root/root ' <<<"$contents" || fail "members not owned by root"
for path in ./usr/bin/plotter-setup ./usr/share/man/man1/plotter-setup.1.gz \
            ./usr/share/doc/plotter-setup/copyright \
            ./usr/share/bash-completion/completions/plotter-setup \
            ./usr/share/fish/vendor_completions.d/plotter-setup.fish \
            ./usr/share/zsh/vendor-completions/_plotter-setup \
            ./usr/libexec/plotter-setup/plotter-setup-dialog \
            ./usr/share/applications/plotter-setup.desktop \
            ./usr/share/metainfo/io.github.plotter_setup.plotter_setup.metainfo.xml \
            ./usr/share/icons/hicolor/{16x16,32x32,48x48,64x64,128x128,256x256}/apps/plotter-setup.png; do
  grep -q " $path\$" <<<"$contents" || fail "$deb lacks $path"
done
dpkg-deb -x "$deb" "$unpacked/deb"
stripped "$unpacked/deb/usr/bin/plotter-setup" || fail "$deb: the binary is not stripped as dh_strip does"
debian_changelog="$(zcat "$unpacked/deb/usr/share/doc/plotter-setup/changelog.gz")"
if [ "$(head -n 1 <<<"$debian_changelog")" != "plotter-setup ($version) unstable; urgency=medium" ] ||
   [ "$(grep '^  \* \|^    ' <<<"$debian_changelog")" != "$deb_changes" ]; then
  fail "$deb: the changelog is not the NEWS entry of its version:"$'\n'"$debian_changelog"
fi
stripped "$unpacked/deb/usr/libexec/plotter-setup/plotter-setup-dialog" ||
  fail "$deb: the window program is not stripped as dh_strip does"
! readelf -d "$unpacked/deb/usr/bin/plotter-setup" | grep NEEDED | grep -Eiq 'gtk|gdk|glib|X11|wayland' ||
  fail "$deb: the tool links a desktop library"
desktop-file-validate "$unpacked/deb/usr/share/applications/plotter-setup.desktop" ||
  fail "$deb: desktop-file-validate refuses the menu entry"
# What a software centre shows: valid, pedantic warnings included, naming
# the menu entry and the package's version, dated by the commit, with its
# NEWS entry as the release's notes.
metainfo="$unpacked/deb/usr/share/metainfo/io.github.plotter_setup.plotter_setup.metainfo.xml"
appstreamcli validate --no-net --pedantic "$metainfo" >"$unpacked/appstream" 2>&1 ||
  fail "$deb: appstreamcli validate refuses the metainfo:"$'\n'"$(cat "$unpacked/appstream")"
grep -qxF '  <launchable type="desktop-id">plotter-setup.desktop</launchable>' "$metainfo" ||
  fail "$deb: the metainfo does not name the menu entry plotter-setup.desktop"
release_type=stable
[ "$release" = "$version" ] || release_type=development
release_date="$(date -u -d "@$(git log -1 --format=%ct)" +%F)"
grep -qxF "    <release version=\"$version\" date=\"$release_date\" type=\"$release_type\">" \
  "$metainfo" || fail "$deb: the metainfo's release is not $version of $release_date ($release_type)"
metainfo_changes="$(sed -n 's|^ *<li>\(.*\)</li>$|- \1|p' "$metainfo" |
  sed 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g')"
[ "$metainfo_changes" = "$(sed -z 's/\n  / /g' <<<"$rpm_changes")" ] ||
  fail "$deb: the metainfo's release notes are not the NEWS entry of $version:"$'\n'"$metainfo_changes"
copyright="$unpacked/deb/usr/share/doc/plotter-setup/copyright"
for line in 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
            'Copyright: 2026-2027 the plotter-setup authors' \
            ' Permission is hereby granted, free of charge, to any person obtaining a copy'; do
  grep -qxF "$line" "$copyright" ||
    fail "$deb: the copyright file does not carry the licence in the machine-readable format"
done

# The source RPM holds the sources and one other file, the build recipe.
# rpmlint finds the recipe by its name and fails a source RPM without one.
recipe="$(rpm -qpl "$srpm" | grep -vxF "plotter-setup-$version.tar.gz")" ||
  fail "$srpm holds no build recipe beside the sources"
if [ "$(rpm -qpl "$srpm")" != "plotter-setup-$version.tar.gz"$'\n'"$recipe" ] ||
   [[ $recipe != plotter-setup.* || $recipe == *$'\n'* ]]; then
  fail "$srpm does not hold the sources and the build recipe: $(rpm -qpl "$srpm")"
fi
# The project has no public address yet: rpmlint misses the URL tag, and
# takes the source file's bare name for a broken address.
rpmlint -c "$packaging/rpmlint.toml" "$rpm" "$srpm" >"$unpacked/rpmlint" 2>&1 ||
  fail "rpmlint reports errors:"$'\n'"$(cat "$unpacked/rpmlint")"
[ "$(grep ': [EW]: ' "$unpacked/rpmlint" | LC_ALL=C sort)" = \
  "$recipe: W: invalid-url Source0: plotter-setup-$version.tar.gz
plotter-setup.src: W: no-url-tag
plotter-setup.$(rpm --eval '%{_arch}'): W: no-url-tag" ] ||
  fail "rpmlint reports more than the missing URL:"$'\n'"$(cat "$unpacked/rpmlint")"
echo "rpmlint: only the missing URL (no-url-tag, invalid-url Source0)"
[ "$(rpm -qp --qf '%{SOURCERPM}' "$rpm")" = "$srpm" ] || fail "$rpm does not name $srpm"
[ "$(rpm -qp --changelog "$rpm" | grep '^- \|^  ')" = "$rpm_changes" ] ||
  fail "$rpm: the changelog is not the NEWS entry of its version:"$'\n'"$(rpm -qp --changelog "$rpm")"
[ "$(rpm -qp --qf '[%{FILEUSERNAME}:%{FILEGROUPNAME}\n]' "$srpm" | sort -u)" = root:root ] ||
  fail "$srpm: its files are not root's, whoever built it:"$'\n'"$(rpm -qplv "$srpm")"
[ "$(rpm -qp --qf '%{RELEASE}' "$rpm")" = 1 ] || fail "the RPM's release is not 1 (with no %{dist} here)"
mkdir "$unpacked/srpm"
rpm2archive - <"$srpm" | tar -xz -C "$unpacked/srpm"
cmp -s "$unpacked/srpm/$tarball" "$tarball" || fail "$srpm does not hold $tarball"
grep -qx 'Release:        1%{?dist}' "$unpacked/srpm/$recipe" ||
  fail "the recipe's release does not carry the distribution's tag"
requires="$(rpm -qpR "$rpm")"
for library in 'libc.so.6(GLIBC_2.34)' 'libstdc++.so.6(GLIBCXX_' 'libacl.so.1(' 'libattr.so.1('; do
  grep -qF "$library" <<<"$requires" || fail "the RPM's Requires lack the computed $library"
done
[ "$(rpm -qp --suggests "$rpm")" = wine ] || fail "the RPM does not suggest wine"
[ "$(rpm -qp --recommends "$rpm")" = gtk3 ] || fail "the RPM does not recommend gtk3"
! grep -Eq 'gtk|glib|gdk|pango|cairo' <<<"$requires" || fail "the RPM requires a desktop library: $requires"
[ "$(rpm -qp --qf '%{LICENSE}' "$rpm")" = MIT ] || fail "the RPM's License is not MIT"
[ "$(rpm -qp --qf '[%{FILEMODES:perms} %{FILEUSERNAME}:%{FILEGROUPNAME} %{FILENAMES}\n]' "$rpm")" = \
  "-rwxr-xr-x root:root /usr/bin/plotter-setup
drwxr-xr-x root:root /usr/libexec/plotter-setup
-rwxr-xr-x root:root /usr/libexec/plotter-setup/plotter-setup-dialog
-rw-r--r-- root:root /usr/share/applications/plotter-setup.desktop
-rw-r--r-- root:root /usr/share/bash-completion/completions/plotter-setup
-rw-r--r-- root:root /usr/share/fish/vendor_completions.d/plotter-setup.fish
-rw-r--r-- root:root /usr/share/icons/hicolor/128x128/apps/plotter-setup.png
-rw-r--r-- root:root /usr/share/icons/hicolor/16x16/apps/plotter-setup.png
-rw-r--r-- root:root /usr/share/icons/hicolor/256x256/apps/plotter-setup.png
-rw-r--r-- root:root /usr/share/icons/hicolor/32x32/apps/plotter-setup.png
-rw-r--r-- root:root /usr/share/icons/hicolor/48x48/apps/plotter-setup.png
-rw-r--r-- root:root /usr/share/icons/hicolor/64x64/apps/plotter-setup.png
drwxr-xr-x root:root /usr/share/licenses/plotter-setup
-rw-r--r-- root:root /usr/share/licenses/plotter-setup/LICENSE
-rw-r--r-- root:root /usr/share/man/man1/plotter-setup.1.gz
-rw-r--r-- root:root /usr/share/metainfo/io.github.plotter_setup.plotter_setup.metainfo.xml
-rw-r--r-- root:root /usr/share/zsh/site-functions/_plotter-setup" ] ||
  fail "the RPM's files are not as shipped:"$'\n'"$(rpm -qplv "$rpm")"
[ "$(rpm -qp --licensefiles "$rpm")" = /usr/share/licenses/plotter-setup/LICENSE ] ||
  fail "the RPM does not mark LICENSE as its licence"
mkdir "$unpacked/rpm"
rpm2archive - <"$rpm" | tar -xz -C "$unpacked/rpm"
cmp -s "$unpacked/rpm/usr/share/metainfo/${metainfo##*/}" "$metainfo" ||
  fail "$rpm: the metainfo is not the .deb's"
stripped "$unpacked/rpm/usr/bin/plotter-setup" || fail "$rpm: the binary is not stripped as dh_strip does"
grep -q 'Permission is hereby granted' "$unpacked/rpm/usr/share/licenses/plotter-setup/LICENSE" ||
  fail "$rpm: LICENSE is not the licence"
echo "rpm Requires: $(grep -v '^rpmlib' <<<"$requires" | sed 's/(.*//' | sort -u | tr '\n' ' ')"

# The newest symbol versions each binary needs, which the README's install
# lines name: the .deb's tool has the C++ run-time built in, whose static
# parts call arc4random (glibc 2.36); the RPM's links libstdc++ of GCC 12.
# newest FILE PREFIX: the highest version PREFIX_x.y FILE requires.
newest() { objdump -T "$1" | grep -o "(${2}_[0-9.]*)" | tr -d '()' | sort -uV | tail -n 1; }
deb_tool="$unpacked/deb/usr/bin/plotter-setup" rpm_tool="$unpacked/rpm/usr/bin/plotter-setup"
for row in "$deb_tool GLIBC GLIBC_2.36" "$deb_tool GLIBCXX " "$rpm_tool GLIBC GLIBC_2.34" \
           "$rpm_tool GLIBCXX GLIBCXX_3.4.30"; do
  read -r file prefix expected <<<"$row"
  [ "$(newest "$file" "$prefix")" = "${expected:-}" ] ||
    fail "${file#"$unpacked/"} needs ${prefix} $(newest "$file" "$prefix"), the README says ${expected:-none}"
done
echo "symbol versions: the .deb's tool needs GLIBC_2.36, the RPM's GLIBC_2.34 and GLIBCXX_3.4.30"

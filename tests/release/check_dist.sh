#!/usr/bin/env bash
# check_dist.sh DIST VERSION: DIST holds exactly the zip, the package and
# their SHA256SUMS; the zip holds the exe and a CRLF README.txt; the package
# passes lintian and declares the run-time libraries it links.
set -euo pipefail
dist="$1" version="$2"
zip="ConfigurePlotter-$version-win32.zip"
deb="plotter-setup_${version}_$(dpkg --print-architecture).deb"
cd "$dist"

fail() { echo "check_dist: $*" >&2; exit 1; }

[ "$(ls | LC_ALL=C sort)" = "$(printf '%s\n' SHA256SUMS "$zip" "$deb" | LC_ALL=C sort)" ] ||
  fail "expected SHA256SUMS, $zip and $deb; found: $(ls | tr '\n' ' ')"
[ "$(cut -d' ' -f3 SHA256SUMS | LC_ALL=C sort)" = "$(printf '%s\n' "$zip" "$deb" | LC_ALL=C sort)" ] ||
  fail "SHA256SUMS does not list exactly the zip and the package"
sha256sum --quiet -c SHA256SUMS || fail "SHA256SUMS does not match"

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
assert exes[0].encode() in readme, "README.txt does not name " + exes[0]
date = time.gmtime(int(sys.argv[2]))[:6]
for info in archive.infolist():
    assert info.date_time[:5] == date[:5], (info.filename, info.date_time)
    assert info.external_attr == 0x20 and not info.extra, info.filename
print("zip:", ", ".join(names))
PY

lintian --fail-on error --tag-display-limit 0 "$deb" 2>/dev/null || fail "lintian reports errors"
depends="$(dpkg-deb -f "$deb" Depends)"
grep -q 'libc6 (>=' <<<"$depends" || fail "Depends lacks the computed libc6: $depends"
echo "deb Depends: $depends"
contents="$(dpkg-deb -c "$deb")"
! grep -v ' root/root ' <<<"$contents" || fail "members not owned by root"
for path in ./usr/bin/plotter-setup ./usr/share/man/man1/plotter-setup.1.gz \
            ./usr/share/doc/plotter-setup/copyright; do
  grep -q " $path\$" <<<"$contents" || fail "$deb lacks $path"
done

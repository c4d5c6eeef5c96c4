#!/usr/bin/env bash
# The menu entry and the AppStream metainfo, as make install puts them in
# place: each passes its validator (pedantic warnings included), the
# metainfo launches that entry, and its release is the version the build
# calls itself, with the NEWS entry of that version as its notes. Skips (77)
# without desktop-file-validate or appstreamcli (desktop-file-utils,
# appstream; the tests group of .ci/packages).
# Usage: desktop_files_test.sh BUILD_DIR VERSION PATH/TO/NEWS
set -u
build=$1 version=$2 news=$3
for program in desktop-file-validate appstreamcli; do
  command -v "$program" >/dev/null ||
    { echo "SKIP: $program is missing (Debian: desktop-file-utils, appstream)"; exit 77; }
done
[ -e "$build/platform/plotter-setup-dialog" ] ||
  { echo "SKIP: no window program, so no desktop files: the build found no GTK 3"; exit 77; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$work/usr" >/dev/null || { echo "FAIL: the install failed"; exit 1; }
entry=$work/usr/share/applications/plotter-setup.desktop
metainfo=$work/usr/share/metainfo/io.github.plotter_setup.plotter_setup.metainfo.xml

case=desktop-file-validate
if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then fail "$out"; fi
for line in 'Name=Configure Plotter' 'Exec=plotter-setup' 'Icon=plotter-setup' 'Terminal=false'; do
  grep -qxF "$line" "$entry" || fail "the entry lacks $line"
done

case=appstreamcli
out=$(appstreamcli validate --no-net --pedantic "$metainfo" 2>&1) || fail "$out"

case=launchable
grep -qxF '  <launchable type="desktop-id">plotter-setup.desktop</launchable>' "$metainfo" ||
  fail "the metainfo does not launch plotter-setup.desktop"
grep -qxF '  <name>Configure Plotter</name>' "$metainfo" || fail "the metainfo's name is not the entry's"

case=release
release=${version%%[~+]git*}
type=stable
[ "$release" = "$version" ] || type=development
[ "$(grep -c '<release ' "$metainfo")" = 1 ] || fail "not one release"
grep -qE "^    <release version=\"[^\"]*\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\" type=\"$type\">\$" \
  "$metainfo" || fail "no dated $type release: $(grep '<release ' "$metainfo")"
grep -qF "<release version=\"$version\" " "$metainfo" ||
  fail "the release is not $version: $(grep '<release ' "$metainfo")"

case=notes
# The NEWS entry's items, each on one line, with the snapshot's first.
expected=$( [ "$release" = "$version" ] ||
  echo "- Snapshot of the development towards $release, not a release."
  awk -v header="## $release" '$0 == header { on = 1; next } /^## / { on = 0 } on && NF' "$news" |
    sed -z 's/\n  / /g')
notes=$(sed -n 's|^ *<li>\(.*\)</li>$|- \1|p' "$metainfo" | sed 's/&lt;/</g; s/&gt;/>/g; s/&amp;/\&/g')
[ "$notes" = "$expected" ] || fail "the notes are not the NEWS entry:"$'\n'"$notes"
grep -qF 'plotter-setup-&lt;version&gt;.tar.gz' "$metainfo" || fail "NEWS' <version> is not escaped"

[ "$failures" = 0 ] && echo "desktop files: all cases pass"
[ "$failures" = 0 ]

#!/usr/bin/env bash
# cmake/uninstall.cmake after `cmake --install` of a build: it removes the
# files the install put in place, under DESTDIR when one is given, and
# nothing else, neither the files beside them nor the folders.
# Usage: install_test.sh BUILD_DIR path/to/uninstall.cmake
set -u
build=$1 uninstall=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

prefix=$work/root/usr
installed=(bin/plotter-setup share/man/man1/plotter-setup.1.gz
           share/bash-completion/completions/plotter-setup
           share/fish/vendor_completions.d/plotter-setup.fish share/zsh/site-functions/_plotter-setup)
# With GTK 3, the desktop's window program, menu entry, metainfo and icons.
if [ -e "$build/platform/plotter-setup-dialog" ]; then
  installed+=(libexec/plotter-setup/plotter-setup-dialog share/applications/plotter-setup.desktop
              share/metainfo/io.github.plotter_setup.plotter_setup.metainfo.xml)
  for size in 16x16 32x32 48x48 64x64 128x128 256x256; do
    installed+=("share/icons/hicolor/$size/apps/plotter-setup.png")
  done
fi
# A file of another program in each folder the install uses.
for file in "${installed[@]}"; do
  mkdir -p "$prefix/${file%/*}"
  touch "$prefix/${file%/*}/other"
done

# tree DIR: every entry under DIR, sorted.
tree() { (cd "$1" && find . | LC_ALL=C sort); }
install_into() { DESTDIR=${1:-} cmake --install "$build" --prefix "$prefix" >/dev/null; }
uninstall_from() {
  DESTDIR=${1:-} cmake -D "BUILD=$build" -D "PREFIX=$prefix" -P "$uninstall" >"$work/out" 2>&1 ||
    fail "uninstall failed: $(<"$work/out")"
}

case=install
before=$(tree "$work/root")
install_into
for file in "${installed[@]}"; do
  [ -f "$prefix/$file" ] || fail "no $file after the install; the test's list is out of date"
done

case=staged-uninstall-leaves-the-real-install
install_into "$work/stage"
uninstall_from "$work/stage"
for file in "${installed[@]}"; do
  [ -f "$prefix/$file" ] || fail "removed $prefix/$file, outside DESTDIR"
  [ ! -e "$work/stage$prefix/$file" ] || fail "left $work/stage$prefix/$file"
done
[ -d "$work/stage$prefix/bin" ] || fail "removed the folder $work/stage$prefix/bin"

case="uninstall-removes-only-what-was-installed"
rm -rf "$work/stage"
uninstall_from
[ "$(tree "$work/root")" = "$before" ] || fail "left or removed more: $(diff <(echo "$before") <(tree "$work/root"))"

case="uninstall-again-changes-nothing"
uninstall_from
[ "$(tree "$work/root")" = "$before" ] || fail "changed: $(diff <(echo "$before") <(tree "$work/root"))"

echo "$failures failure(s)"
[ "$failures" = 0 ]

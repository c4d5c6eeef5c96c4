#!/usr/bin/env bash
# install_rpm.sh RPM: rpm installs the package into a scratch root (--root,
# with --nodeps: the root holds no system to satisfy its Requires), where
# the tool runs and its manual page renders, and rpm -e takes every file away
# again. Needs root, as rpm gives the files to root.
set -euo pipefail
rpm="$(realpath "$1")"
support="$(cd "$(dirname "$0")/../support" && pwd)"
fail() { echo "install_rpm: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root to run rpm -i"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root" prefix="$work/prefix"
mkdir -p "$root" "$prefix/drive_c/windows/system"

# in_root RPM-ARGS...: rpm on the scratch root, its standard error shown only
# on failure (Debian's rpm warns on every install that it is not apt).
in_root() {
  rpm --root "$root" "$@" 2>"$work/rpm.err" || { cat "$work/rpm.err" >&2; return 1; }
}

in_root --initdb
in_root -i --nodeps "$rpm" || fail "rpm -i failed"
files="$(in_root -ql plotter-setup)"
while read -r path; do
  [ -e "$root$path" ] || fail "$path is listed but not installed"
done <<<"$files"

(cd / && echo | WINEPREFIX="$prefix" "$root/usr/bin/plotter-setup" >/dev/null) ||
  fail "the installed tool failed"
cmp -s "$prefix/drive_c/windows/system/kelto.ini" "$support/fresh_kelto.ini" ||
  fail "the installed tool did not write kelto.ini"
man -l "$root/usr/share/man/man1/plotter-setup.1.gz" 2>/dev/null | grep -q WINEPREFIX ||
  fail "the manual page does not render"

in_root -e plotter-setup || fail "rpm -e failed"
! in_root -q plotter-setup >/dev/null || fail "still installed"
while read -r path; do
  [ ! -e "$root$path" ] || fail "$path is left after rpm -e"
done <<<"$files"
echo "installed, ran and removed $(basename "$rpm") in a scratch root"

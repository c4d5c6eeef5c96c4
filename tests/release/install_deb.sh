#!/usr/bin/env bash
# install_deb.sh DEB: dpkg installs the package into a scratch root (--root,
# with a database of its own, so that whatever the host has installed,
# plotter-setup included, plays no part), where the tool configures a
# throwaway prefix and its manual page renders; dpkg -r takes every file away
# again. Needs root, as dpkg gives the files to root.
set -euo pipefail
deb="$(realpath "$1")"
support="$(cd "$(dirname "$0")/../support" && pwd)"
fail() { echo "install_deb: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root to run dpkg -i"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
root="$work/root" prefix="$work/prefix"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates" "$prefix/drive_c/windows/system"
touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"

# in_root DPKG-ARGS...: dpkg on the scratch root, its output shown only on
# failure. The root holds no libc6 to satisfy Depends (--force-depends), and
# every path is installed whatever the host's dpkg.cfg.d leaves out (a
# minimized system drops manual pages).
in_root() {
  dpkg --root="$root" --log=/dev/null --force-depends --path-include='*' "$@" \
    >"$work/dpkg.out" 2>&1 || { cat "$work/dpkg.out" >&2; return 1; }
}

in_root -i "$deb" || fail "dpkg -i failed"
in_root -s plotter-setup || fail "dpkg -s finds no plotter-setup"
grep -q '^Status: install ok installed' "$work/dpkg.out" || fail "not installed: $(cat "$work/dpkg.out")"
in_root -L plotter-setup
files="$(cat "$work/dpkg.out")"
for path in /usr/bin/plotter-setup /usr/share/man/man1/plotter-setup.1.gz \
            /usr/share/doc/plotter-setup/copyright; do
  grep -qx "$path" <<<"$files" || fail "the package lacks $path"
  [ -f "$root$path" ] || fail "$path is not installed"
done

(cd / && echo | WINEPREFIX="$prefix" "$root/usr/bin/plotter-setup" >/dev/null) ||
  fail "the installed tool failed"
cmp -s "$prefix/drive_c/windows/system/kelto.ini" "$support/fresh_kelto.ini" ||
  fail "the installed tool did not write kelto.ini"
[ "$(MANPATH="$root/usr/share/man" man -w plotter-setup)" = "$root/usr/share/man/man1/plotter-setup.1.gz" ] ||
  fail "man does not find the manual page"
man -l "$root/usr/share/man/man1/plotter-setup.1.gz" 2>/dev/null | grep -q WINEPREFIX ||
  fail "the manual page does not render"

in_root -r plotter-setup || fail "dpkg -r failed"
if in_root -s plotter-setup 2>/dev/null && grep -q '^Status: install ok installed' "$work/dpkg.out"; then
  fail "still installed"
fi
while read -r path; do
  [ -d "$root$path" ] || [ ! -e "$root$path" ] || fail "$path is left after dpkg -r"
done <<<"$files"
echo "installed, ran and removed $(basename "$deb") in a scratch root"

#!/usr/bin/env bash
# install_deb.sh DEB: dpkg -i puts plotter-setup on the PATH with its manual
# page, it configures a throwaway prefix from there, and dpkg -r takes every
# file away again. Needs root; refuses to touch an installed plotter-setup.
set -euo pipefail
deb="$(realpath "$1")"
fail() { echo "install_deb: $*" >&2; exit 1; }

[ "$(id -u)" -eq 0 ] || fail "needs root to run dpkg -i"
# The system has one package database: checks of other clones on this
# machine wait for each other instead of finding each other's install.
exec 9>/run/lock/plotter-setup-install-check
flock -w 300 9 || fail "another install check has held /run/lock/plotter-setup-install-check for 5 minutes"
if dpkg-query -W -f='${Status}' plotter-setup 2>/dev/null | grep -q 'ok installed'; then
  fail "plotter-setup is installed already; remove it before this check"
fi

prefix="$(mktemp -d)"
trap 'dpkg -r plotter-setup >/dev/null 2>&1 || true; rm -rf "$prefix"' EXIT
dpkg -i "$deb" >/dev/null
files="$(dpkg -L plotter-setup)"

[ "$(command -v plotter-setup)" = /usr/bin/plotter-setup ] || fail "plotter-setup is not on the PATH"
# A minimized system (dpkg path-exclude) installs no manual pages at all.
if ! grep -qs '^path-exclude=/usr/share/man/' /etc/dpkg/dpkg.cfg.d/*; then
  man -w plotter-setup | grep -qx /usr/share/man/man1/plotter-setup.1.gz || fail "no manual page"
  man plotter-setup 2>/dev/null | grep -q WINEPREFIX || fail "the manual page does not render"
fi

mkdir -p "$prefix/drive_c/windows/system"
(cd / && echo | WINEPREFIX="$prefix" plotter-setup >/dev/null) || fail "the installed tool failed"
cmp -s "$prefix/drive_c/windows/system/kelto.ini" "$(dirname "$0")/../support/fresh_kelto.ini" ||
  fail "the installed tool did not write kelto.ini"

dpkg -r plotter-setup >/dev/null
dpkg-query -W -f='${Status}' plotter-setup 2>/dev/null | grep -q 'ok installed' && fail "still installed"
while read -r path; do
  [ -d "$path" ] || [ ! -e "$path" ] || fail "$path is left after dpkg -r"
done <<<"$files"
echo "installed, ran and removed $(basename "$deb")"

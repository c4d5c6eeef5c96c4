#!/usr/bin/env bash
# check_hardening.sh DIST BUILD: the binaries of the .deb and the .rpm in
# DIST pass hardening-check (devscripts), and BUILD/deb and BUILD/rpm, where
# make dist built them, compiled every object with its distribution's flags
# (packaging/build_flags.sh), as the debug information of the unstripped
# binaries records them.
# Control-flow protection: the linker marks a binary only when all its
# objects are marked, C start files included. Where the C library's start
# files carry no mark (Debian 12's libc6-dev), the check asks it of every
# object compiled from the project instead, and says so.
set -euo pipefail
dist="$1" build="$2"
fail() { echo "check_hardening: $*" >&2; exit 1; }
command -v hardening-check >/dev/null || fail "no hardening-check (package devscripts)"

unpacked="$(mktemp -d)"
trap 'rm -rf "$unpacked"' EXIT
dpkg-deb -x "$dist"/*.deb "$unpacked/deb"
mkdir "$unpacked/rpm"
for rpm in "$dist"/*.rpm; do
  [[ $rpm == *.src.rpm ]] || rpm2archive - <"$rpm" | tar -xz -C "$unpacked/rpm"
done

marked() { readelf -n "$1" | grep -q 'x86 feature: IBT, SHSTK'; }
options=()
start_files="$(gcc -print-file-name=Scrt1.o)"
if [ "$(uname -m)" = x86_64 ] && ! marked "$start_files"; then
  options=(--nocfprotection)
  echo "hardening-check without control-flow integrity: $start_files carries no IBT and SHSTK mark"
  for kind in deb rpm; do
    unmarked="$(find "$build/$kind" -name '*.o' -path '*/CMakeFiles/*' | while read -r object; do
      marked "$object" || echo "$object"; done)"
    [ -z "$unmarked" ] || fail "compiled without -fcf-protection:"$'\n'"$unmarked"
  done
  echo "every object of both builds is marked IBT and SHSTK (-fcf-protection)"
fi
for kind in deb rpm; do
  hardening-check "${options[@]}" "$unpacked/$kind/usr/bin/plotter-setup" ||
    fail "the .$kind's binary lacks a hardening feature"
done

# expect_flags KIND FLAG...: every compile unit of BUILD/KIND's binary
# recorded each FLAG, and none an optimisation other than -O2.
expect_flags() {
  local kind=$1 producers flag
  shift
  producers="$(readelf --debug-dump=info "$build/$kind/plotter-setup" |
    sed -n 's/.*DW_AT_producer.*: \(GNU C++.*\)/\1/p' | sort -u)"
  [ -n "$producers" ] || fail "$build/$kind/plotter-setup records no compiler flags"
  while read -r producer; do
    for flag in "$@"; do
      [[ " $producer " == *" $flag "* ]] || fail "the .$kind's binary was compiled without $flag: $producer"
    done
    [[ " $producer " != *" -O"[013sz]" "* ]] || fail "the .$kind's binary has another optimisation: $producer"
  done <<<"$producers"
}
common=(-O2 -fstack-protector-strong -fstack-clash-protection -fcf-protection=full)
expect_flags deb "${common[@]}"
expect_flags rpm "${common[@]}" -fexceptions -fasynchronous-unwind-tables -fno-omit-frame-pointer \
  -mno-omit-leaf-frame-pointer
echo "hardening-check passes on both binaries, compiled with their distributions' flags"

#!/usr/bin/env bash
# make test-release: builds the release of HEAD with make dist in two fresh
# clones, in different folders, at different times, under a different umask
# and time zone, and requires the same bytes from both; then checks what the
# first one gave (check_dist.sh, check_hardening.sh, install_deb.sh,
# install_rpm.sh) and that
# its docs/*.png show what its exe draws (check_pictures.sh). Says which step
# it is on, and how long each took.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$root/build/release-check"
commit="$(git -C "$root" rev-parse --verify HEAD)"
steps=9 step=0 passed=0 failed=0

begin() {  # begin WHAT: announces the next step
  step=$((step + 1)) started=$SECONDS
  echo "[$step/$steps] $1"
}
report() {  # report NAME STATUS
  local took="$((SECONDS - started)) s"
  if [ "$2" -eq 0 ]; then echo "PASS: $1 ($took)"; passed=$((passed + 1))
  else echo "FAIL: $1 ($took)"; failed=$((failed + 1)); fi
}

# build_release DIR: a fresh clone of the commit in DIR, then make dist there.
build_release() {
  if ! { git clone -q --no-hardlinks "$root" "$1" && git -C "$1" checkout -q --detach "$commit" &&
         make -s -C "$1" dist >"$1.log" 2>&1; }; then
    cat "$1.log"
    return 1
  fi
}

rm -rf "$work"
mkdir -p "$work"
first="$work/a/plotter-setup"
second="$work/second-clone/in/a/deeper/folder/src"
mkdir -p "$(dirname "$first")" "$(dirname "$second")"
echo "The release of ${commit:0:12}, built twice and checked:"
begin "make dist in a clone, umask 022, TZ=UTC"
(umask 022 && TZ=UTC build_release "$first"); report "make dist in $first" $?
sleep 2
begin "make dist in a second clone elsewhere, umask 077, TZ=EST5EDT, 2 s later"
(umask 077 && TZ=EST5EDT build_release "$second"); report "make dist in $second" $?

same_bytes() {
  local status=0 name
  if [ "$(ls "$first/dist")" != "$(ls "$second/dist")" ]; then
    echo "different files:"; diff <(ls "$first/dist") <(ls "$second/dist"); return 1
  fi
  for name in "$first"/dist/*; do
    cmp "$name" "$second/dist/${name##*/}" || status=1
  done
  return $status
}
begin "comparing the two clones' files"
same_bytes; report "both clones give the same bytes" $?

# Nothing built may name the folder it was built in: look in every file of
# the unpacked packages and zip, in the RPMs' headers, and in the native
# binaries before stripping, whose debug information names their sources and
# compile folder.
no_build_path() {
  local unpacked="$work/unpacked" found kind
  local unstripped=(build/dist/deb/plotter-setup build/dist/rpm/plotter-setup)
  rm -rf "$unpacked" && mkdir -p "$unpacked/zip" "$unpacked/rpm" "$unpacked/srpm" &&
    dpkg-deb -R "$first"/dist/*.deb "$unpacked/deb" &&
    rpm2archive - <"$binary_rpm" | tar -xz -C "$unpacked/rpm" &&
    rpm2archive - <"$(echo "$first"/dist/*.src.rpm)" | tar -xz -C "$unpacked/srpm" &&
    python3 -m zipfile -e "$first"/dist/*.zip "$unpacked/zip" || return 1
  for kind in "${unstripped[@]}"; do
    readelf -S "$first/$kind" | grep -q '\.debug_info' ||
      { echo "$kind has no debug information to look in"; return 1; }
    cmp "$first/$kind" "$second/$kind" || return 1
  done
  found="$(grep -rlaF -e "$first" -e "$second" -e "$root" \
    "$unpacked" "$first"/dist/*.rpm "${unstripped[@]/#/$first/}")"
  [ -z "$found" ] || { echo "build paths in: $found"; return 1; }
}
binary_rpm="$first/dist/plotter-setup-$(cat "$first/build/dist/release-version" 2>/dev/null)-1.$(rpm --eval '%{_arch}').rpm"
begin "looking for build paths in what is shipped"
no_build_path; report "no build path in what is shipped" $?

begin "checking the zip, the .deb and the .rpm (lintian, rpmlint)"
"$here/check_dist.sh" "$first/dist" "$(cat "$first/build/dist/release-version")"
report "the release files" $?
begin "hardening-check on both binaries, their distributions' flags"
"$here/check_hardening.sh" "$first/dist" "$first/build/dist"
report "both binaries hardened as their distributions build" $?
begin "installing the .deb into a scratch root"
"$here/install_deb.sh" "$first"/dist/*.deb; report "the package installs, runs and is removed" $?
begin "installing the .rpm into a scratch root"
"$here/install_rpm.sh" "$binary_rpm"; report "the RPM installs, runs and is removed" $?
begin "drawing the message boxes under Wine, comparing them with docs/*.png"
# The prefix outlives the clone: making one takes longer than the drawing.
SCREENSHOT_PREFIX="$root/build/release-screenshot-prefix" "$first/tests/release/check_pictures.sh"
report "docs/*.png show what the exe draws" $?

echo "release: $passed passed, $failed failed, in $SECONDS s"
[ "$failed" -eq 0 ]

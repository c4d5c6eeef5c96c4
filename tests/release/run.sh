#!/usr/bin/env bash
# make test-release: builds the release of HEAD with make dist in two fresh
# clones, in different folders, at different times, under a different umask
# and time zone, and requires the same bytes from both; then checks what the
# first one gave (tests/release/check_dist.sh, install_deb.sh).
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$root/build/release-check"
commit="$(git -C "$root" rev-parse --verify HEAD)"
passed=0 failed=0

report() {  # report NAME STATUS
  if [ "$2" -eq 0 ]; then echo "PASS: $1"; passed=$((passed + 1))
  else echo "FAIL: $1"; failed=$((failed + 1)); fi
}

# build_release DIR: a fresh clone of the commit in DIR, then make dist there.
build_release() {
  git clone -q --no-hardlinks "$root" "$1" &&
    git -C "$1" checkout -q --detach "$commit" &&
    make -s -C "$1" dist >"$1.log" 2>&1 || { cat "$1.log"; return 1; }
}

rm -rf "$work"
mkdir -p "$work"
first="$work/a/plotter-setup"
second="$work/second-clone/in/a/deeper/folder/src"
mkdir -p "$(dirname "$first")" "$(dirname "$second")"
echo "Building the release of ${commit:0:12} twice"
start=$SECONDS
(umask 022 && TZ=UTC build_release "$first"); report "make dist in $first" $?
sleep 2
(umask 077 && TZ=EST5EDT build_release "$second"); report "make dist in $second" $?
echo "Both builds: $((SECONDS - start)) s"

same_bytes() {
  local status=0 name
  if [ "$(ls "$first/dist")" != "$(ls "$second/dist")" ]; then
    echo "different files:"; diff <(ls "$first/dist") <(ls "$second/dist"); return 1
  fi
  for name in $(ls "$first/dist"); do
    cmp "$first/dist/$name" "$second/dist/$name" || status=1
  done
  return $status
}
same_bytes; report "both clones give the same bytes" $?

# Nothing built may name the folder it was built in: look in every file of
# the unpacked package and zip, and in the native binary before stripping,
# whose debug information names its sources and compile folder.
no_build_path() {
  local unpacked="$work/unpacked" unstripped=build/dist/native/plotter-setup found
  rm -rf "$unpacked" && mkdir -p "$unpacked/zip" &&
    dpkg-deb -R "$first"/dist/*.deb "$unpacked/deb" &&
    python3 -m zipfile -e "$first"/dist/*.zip "$unpacked/zip" || return 1
  cmp "$first/$unstripped" "$second/$unstripped" || return 1
  found="$(grep -rlaF -e "$first" -e "$second" -e "$root" "$unpacked" "$first/$unstripped")"
  [ -z "$found" ] || { echo "build paths in: $found"; return 1; }
}
no_build_path; report "no build path in what is shipped" $?

"$here/check_dist.sh" "$first/dist" "$(cat "$first/build/dist/native/release-version")"
report "the release files" $?
"$here/install_deb.sh" "$first"/dist/*.deb; report "the package installs, runs and is removed" $?

echo "release: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# make test-release: builds the release of HEAD with make dist in two fresh
# clones: the first as root, signing SHA256SUMS with a throwaway key; the
# second as another user, in a folder whose path has spaces, at another time,
# under another umask and time zone, unsigned. It requires the same bytes
# from both, and the signature to verify; then checks what the first one gave
# (check_dist.sh, check_hardening.sh, install_deb.sh, install_rpm.sh), that
# the source tarball, unpacked elsewhere without git, passes make test-native
# and makes the same release files, that the source RPM rebuilds with
# Fedora's CMake macros (rebuild_srpm.sh), and that its docs/*.png show what
# its exe and its tool draw (check_pictures.sh). Says which step it is on,
# and how long each took. Needs root.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
work="$root/build/release-check"
commit="$(git -C "$root" rev-parse --verify HEAD)"
steps=12 step=0 passed=0 failed=0

begin() {  # begin WHAT: announces the next step
  step=$((step + 1)) started=$SECONDS
  echo "[$step/$steps] $1"
}
report() {  # report NAME STATUS
  local took="$((SECONDS - started)) s"
  if [ "$2" -eq 0 ]; then echo "PASS: $1 ($took)"; passed=$((passed + 1))
  else echo "FAIL: $1 ($took)"; failed=$((failed + 1)); fi
}
[ "$(id -u)" -eq 0 ] || { echo "test-release: needs root (a second user builds, dpkg and rpm install)"; exit 1; }

# The second build's user and folder, and the signing key's home, outside
# the tree: a clone under /root is out of another user's reach, and gpg's
# sockets want a short path.
scratch="$(mktemp -d /tmp/plotter-setup-release.XXXXXX)"
user="plotter-release-$$"
cleanup() {
  GNUPGHOME="$scratch/gnupg" gpgconf --kill all 2>/dev/null
  userdel "$user" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
chmod 755 "$scratch"
useradd --no-create-home --home-dir "$scratch/home" --shell /usr/sbin/nologin "$user" ||
  { echo "test-release: could not add the user $user"; exit 1; }
mkdir -p "$scratch/home" && chown "$user:" "$scratch/home"

# A throwaway signing key, without passphrase, in a scratch GNUPGHOME.
export GNUPGHOME="$scratch/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --quiet --passphrase '' --quick-gen-key 'plotter-setup release check <release-check@example.org>' \
  ed25519 sign 1d 2>/dev/null || { echo "test-release: gpg could not make a key"; exit 1; }
key="$(gpg --batch --with-colons --list-secret-keys 2>/dev/null | sed -n 's/^fpr:*\([0-9A-F]*\):$/\1/p' | head -n 1)"

# build_release DIR [AS-USER] [MAKE-ARGS...]: a fresh clone of the commit in
# DIR, then make dist there, as AS-USER where one is named.
build_release() {
  local dir=$1 as=${2:-}
  shift 2
  if ! git clone -q --no-hardlinks "$root" "$dir" || ! git -C "$dir" checkout -q --detach "$commit"; then
    return 1
  fi
  if [ -n "$as" ]; then
    chown -R "$as:" "$(dirname "$dir")"
    runuser -u "$as" -- env HOME="$scratch/home" make -s -C "$dir" dist "$@" >"$dir.log" 2>&1
  else
    make -s -C "$dir" dist "$@" >"$dir.log" 2>&1
  fi || { cat "$dir.log"; return 1; }
}

rm -rf "$work"
mkdir -p "$work"
first="$work/a/plotter-setup"
second="$scratch/second clone/in a/deeper folder/src"
mkdir -p "$(dirname "$first")" "$(dirname "$second")"
echo "The release of ${commit:0:12}, built twice and checked:"
begin "make dist GPG_KEY=<a throwaway key> in a clone, as root, umask 022, TZ=UTC"
(umask 022 && TZ=UTC build_release "$first" "" GPG_KEY="$key"); report "make dist in $first" $?
sleep 2
begin "make dist in a second clone elsewhere, as $user, umask 077, TZ=EST5EDT, 2 s later"
(umask 077 && TZ=EST5EDT build_release "$second" "$user"); report "make dist in $second" $?

# same_bytes DIST OTHER: OTHER holds the files of DIST, byte for byte, but
# the signature, which only DIST has.
same_bytes() {
  local status=0 name
  [ -f "$1/SHA256SUMS.asc" ] || { echo "no SHA256SUMS.asc in $1"; return 1; }
  if [ "$(find "$1" -mindepth 1 ! -name SHA256SUMS.asc -printf '%P\n' | sort)" != \
       "$(find "$2" -mindepth 1 -printf '%P\n' | sort)" ]; then
    echo "different files:"; diff <(ls "$1") <(ls "$2"); return 1
  fi
  for name in "$2"/*; do
    cmp "$name" "$1/${name##*/}" || status=1
  done
  return $status
}
begin "comparing the two clones' files"
same_bytes "$first/dist" "$second/dist"; report "both clones give the same bytes, the source RPM included" $?

# The signature verifies, and fails on a SHA256SUMS that lists another file.
signed() {
  local forged="$work/forged"
  gpg --batch --verify "$first/dist/SHA256SUMS.asc" "$first/dist/SHA256SUMS" 2>"$work/gpg.log" ||
    { cat "$work/gpg.log"; return 1; }
  grep -q "^-----BEGIN PGP SIGNATURE-----" "$first/dist/SHA256SUMS.asc" || { echo "not armoured"; return 1; }
  mkdir -p "$forged"
  # Another first digit, whichever the first hash begins with.
  sed '1{s/^0/1/;t;s/^./0/}' "$first/dist/SHA256SUMS" >"$forged/SHA256SUMS"
  ! cmp -s "$forged/SHA256SUMS" "$first/dist/SHA256SUMS" || { echo "the forgery changed nothing"; return 1; }
  ! gpg --batch --verify "$first/dist/SHA256SUMS.asc" "$forged/SHA256SUMS" 2>/dev/null ||
    { echo "the signature verifies a changed SHA256SUMS"; return 1; }
}
begin "gpg --verify SHA256SUMS.asc SHA256SUMS"
signed; report "SHA256SUMS is signed by GPG_KEY" $?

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
# from_tarball: the source tarball, unpacked where no git repository lies
# around it, builds and passes make test-native, calls itself by its version
# and makes the same release files (but the signature) as the clone.
from_tarball() {
  local unpacked="$scratch/unpacked" version tree log="$work/tarball.log"
  version="$(cat "$first/build/dist/release-version")"
  tree="$unpacked/plotter-setup-$version"
  mkdir -p "$unpacked" && tar -xzf "$first/dist/plotter-setup-$version.tar.gz" -C "$unpacked" || return 1
  [ ! -e "$tree/.git" ] || { echo "the tarball holds .git"; return 1; }
  make -C "$tree" test-native JOBS=2 >"$log" 2>&1 || { tail -n 40 "$log"; return 1; }
  [ "$("$tree/build/native/plotter-setup" --version | head -n 1)" = "plotter-setup $version" ] ||
    { echo "the tarball's build calls itself $("$tree/build/native/plotter-setup" --version | head -n 1)"; return 1; }
  make -s -C "$tree" dist >>"$log" 2>&1 || { tail -n 40 "$log"; return 1; }
  same_bytes "$first/dist" "$tree/dist"
}
begin "the source tarball unpacked elsewhere: make test-native, --version, make dist"
(unset GNUPGHOME GIT_DIR GIT_WORK_TREE && cd / && from_tarball); report "the tarball builds, tests and makes the same release without git" $?
begin "rpmbuild --rebuild of the source RPM with Fedora's CMake and flag macros"
"$here/rebuild_srpm.sh" "$first/dist"/*.src.rpm "$binary_rpm"
report "the source RPM rebuilds as Fedora builds it" $?
begin "drawing the message boxes under Wine and as GTK windows, comparing them with docs/*.png"
# The prefix outlives the clone: making one takes longer than the drawing.
SCREENSHOT_PREFIX="$root/build/release-screenshot-prefix" "$first/tests/release/check_pictures.sh"
report "docs/*.png show what the exe and the tool draw" $?

echo "release: $passed passed, $failed failed, in $SECONDS s"
[ "$failed" -eq 0 ]

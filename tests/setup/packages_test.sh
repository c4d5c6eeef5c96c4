#!/usr/bin/env bash
# .ci/packages against stand-ins of id, dpkg-query, dpkg, apt-get and sudo,
# which log their calls: what it installs, as whom, and what it prints when it
# cannot. Usage: packages_test.sh path/to/.ci/packages
set -u
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

bin=$work/bin
mkdir "$bin"
ln -s "$BASH" "$bin/bash"
fake() { printf '#!%s\n%s\n' "$BASH" "$2" >"$bin/$1"; chmod +x "$bin/$1"; }
# shellcheck disable=SC2016  # the stand-ins' bodies expand when they run
{
fake id 'echo "${FAKE_UID:-1000}"'
fake dpkg-query 'while read -r p; do [ "$p" = "${!#}" ] && { echo installed; exit 0; }; done <"$FAKE_INSTALLED"; exit 1'
fake dpkg 'echo "dpkg $*" >>"$FAKE_LOG"; [ "$1" = --print-foreign-architectures ] && echo "$FAKE_ARCHS"; exit 0'
fake apt-get 'echo "apt-get $* as $FAKE_UID" >>"$FAKE_LOG"; [ -n "$FAKE_APT_FAILS" ] && exit 100
  [ "$1" = install ] && for a; do [[ $a == -* || $a == install ]] || echo "$a" >>"$FAKE_INSTALLED"; done; exit 0'
fake sudo 'echo "sudo $*" >>"$FAKE_LOG"; [ "$FAKE_SUDO" = denied ] && { echo "sudo: a password is required" >&2; exit 1; }
  while [[ $1 == -* ]]; do shift; done; FAKE_UID=0 exec "$@"'
}

mapfile -t all < <("$script" list)
[ "${#all[@]}" -ge 10 ] || { echo "FAIL: list gave ${#all[@]} packages"; exit 1; }

# run CASE COMMAND INSTALLED-PACKAGES..., as user `uid`, for package `group`,
# with `sudo` ok or denied, foreign `archs` and `apt_fails` set by the caller.
run() {
  case=$1 command=$2
  shift 2
  printf '%s\n' "$@" >"$work/installed"
  : >"$work/log"
  FAKE_INSTALLED=$work/installed FAKE_LOG=$work/log FAKE_UID=${uid:-1000} \
    FAKE_SUDO=${sudo:-ok} FAKE_ARCHS=${archs:-} FAKE_APT_FAILS=${apt_fails:-} \
    PATH=$bin "$script" "$command" ${group:+"$group"} </dev/null >"$work/out" 2>"$work/err"
  status=$?
  log=$(<"$work/log") err=$(<"$work/err")
}
expect_status() { [ "$status" = "$1" ] || fail "exit code $status, expected $1; stderr: $err"; }
expect_log() { grep -qxF -- "$1" <<<"$log" || fail "no call '$1' in: $log"; }
expect_no_install() { ! grep -q 'apt-get\|add-architecture' <<<"$log" || fail "changed the system: $log"; }
expect_err() { grep -qF -- "$1" <<<"$err" || fail "stderr lacks '$1': $err"; }

without() {  # the packages except the named ones
  local p
  for p in "${all[@]}"; do [[ " $* " == *" $p "* ]] || echo "$p"; done
}
mapfile -t most < <(without libgtest-dev wine32:i386)

run all-present-check check "${all[@]}"
expect_status 0
[ -z "$log" ] || fail "calls: $log"

run all-present-install install "${all[@]}"
expect_status 0
expect_no_install

run missing-check check "${most[@]}"
expect_status 1
expect_no_install
expect_err "missing: libgtest-dev wine32:i386"

uid=0 run root-installs-only-the-missing install "${most[@]}"
expect_status 0
expect_log "dpkg --add-architecture i386"
expect_log "apt-get update -q as 0"
expect_log "apt-get install -y -q --no-install-recommends libgtest-dev wine32:i386 as 0"

uid=0 archs=i386 run root-with-i386-already install "${most[@]}"
expect_status 0
! grep -q add-architecture <<<"$log" || fail "added i386 again"

mapfile -t native_only < <(without acl)
uid=0 run no-i386-package-no-i386-architecture install "${native_only[@]}"
expect_status 0
! grep -q add-architecture <<<"$log" || fail "added i386 for a native package"

uid=0 apt_fails=1 run root-apt-fails install "${most[@]}"
expect_status 1
expect_err "installing failed"

run user-through-sudo install "${most[@]}"
expect_status 0
expect_log "sudo -n $script install"
expect_log "apt-get install -y -q --no-install-recommends libgtest-dev wine32:i386 as 0"

sudo=denied run user-sudo-denied install "${most[@]}"
expect_status 1
expect_no_install
expect_err "As root, run this"
expect_err "  $script install"

mv "$bin/sudo" "$work/sudo"
run user-without-sudo install "${most[@]}"
expect_status 1
expect_no_install
expect_err "  $script install"
mv "$work/sudo" "$bin/sudo"

# Each group adds the packages of one more command to those of the tests.
while IFS=: read -r name extra; do
  group=$name run "$name-group-needs-more" check "${all[@]}"
  expect_status 1
  expect_err "missing: $extra"
done <<'ROWS'
pictures:xvfb x11-apps x11-utils netpbm fonts-wine libgtk-3-dev xdotool
release:dpkg-dev lintian man-db file git rpm rpm2cpio rpmlint devscripts gnupg desktop-file-utils appstream
lint:shellcheck clang-tidy clang
bench:libbenchmark-dev
fuzz:clang libclang-rt-14-dev
tests:ansible-core bash-completion zsh fish libgtk-3-dev xvfb xdotool weston desktop-file-utils appstream
ROWS

# make dist needs the release build's tools alone: neither Wine nor i386.
mapfile -t dist < <(PATH=$bin "$script" list dist)
for package in wine wine32:i386 libgtest-dev; do
  [[ " ${dist[*]} " != *" $package "* ]] || fail "the dist group lists $package"
done
uid=0 group=dist run dist-group-installs-without-i386 install
expect_status 0
! grep -q add-architecture <<<"$log" || fail "added i386 for make dist"
expect_log "apt-get install -y -q --no-install-recommends ${dist[*]} as 0"

# make test-native needs the native suites' packages alone: neither Wine,
# nor i386, nor the Windows build's compiler.
mapfile -t native < <(PATH=$bin "$script" list native)
for package in wine wine32:i386 g++-mingw-w64-i686-win32 icoutils; do
  [[ " ${native[*]} " != *" $package "* ]] || fail "the native group lists $package"
done
for package in g++ libgtest-dev libacl1-dev strace; do
  [[ " ${native[*]} " == *" $package "* ]] || fail "the native group lacks $package"
done
uid=0 group=native run native-group-installs-without-i386 install "${native[@]:1}"
expect_status 0
! grep -q add-architecture <<<"$log" || fail "added i386 for make test-native"
expect_log "apt-get install -y -q --no-install-recommends ${native[0]} as 0"

# make run-desktop needs the tool's and the window program's build alone.
mapfile -t desktop < <(PATH=$bin "$script" list desktop)
for package in wine wine32:i386 g++-mingw-w64-i686-win32 libgtest-dev; do
  [[ " ${desktop[*]} " != *" $package "* ]] || fail "the desktop group lists $package"
done
for package in g++ nlohmann-json3-dev libgtk-3-dev; do
  [[ " ${desktop[*]} " == *" $package "* ]] || fail "the desktop group lacks $package"
done

group=nosuch run unknown-group install "${all[@]}"
expect_status 2
expect_no_install
expect_err "unknown group: nosuch"

mv "$bin/dpkg-query" "$work/dpkg-query"
run not-debian install "${most[@]}"
expect_status 1
expect_no_install
[ -z "$log" ] || fail "calls: $log"
expect_err "SKIP_PACKAGE_CHECK=1"
mv "$work/dpkg-query" "$bin/dpkg-query"

echo "$failures failure(s)"
[ "$failures" = 0 ]

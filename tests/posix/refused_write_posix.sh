#!/usr/bin/env bash
# A refused write says on stderr, in one line before the unchanged error
# box, which Linux file it was, which step failed, why, and what to do: for
# a file of another user (root only: it runs the tool as a second user), a
# read-only file, a folder in the file's place, another user's link in a
# world-writable folder (root only), a full disk and a failing sync (both
# preloaded). The lock held past its patience is checked in
# process (profile_write_test.cpp), since the patience is 30 s here.
# Usage: refused_write_posix.sh plotter-setup failing_sync.so full_disk.so
set -u
tool=$1
failing_sync=$2
full_disk=$3
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

box_head='== Application Error ==
Exception EIniFileException in module plotter-setup at '
box_tail='.
Unable to write to C:\windows\System\kelto.ini.
[OK] '

# check CASE EXPECTED-LINE [COMMAND-PREFIX...]: runs the tool on a prefix
# whose kelto.ini arrange() laid out; stderr must be the line, then the box.
check() {
  case=$1
  local expected="plotter-setup: $2"
  shift 2
  prefix=$work/$case
  kelto=$prefix/drive_c/windows/system/kelto.ini
  mkdir -p "$prefix/drive_c/windows/system"
  arrange
  local before
  before=$(ls -la "$prefix/drive_c/windows/system"; cat "$kelto" 2>/dev/null)
  printf 'y\n' | env WINEPREFIX="$prefix" "$@" "$tool" >"$work/out" 2>"$work/err"
  local status=$?
  [ "$status" = 1 ] || fail "exit code $status, expected 1"
  local err
  err=$(cat "$work/err")
  # The raising address is the build's own.
  [[ $err == "$expected"$'\n'"$box_head"????????"$box_tail" ]] || fail "stderr is not the line and the box:
$err
expected:
$expected"
  [ "$before" = "$(ls -la "$prefix/drive_c/windows/system"; cat "$kelto" 2>/dev/null)" ] ||
    fail "the folder or the file changed"
}

old() { printf '[Plotter Settings]\r\nPort=1\r\n' >"$kelto"; }

if [ "$(id -u)" = 0 ] && command -v setpriv >/dev/null; then
  arrange() {
    old
    chown -R 4001:4001 "$prefix"
    chown 0:0 "$kelto"
    chmod 755 "$work"
  }
  check root-owned "cannot write '$work/root-owned/drive_c/windows/system/kelto.ini': Permission denied (the file belongs to root; ask its owner, or run as that user)" \
    setpriv --reuid=4001 --regid=4001 --clear-groups
else
  echo "skipped [root-owned]: making a file of another user needs root and setpriv"
fi

if [ "$(id -u)" = 0 ]; then
  # Root's kelto.ini leads to a link that user 4001 put in a sticky,
  # world-writable folder: refused as the kernel refuses it with
  # fs.protected_symlinks=1, whatever this machine's setting; so is --check.
  arrange() {
    mkdir -m 1777 "$prefix/shared"
    printf '[Plotter Settings]\r\nPort=1\r\n' >"$prefix/victim.ini"
    ln -s ../../../shared/kelto.ini "$kelto"
    ln -s ../victim.ini "$prefix/shared/kelto.ini"
    chown -h 4001:4001 "$prefix/shared/kelto.ini"
  }
  shared=$(realpath "$work")/shared-link/shared
  check shared-link "cannot look up '$work/shared-link/drive_c/windows/system/kelto.ini': '$shared/kelto.ini' is a link in the world-writable folder '$shared' that belongs to user 4001, not to you or the folder's owner: it is not followed (if it leads where it should, have it made by you or the folder's owner)"
  [ "$(cat "$prefix/victim.ini")" = $'[Plotter Settings]\r\nPort=1\r' ] || fail "the link was followed"
  env WINEPREFIX="$prefix" "$tool" --check >"$work/out" 2>"$work/err"
  status=$?
  [ "$status" = 2 ] || fail "--check exit code $status, expected 2 (cannot tell)"
  [ "$(cat "$work/err")" = "plotter-setup: cannot read '$work/shared-link/drive_c/windows/system/kelto.ini': '$shared/kelto.ini' is a link in the world-writable folder '$shared' that belongs to user 4001, not to you or the folder's owner: it is not followed" ] ||
    fail "--check says: $(cat "$work/err")"
else
  echo "skipped [shared-link]: a link of another user needs root"
fi

arrange() { old; chmod 444 "$kelto"; }
check read-only "cannot write '$work/read-only/drive_c/windows/system/kelto.ini': the file is read-only (make it writable with chmod u+w, then run again)"

arrange() { mkdir "$kelto"; }
check folder "cannot write '$work/folder/drive_c/windows/system/kelto.ini': Is a directory (a folder stands where the file belongs; move it away)"

arrange() { :; }
check full-disk "cannot write '$work/full-disk/drive_c/windows/system/kelto.ini': No space left on device (free some space on that disk, then run again)" \
  LD_PRELOAD="$full_disk"

arrange() { old; }
check failing-sync "cannot sync '$work/failing-sync/drive_c/windows/system/kelto.ini' to disk: Input/output error (the disk may be failing; the file is as it was)" \
  LD_PRELOAD="$failing_sync"

echo "$failures failure(s)"
[ "$failures" = 0 ]

#!/usr/bin/env bash
# The built tool under faults of the file system it writes to: a full disk,
# a file-size limit and a read-only file system. Each must end in the error
# box and exit code 1, with the old kelto.ini intact and nothing else left.
# Mounting needs root; elsewhere the test is skipped (exit code 77).
# Usage: faults_posix.sh path/to/plotter-setup
set -u
tool=$1
[ "$(id -u)" = 0 ] || { echo "skipped: mounting a tmpfs needs root"; exit 77; }
mnt=$(mktemp -d)
logs=$(mktemp -d)  # off the faulty file system
mount -t tmpfs -o size=512k tmpfs "$mnt" || { echo "skipped: cannot mount"; exit 77; }
trap 'umount "$mnt"; rmdir "$mnt"; rm -rf "$logs"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

prefix=$mnt/prefix
system=$prefix/drive_c/windows/system
mkdir -p "$system"
original=$mnt/original.ini
{
  printf '; years of settings\r\n[Plotter Settings]\r\nPort=1\r\n'
  for i in $(seq 1 4000); do printf '[Job %d]\r\nPen=%d\r\n' "$i" "$i"; done
} >"$original"   # about 70 KiB

# run [shell prefix...]: one run answered Yes against a fresh copy.
run() {
  cp "$original" "$system/kelto.ini"
  printf 'y\n' | WINEPREFIX=$prefix "$@" "$tool" >"$logs/out" 2>"$logs/err"
  status=$?
}

expect_refused() {
  [ "$status" = 1 ] || fail "exit code $status, expected 1"
  grep -q '^Exception EIniFileException in module plotter-setup at [0-9A-F]\{8\}\.$' "$logs/err" ||
    fail "no error box: $(cat "$logs/err")"
  ! grep -q 'Settings applied' "$logs/out" || fail "notice shown"
  cmp -s "$original" "$system/kelto.ini" || fail "kelto.ini changed"
  [ "$(ls -A "$system")" = kelto.ini ] || fail "left behind: $(ls -A "$system")"
}

case=full-disk
cp "$original" "$system/kelto.ini"
dd if=/dev/zero of="$mnt/filler" bs=1k 2>/dev/null  # until the disk is full
run
expect_refused
rm -f "$mnt/filler"

case=file-size-limit   # in KiB; the tool must fail the write, not die of SIGXFSZ
run bash -c 'ulimit -f 40 && exec "$0"'
expect_refused

case=read-only-file-system
cp "$original" "$system/kelto.ini"
mount -o remount,ro "$mnt"
printf 'y\n' | WINEPREFIX=$prefix "$tool" >"$logs/out" 2>"$logs/err"
status=$?
mount -o remount,rw "$mnt"
expect_refused

case=enough-room   # the same file system, healthy: the run succeeds
run
[ "$status" = 0 ] || fail "exit code $status: $(cat "$logs/err")"

echo "$failures failure(s)"
[ "$failures" = 0 ]

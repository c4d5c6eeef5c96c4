#!/usr/bin/env bash
# The built tool under faults of the file system it writes to: a full disk,
# a file-size limit, a read-only file system, and one system call of each
# step of a write failing with EIO (strace's fault injection), whether the
# write replaces the file, edits it in place or creates it. Each must end in
# the error box and exit code 1, with the old kelto.ini intact (or none, as
# before) and nothing else left, however often it is retried.
# The file system is a small tmpfs of the test's own, or, with
# PLOTTER_TEST_SCRATCH set, the one mounted there: it is filled and made
# read-only for a moment, so it must be an empty file system of its own.
# Mounting needs root; elsewhere the test is skipped (exit code 77).
# Usage: faults_posix.sh path/to/plotter-setup
set -u
tool=$1
[ "$(id -u)" = 0 ] || { echo "skipped: mounting a tmpfs needs root"; exit 77; }
command -v strace >/dev/null || { echo "skipped: no strace"; exit 77; }
logs=$(mktemp -d)  # off the faulty file system
# The test works in $mnt, on the file system mounted at $root.
root=${PLOTTER_TEST_SCRATCH:-}
if [ -n "$root" ]; then
  if ! findmnt --mountpoint "$root" >/dev/null || find "$root" -mindepth 1 -maxdepth 1 ! -name lost+found | grep -q .; then
    echo "skipped: $root is not an empty file system of its own, which this test would fill"
    rm -rf "$logs"
    exit 77
  fi
  mnt=$(mktemp -d -p "$root")
  trap 'rm -rf "$mnt" "$logs"' EXIT
else
  mnt=$(mktemp -d)
  root=$mnt
  mount -t tmpfs -o size=512k tmpfs "$mnt" || { echo "skipped: cannot mount"; exit 77; }
  trap 'umount "$mnt"; rmdir "$mnt"; rm -rf "$logs"' EXIT
fi
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

prefix=$mnt/prefix
system=$prefix/drive_c/windows/system
mkdir -p "$system"
# The user's journal folder on the faulty file system too, made already, so
# that each run's first folder sync is its journal's.
export XDG_STATE_HOME=$mnt/state
mkdir -p "$XDG_STATE_HOME"
mkdir -m 0700 "$XDG_STATE_HOME/plotter-setup"
original=$mnt/original.ini
{
  printf '; years of settings\r\n[Plotter Settings]\r\nPort=1\r\n'
  for i in $(seq 1 4000); do printf '[Job %d]\r\nPen=%d\r\n' "$i" "$i"; done
} >"$original"   # about 70 KiB
# Padded to whole pages, so that the first new line needs a block of its own
# and a full disk refuses it.
size=$(stat -c %s "$original")
printf '; %s\r\n' "$(head -c $(((4096 - (size + 4) % 4096) % 4096)) /dev/zero | tr '\0' x)" >>"$original"

# run [shell prefix...]: one run answered Yes against a fresh copy.
run() {
  cp "$original" "$system/kelto.ini"
  printf 'y\n' | WINEPREFIX=$prefix "$@" "$tool" >"$logs/out" 2>"$logs/err"
  status=$?
}

# traced strace-options...: the tool under strace, answered Yes. LeakSanitizer
# cannot work under ptrace, so a sanitizer build runs without it here.
traced() {
  printf 'y\n' | ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 \
    WINEPREFIX=$prefix strace -f -o /dev/null "$@" "$tool" >"$logs/out" 2>"$logs/err"
  status=$?
}

expect_refused() {
  [ "$status" = 1 ] || fail "exit code $status, expected 1"
  grep -q '^Exception EIniFileException in module plotter-setup at [0-9A-F]\{8\}\.$' "$logs/err" ||
    fail "no error box: $(cat "$logs/err")"
  ! grep -q 'Settings applied' "$logs/out" || fail "notice shown"
  cmp -s "$original" "$system/kelto.ini" || fail "kelto.ini changed"
  [ "$(ls -A "$system")" = kelto.ini ] || fail "left behind: $(ls -A "$system")"
  [ "$(ls -A "$prefix")" = drive_c ] || fail "left behind: $(ls -A "$prefix")"
}

case=full-disk
cp "$original" "$system/kelto.ini"
dd if=/dev/zero of="$mnt/filler" bs=1k 2>/dev/null  # until the disk is full
# Writeback hands back blocks that ext4 held for delayed allocation: take
# those too, or the disk is full only until the flusher has run.
for ((n = 0; n < 10000; n++)); do
  sync -f "$mnt"
  dd if=/dev/zero of="$mnt/filler.$n" bs=1k count=1 conv=fsync 2>/dev/null || break
done
run
expect_refused
rm -f "$mnt"/filler*

case=file-size-limit   # in KiB; the tool must fail the write, not die of SIGXFSZ
run bash -c 'ulimit -f 40 && exec "$0"'
expect_refused

case=read-only-file-system
cp "$original" "$system/kelto.ini"
mount -i -o remount,ro "$root"   # -i: FUSE's mount helper cannot remount
printf 'y\n' | WINEPREFIX=$prefix "$tool" >"$logs/out" 2>"$logs/err"
status=$?
mount -i -o remount,rw "$root"
expect_refused

# Each step of the first write failing once: "how|call:nth". A replace is
# the copy's fsync, its rename and the folder's fsync (then the old bytes go
# back into the new file); an edit in place (a second hard link) its
# reservation, its undo journal's write, sync and folder sync, then its own
# write and sync; a new file its fsync, link and folder fsync.
while IFS='|' read -r how fault; do
  case=$how-$fault
  call=${fault%:*}
  rm -f "$mnt/second" "$system/kelto.ini"
  if [ "$how" != new ]; then cp "$original" "$system/kelto.ini"; fi
  if [ "$how" = in-place ]; then ln "$system/kelto.ini" "$mnt/second"; fi
  traced -e trace="$call" -e inject="$call:error=EIO:when=${fault#*:}"
  if [ "$how" = new ]; then
    [ "$status" = 1 ] || fail "exit code $status, expected 1"
    [ -z "$(ls -A "$system")" ] || fail "left behind: $(ls -A "$system")"
  else
    expect_refused
  fi
done <<'ROWS'
replace|fsync:1
replace|renameat:1
replace|fsync:2
in-place|fallocate:1
in-place|pwritev:1
in-place|fdatasync:1
in-place|fsync:1
in-place|pwritev:2
in-place|fdatasync:2
new|fsync:1
new|linkat:1
new|fsync:2
ROWS
rm -f "$mnt/second"

# A rename that the file system refuses (as over a mount point, or in an
# append-only folder the checks missed) turns each write into an edit in
# place: the run succeeds, the inode stays, and no copy is left behind.
for error in EBUSY EPERM; do
  case=rename-refused-with-$error
  cp "$original" "$system/kelto.ini"
  inode=$(stat -c %i "$system/kelto.ini")
  traced -e trace=renameat -e inject="renameat:error=$error"
  [ "$status" = 0 ] || fail "exit code $status: $(cat "$logs/err")"
  [ "$(stat -c %i "$system/kelto.ini")" = "$inode" ] || fail "replaced, not edited in place"
  [ "$(ls -A "$system")" = kelto.ini ] || fail "left behind: $(ls -A "$system")"
done

case=in-place-retried-on-a-failing-disk   # every sync fails, twice over
cp "$original" "$system/kelto.ini"
ln "$system/kelto.ini" "$mnt/second"
for _ in 1 2; do
  traced -e trace=fsync,fdatasync -e inject=fsync,fdatasync:error=EIO
  expect_refused
done
rm -f "$mnt/second"

case=enough-room   # the same file system, healthy: the run succeeds
run
[ "$status" = 0 ] || fail "exit code $status: $(cat "$logs/err")"

echo "$failures failure(s)"
[ "$failures" = 0 ]

#!/usr/bin/env bash
# The crash-point sweep: the built tool, run with --yes, is stopped at the
# entry of one system call after another (crash_point), on each path a
# write takes: replacing kelto.ini (an unnamed temporary), creating it,
# replacing it through the named temporary (.kelto.ini.pending, as where
# O_TMPFILE fails), and editing it in place (a hard-linked file). At each
# stop the file must hold its old bytes plus the first k of the run's 22
# writes (or be missing where there was none); the next run must then exit
# 0 with every write made and no leftover.
#   kill model:  SIGKILL at the stop; the file as the kernel holds it.
#   power model: on an ext4, an xfs and a btrfs loop image mounted commit=600 with
#                vm.dirty_writeback_centisecs=0 (restored afterwards), the
#                image's backing file is copied at the stop (what the disk
#                held), also after writing back kelto.ini's dirty pages
#                without a journal commit (xfs_io sync_range), as the flusher
#                or fdatasync itself may; the copy is mounted, judged and
#                run on.
#   shutdown:    on an xfs image, the file system shut down at the stop
#                (xfs_io -x -c shutdown) and the run let go on; a run that
#                says it succeeded must find every write on disk once the
#                image is mounted again.
# The file on disk changes only through a call that writes, syncs, names,
# cuts or reserves: stopping at the call after each such one (and at the
# first) reaches every state a crash can leave. To fit in about ten minutes
# on two cores the sweep samples those stops: the kill model takes all of
# the edit in place's and every second of the other paths'; the power
# model every fourth of the edit in place's and every sixth of the others',
# the shutdown model every sixth and tenth; and on the edit in place every
# model also stops after each of its own and its journal's writes, cuts
# and syncs.
# Needs root; skips with one line otherwise, and skips a file system whose
# tools or kernel support are missing.
# Usage: run.sh BUILD_FOLDER [kill|ext4|xfs|btrfs|shutdown...]   (its native/ build made)
# CRASH_PATHS: the paths to sweep (default: replace new named in-place).
set -uo pipefail

say() { printf 'test-crash: %s\n' "$*"; }

if [ "$(id -u)" != 0 ]; then
  say "skipped: mounting file system images needs root"
  exit 0
fi
build=$(realpath "${1:?usage: run.sh BUILD_FOLDER [kill|ext4|xfs|btrfs|shutdown...]}")
shift
models=("$@")
[ $# -gt 0 ] || models=(kill ext4 xfs btrfs shutdown)
tool=$build/native/plotter-setup
driver=$build/native/tests/crash/crash_point
for file in "$tool" "$driver"; do
  [ -x "$file" ] || { say "no $file: build the native preset first"; exit 2; }
done
work=$build/crash
# One sweep at a time: two would share the images and the writeback setting.
exec 9>"$build/crash.lock"
flock -n 9 || { say "another sweep runs in $build"; exit 2; }
failures=0
points=0
torn=0  # torn right after the crash, with the journal that undoes it

# Mounts made here, unmounted whatever happens; the writeback setting put
# back as it was.
writeback=/proc/sys/vm/dirty_writeback_centisecs
saved_writeback=$(cat "$writeback")
cleanup() {
  local point
  for point in "$work/copy" "$work/live"; do
    findmnt --mountpoint "$point" >/dev/null 2>&1 && { umount "$point" || umount -l "$point"; }
  done
  echo "$saved_writeback" >"$writeback"
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
rm -rf "$work"
mkdir -p "$work/live" "$work/copy"

# The old kelto.ini of every path but the new file: about 4 KiB, with a
# section after [Plotter Settings] and values that grow and shrink, so that
# an edit in place moves bytes that belong to other settings.
seed=$work/seed.ini
{
  printf '; Plotter application settings\r\n[Plotter Settings]\r\n'
  printf 'Default Plotter=Another Plotter With A Long Name\r\nPort=1\r\nBaud Rate=12\r\n'
  printf 'Custom Plotter: Pen Up=UP;PU;\r\n'
  printf '[Recent Files]\r\n'
  for i in $(seq 1 80); do printf 'File%d=C:\\Drawings\\plan-%03d.plt\r\n' "$i" "$i"; done
  printf '[Window]\r\nLeft=10\r\nTop=20\r\n'
} >"$seed"

# The undo journal lives in the user's state folder, ROOT/state here
# (XDG_STATE_HOME), on the image with the file, so that a copy of the
# image holds both.
# prepare PATH ROOT: lays out a prefix in ROOT for the path PATH; sets
# `file`, `old` (the seed, or "-") and `options` (the driver's).
prepare() {
  local path=$1 root=$2
  rm -rf "$root/prefix" "$root/link.ini" "$root/state"
  mkdir -p "$root/prefix/drive_c/windows/system"
  file=$root/prefix/drive_c/windows/system/kelto.ini
  old=$seed options=()
  case $path in
    new) old=- ;;
    replace) cp "$seed" "$file" ;;
    named) cp "$seed" "$file"; options=(--no-tmpfile) ;;
    in-place) cp "$seed" "$file"; ln "$file" "$root/link.ini" ;;  # a second name: no replace
  esac
}

# The stops of one run of PATH, one a line: the first call, and of the
# calls after one that may change files every EVERYth; on the in-place path
# also every one after the edit's and its journal's writes, cuts and syncs
# (pwritev, ftruncate, fdatasync, fsync).
stops() {
  local path=$1 every=$2
  prepare "$path" "$work/live"
  XDG_STATE_HOME=$work/live/state WINEPREFIX=$work/live/prefix "$driver" trace "${options[@]}" -- "$tool" --yes 2>/dev/null |
    awk -v every="$every" -v inplace="$([ "$path" = in-place ] && echo 1)" '
      NR == 1 { print 1 }
      $1 == "change" {
        edit = inplace && ($3 == 296 || $3 == 77 || $3 == 75 || $3 == 74)
        if (edit || changes++ % every == 0) print $2 + 1
      }' | sort -n -u
}

fail() {
  say "FAIL [$model $path at call $n${variant:+, $variant}]: $*"
  failures=$((failures + 1))
}

# after_crash ROOT: judges the file a crash left under ROOT, runs the tool
# again there and judges what it leaves. A torn file passes only where
# --check cannot tell (exit 2), which it does where an undo journal shows
# the tear that the next run undoes.
after_crash() {
  local root=$1 verdict status
  if ! verdict=$("$driver" judge "$old" "$file"); then
    XDG_STATE_HOME=$root/state WINEPREFIX=$root/prefix "$tool" --check >"$work/out" 2>&1
    status=$?
    [ "$status" = 2 ] || fail "after the crash: $verdict; --check exits $status: $(cat "$work/out")"
    torn=$((torn + 1))
  fi
  XDG_STATE_HOME=$root/state WINEPREFIX=$root/prefix "$tool" --yes >"$work/out" 2>&1
  status=$?
  [ "$status" = 0 ] || fail "the next run exited $status: $(cat "$work/out")"
  verdict=$("$driver" judge "$old" "$file" --complete) || fail "after the next run: $verdict"
  local left
  left=$(find "$(dirname "$file")" -mindepth 1 -maxdepth 1 ! -name kelto.ini -printf '%f\n'
         find "$root/prefix" -mindepth 1 -maxdepth 1 ! -name drive_c -printf '%f\n'
         find "$root/state" -mindepth 1 ! -type d -printf '%P\n' 2>/dev/null)
  [ -z "$left" ] || fail "the next run left $left"
}

sweep_kill() {
  local path=$1 every=$2 n
  for n in $(stops "$path" "$every"); do
    prepare "$path" "$work/live"
    XDG_STATE_HOME=$work/live/state WINEPREFIX=$work/live/prefix "$driver" stop "$n" "${options[@]}" -- "$tool" --yes \
      >/dev/null 2>&1
    after_crash "$work/live"
    points=$((points + 1))
  done
}

# mount_image FS IMAGE POINT [OPTIONS]
mount_image() {
  local fs=$1 image=$2 point=$3 extra=${4:-}
  case $fs in
    ext4) mount -o "loop,commit=600,noinit_itable$extra" "$image" "$point" ;;
    xfs) mount -o "loop,nouuid$extra" "$image" "$point" ;;
    # A copy of a mounted btrfs mounts beside it with a temporary fsid.
    btrfs) mount -o "loop,commit=600$extra" "$image" "$point" ;;
  esac
}

sweep_power() {
  local fs=$1 path=$2 every=$3 image=$work/$1.img copy=$work/copy.img n variants
  # Only an edit in place leaves kelto.ini's own pages dirty.
  variants=("")
  [ "$path" = in-place ] && variants+=("pages written back")
  for n in $(stops "$path" "$every"); do
    for variant in "${variants[@]}"; do
      prepare "$path" "$work/live"
      sync -f "$work/live"
      local hook="cp --sparse=always '$image' '$copy'"
      [ -n "$variant" ] &&
        hook="xfs_io -c 'sync_range -w 0 0' -c 'sync_range -a 0 0' '$file' 2>/dev/null; $hook"
      XDG_STATE_HOME=$work/live/state WINEPREFIX=$work/live/prefix "$driver" stop "$n" "${options[@]}" --hook "$hook" \
        -- "$tool" --yes >/dev/null 2>&1
      if ! mount_image "$fs" "$copy" "$work/copy"; then
        fail "the copy of the image does not mount"
        continue
      fi
      prepare_file_only "$path" "$work/copy"
      after_crash "$work/copy"
      umount "$work/copy"
      points=$((points + 1))
    done
  done
  variant=
}

# The shutdown model: the file system shut down at the stop (xfs_io -x -c
# shutdown) and the run let go on; once it is mounted again, a run that
# said it succeeded must have left every write on disk.
sweep_shutdown() {
  local path=$1 every=$2 image=$work/xfs.img n said status verdict
  for n in $(stops "$path" "$every"); do
    prepare "$path" "$work/live"
    sync -f "$work/live"
    said=$(XDG_STATE_HOME=$work/live/state WINEPREFIX=$work/live/prefix "$driver" stop "$n" "${options[@]}" \
      --hook "xfs_io -x -c shutdown '$work/live'" --go-on -- "$tool" --yes 2>/dev/null)
    status=$(sed -n 's/^exit //p' <<<"$said")
    if ! { umount "$work/live" && mount_image xfs "$image" "$work/live"; }; then
      fail "the image does not mount again"
      return
    fi
    prepare_file_only "$path" "$work/live"
    if [ "$status" = 0 ]; then
      verdict=$("$driver" judge "$old" "$file" --complete) ||
        fail "the run exited 0 over a shut down file system: $verdict"
    fi
    after_crash "$work/live"
    points=$((points + 1))
  done
}

# Sets `file` and `old` for PATH under ROOT without touching it.
prepare_file_only() {
  file=$2/prefix/drive_c/windows/system/kelto.ini
  old=$seed
  [ "$1" = new ] && old=-
}

missing_support() {
  local fs=$1
  case $fs in
    ext4) command -v mkfs.ext4 >/dev/null || { echo "no mkfs.ext4 (Debian package e2fsprogs)"; return; } ;;
    xfs) command -v mkfs.xfs >/dev/null || { echo "no mkfs.xfs (Debian package xfsprogs)"; return; } ;;
    btrfs) command -v mkfs.btrfs >/dev/null || { echo "no mkfs.btrfs (Debian package btrfs-progs)"; return; } ;;
  esac
  command -v xfs_io >/dev/null || { echo "no xfs_io (Debian package xfsprogs)"; return; }
  grep -qw "$fs" /proc/filesystems || modprobe -q "$fs" 2>/dev/null
  grep -qw "$fs" /proc/filesystems || echo "the kernel has no $fs"
}

read -r -a paths <<<"${CRASH_PATHS:-replace new named in-place}"
for model in "${models[@]}"; do
  start=$SECONDS before_points=$points before_failures=$failures before_torn=$torn
  case $model in
    kill)
      for path in "${paths[@]}"; do
        every=2
        [ "$path" = in-place ] && every=1
        sweep_kill "$path" "$every"
      done ;;
    ext4 | xfs | btrfs)
      why=$(missing_support "$model")
      if [ -n "$why" ]; then say "$model: skipped: $why"; continue; fi
      image=$work/$model.img
      truncate -s 300M "$image"
      case $model in
        ext4) mkfs.ext4 -q -F -O has_journal "$image" ;;
        xfs) mkfs.xfs -q -f "$image" ;;
        btrfs) mkfs.btrfs -q -f "$image" >/dev/null ;;
      esac
      mount_image "$model" "$image" "$work/live" || { say "$model: skipped: cannot mount"; continue; }
      echo 0 >"$writeback"
      for path in "${paths[@]}"; do
        every=6
        [ "$path" = in-place ] && every=4
        # Each btrfs stop mounts a copy, which costs several times ext4's.
        [ "$model" = btrfs ] && every=$((every * 3))
        sweep_power "$model" "$path" "$every"
      done
      echo "$saved_writeback" >"$writeback"
      umount "$work/live"
      rm -f "$image" "$work/copy.img" ;;
    shutdown)
      why=$(missing_support xfs)
      if [ -n "$why" ]; then say "$model: skipped: $why"; continue; fi
      image=$work/xfs.img
      truncate -s 300M "$image" && mkfs.xfs -q -f "$image"
      mount_image xfs "$image" "$work/live" || { say "$model: skipped: cannot mount"; continue; }
      for path in "${paths[@]}"; do
        every=10
        [ "$path" = in-place ] && every=6
        sweep_shutdown "$path" "$every"
      done
      umount "$work/live"
      rm -f "$image" ;;
    *) say "unknown model: $model"; exit 2 ;;
  esac
  say "$model: $((points - before_points)) crash points, $((failures - before_failures)) failed, $((torn - before_torn)) torn and undone by the next run ($((SECONDS - start)) s)"
done
[ "$failures" = 0 ]

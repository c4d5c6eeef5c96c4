#!/usr/bin/env bash
# Pairs of the built tool writing one kelto.ini at once, each pair of two
# writers that reach the file differently, started together a round of
# pairs at a time on a fresh copy of one old file:
#   search-only    the file's System folder is root's with mode 711, so a
#                  second user's writer may search it but not read it: it
#                  can only lock the file and edit it in place; root's
#                  writer reaches the same folder through its own prefix
#                  and replaces the file (a new file renamed over the name).
#                  Needs root, useradd and setpriv.
#   ntfs-root-and-below
#                  a hard-linked kelto.ini on ntfs-3g, whose names lock
#                  apart: one name in the file system's root folder (the
#                  System folder of one prefix), the other in the System
#                  folder of a prefix below it. Needs PLOTTER_TEST_SCRATCH
#                  on an ntfs-3g mount, as make test-filesystems gives.
# Each writer must exit 0 with "Settings applied" and nothing on stderr
# but the notice that it waits, and end within a time well short of the
# lock's patience (30 s), else it counts as stuck; after each round the
# file must hold every setting and every other byte of the old file, and
# no name may be left beside it.
# A round with a stuck writer is the last: each would cost that time.
# Usage: writer_pairs.sh plotter-setup ROW [PAIRS [AT_ONCE]]
#   (default 200 pairs; one at a time in the search-only row, where a
#   replacing writer running alone beside the other starves it most often,
#   20 at once on ntfs-3g, where crossed lock orders need a crowd)
set -u
tool=$(realpath "$1")
row=$2
case $row in
  search-only) at_once=1 ;;
  ntfs-root-and-below) at_once=20 ;;
  *) echo "unknown row: $row"; exit 2 ;;
esac
pairs=${3:-200}
at_once=${4:-$at_once}
stuck_after=20  # seconds
skip() { echo "skipped: $*"; exit 77; }

# The old file: settings before and after the profile's section, and in
# it three of the profile's keys with other values and one key of its own.
head=$'; Plotter application settings\r\n[Window]\r\nLeft=10\r\nTop=20\r\n'
old_section=$'[Plotter Settings]\r\nDefault Plotter=Another Plotter With A Long Name\r\nPort=1\r\nPen Count=8\r\nBaud Rate=12\r\n'
tail=$'[Recent Files]\r\n'
for i in $(seq 1 60); do tail+="File$i=C:\\Drawings\\plan-$i.plt"$'\r\n'; done
new_section=$'[Plotter Settings]\r
Default Plotter=Custom Plotter\r
Port=3\r
Pen Count=8\r
Baud Rate=4\r
Page Feed=0\r
Return to Start=0\r
Rotate=0\r
Data Bits=4\r
Flow Control=2\r
Parity=2\r
Stop Bits=0\r
RTS=1\r
DTR=1\r
Custom Plotter: Units Per MM=4000\r
Custom Plotter: Absolute=1\r
Custom Plotter: Initialization=;:H A L0 ECN U U0,0\r
Custom Plotter: Pen Up=U\r
Custom Plotter: Pen Down=D\r
Custom Plotter: Terminator= \r
Custom Plotter: Delimeter=,\r
Custom Plotter: EndOfFile=U @ ;:H A L0 ECN U U0,0\r
OverCut=0\r
'

user=
root_file=
cleanup() {
  [ -z "$root_file" ] || rm -f "$root_file" "$(dirname "$root_file")"/.kelto.ini*
  [ -z "${work:-}" ] || rm -rf "$work"
  [ -z "$user" ] || userdel "$user" 2>/dev/null
}
trap cleanup EXIT

# Lays out the two prefixes of the row: `first` and `second` are their
# folders, `file` and `other` the file by each prefix's System folder,
# `as_first` and `as_second` what runs each writer, `folders` the folders
# that must hold nothing but the file (and drive_c) after a round.
case $row in
  search-only)
    [ "$(id -u)" = 0 ] || skip "a writer of another user needs root"
    for command in useradd setpriv; do
      command -v "$command" >/dev/null || skip "a writer of another user needs useradd and setpriv"
    done
    work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")  # else in $TMPDIR or /tmp
    chmod 711 "$work"
    user=pairs$$
    useradd -M -d "$work/user" "$user" 2>/dev/null || { user=; skip "useradd failed"; }
    # The build may lie in a folder only its owner can enter (a 0700 home).
    cp "$tool" "$work/plotter-setup"
    tool=$work/plotter-setup
    first=$work/user  # the user's prefix, its System folder search-only
    mkdir -p "$first/drive_c/windows/system"
    chown -R "$user:" "$first"
    chown root: "$first/drive_c/windows/system"
    chmod 711 "$first/drive_c/windows/system"
    as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups "$@"; }
    if ! as_user test -x "$first/drive_c/windows/system"; then
      skip "another user cannot reach $work: a folder above it is closed to others"
    elif as_user ls "$first/drive_c/windows/system" >/dev/null 2>&1; then
      skip "the file system lets every user read a folder of mode 711"
    fi
    second=$work/root  # root's prefix, its drive_c the user's
    mkdir "$second"
    ln -s "$first/drive_c" "$second/drive_c"
    file=$first/drive_c/windows/system/kelto.ini
    other=$file
    as_first() { as_user "$@"; }
    as_second() { "$@"; }
    folders=("$first/drive_c/windows/system" "$first" "$second")
    ;;
  ntfs-root-and-below)
    [ -n "${PLOTTER_TEST_SCRATCH:-}" ] ||
      skip "needs PLOTTER_TEST_SCRATCH on an ntfs-3g mount (make test-filesystems)"
    fs_root=$(findmnt -n -o TARGET -T "$PLOTTER_TEST_SCRATCH")
    fs_type=$(findmnt -n -o FSTYPE -T "$PLOTTER_TEST_SCRATCH")
    case $fs_type in
      fuse | fuseblk) ;;
      *) skip "needs PLOTTER_TEST_SCRATCH on an ntfs-3g mount, not on $fs_type" ;;
    esac
    [ ! -e "$fs_root/kelto.ini" ] || { echo "$fs_root/kelto.ini is in the way"; exit 1; }
    work=$(mktemp -d -p "$PLOTTER_TEST_SCRATCH")
    first=$work/top  # its System folder is the file system's root
    mkdir -p "$first/drive_c/windows"
    ln -s "$fs_root" "$first/drive_c/windows/system"
    second=$work/below
    mkdir -p "$second/drive_c/windows/system"
    file=$fs_root/kelto.ini
    root_file=$file
    other=$second/drive_c/windows/system/kelto.ini
    as_first() { "$@"; }
    as_second() { "$@"; }
    folders=("$second/drive_c/windows/system" "$first" "$second")
    ;;
esac

expected=$work/expected.ini
printf '%s' "$head$new_section$tail" >"$expected"

# A fresh old file for a round.
lay_out() {
  rm -f "$file" "$other"
  printf '%s' "$head$old_section$tail" >"$file"
  case $row in
    search-only)
      chown "$user:" "$file"
      chmod 644 "$file"
      # Held open, the old file keeps its inode number from a new one.
      exec 8<"$file"
      old_inode=$(stat -c %i "$file") ;;
    ntfs-root-and-below) ln "$file" "$other" ;;
  esac
}

failures=0   # pairs with a writer that failed or stuck
stuck=0      # writers that did not end in time
damaged=0    # rounds that left another file or a name beside it
replaced=0   # rounds in which the file was replaced
fail() { echo "FAIL [$row, round $round$1]: $2"; }

# writer WHO INDEX: one writer of the round in the background, held until
# the round's start lock is let go; its pid in `pids`.
writer() {
  local log=$work/round/$1-$2 prefix
  if [ "$1" = first ]; then prefix=$first; else prefix=$second; fi
  "as_$1" env -u SUDO_USER WINEPREFIX="$prefix" flock -s "$work/start" \
    timeout -k 1 "$stuck_after" "$tool" --yes >"$log.out" 2>"$log.err" 8<&- 9>&- &
  pids+=($!)
}

# judge WHO INDEX STATUS: whether one writer did as it should; says why not.
judge() {
  local log=$work/round/$1-$2 err
  err=$(grep -v '^plotter-setup: waiting for another program to finish writing .*'"'"'\.\.\.$' "$log.err")
  if [ "$3" = 124 ] || [ "$3" = 137 ]; then
    stuck=$((stuck + 1))
    fail ", pair $2" "the $1 writer did not end within $stuck_after s: $(cat "$log.err")"
  elif [ "$3" != 0 ] || [ "$(cat "$log.out")" != "Settings applied" ] || [ -n "$err" ]; then
    fail ", pair $2" "the $1 writer exited $3: $(cat "$log.out" "$log.err")"
  else
    return 0
  fi
  return 1
}

# Milliseconds since the epoch.
now() { local t=${EPOCHREALTIME/[.,]/}; echo $((t / 1000)); }
start=$(now)
slowest=0
rounds=$(((pairs + at_once - 1) / at_once))
for round in $(seq 1 "$rounds"); do
  lay_out
  rm -rf "$work/round"
  mkdir "$work/round"
  exec 9>"$work/start"
  chmod 644 "$work/start"
  flock 9
  pids=()
  for i in $(seq 1 "$at_once"); do
    writer first "$i"
    writer second "$i"
  done
  began=$(now)
  flock -u 9
  exec 9>&-
  for i in $(seq 1 "$at_once"); do
    wait "${pids[2 * i - 2]}"
    first_status=$?
    wait "${pids[2 * i - 1]}"
    second_status=$?
    ok=1
    judge first "$i" "$first_status" || ok=
    judge second "$i" "$second_status" || ok=
    [ -n "$ok" ] || failures=$((failures + 1))
  done
  took=$(($(now) - began))
  [ "$took" -le "$slowest" ] || slowest=$took
  names=("$file")
  [ "$other" = "$file" ] || names+=("$other")
  for name in "${names[@]}"; do
    cmp -s "$name" "$expected" ||
      { damaged=$((damaged + 1)); fail "" "$name is not the old file with the profile:
$(diff <(tr -d '\r' <"$expected") <(tr -d '\r' <"$name"))"; }
  done
  case $row in
    search-only)
      [ "$(stat -c %U:%a "$file")" = "$user:644" ] ||
        { damaged=$((damaged + 1)); fail "" "$file is now $(stat -c %U:%a "$file")"; }
      # Root's writer replaces the file unless the other wrote every
      # value before it began.
      [ "$(stat -c %i "$file")" = "$old_inode" ] || replaced=$((replaced + 1))
      exec 8<&- ;;
    ntfs-root-and-below)
      [ "$(stat -c %h "$file")" = 2 ] ||
        { damaged=$((damaged + 1)); fail "" "$file has $(stat -c %h "$file") names"; }
      left=$(find "$(dirname "$file")" -maxdepth 1 -name '.kelto.ini*')
      [ -z "$left" ] || { damaged=$((damaged + 1)); fail "" "left beside the file: $left"; } ;;
  esac
  for folder in "${folders[@]}"; do
    left=$(find "$folder" -mindepth 1 -maxdepth 1 ! -name kelto.ini ! -name drive_c)
    [ -z "$left" ] || { damaged=$((damaged + 1)); fail "" "left in $folder: $left"; }
  done
  [ "$stuck" = 0 ] || break
done
echo "$row: $failures of $((round * at_once)) pairs failed ($stuck writers stuck), $damaged" \
     "faults in the files, in $round rounds of $at_once pairs at once;" \
     "$(($(now) - start)) ms, the slowest round $slowest ms"
if [ "$row" = search-only ]; then
  echo "the file was replaced in $replaced of the $round rounds"
  # Else the writers never met, and the row tested nothing.
  [ "$replaced" != 0 ] || { echo "FAIL [$row]: the file was never replaced"; exit 1; }
fi
[ "$failures" = 0 ] && [ "$damaged" = 0 ]

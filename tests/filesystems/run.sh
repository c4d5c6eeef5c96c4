#!/usr/bin/env bash
# The profile writer's suites on each file system a Wine prefix may live on:
# ext4 with a journal, xfs, btrfs, tmpfs, and NTFS through ntfs-3g.
#
# For each, an image in the build folder is made and mounted, and the suites
# run with their scratch folders on it (PLOTTER_TEST_SCRATCH): the identity
# table and the stress tests in parallel, then the signal table two rows at
# a time, as each row writes 256 MiB (ntfs-3g serves one request at a time,
# so more at once would only share it and slow the others toward their time
# limits), then the rows of writer pairs one at a time (the one of a
# search-only folder where the file system keeps modes, the one of the root
# and a folder below on ntfs-3g). The fault test, which fills its file
# system and makes it read-only, then runs alone on a second image of the smallest size mkfs
# accepts, so that filling it takes a moment. Each image is unmounted and
# removed whatever happens: a failing suite, Ctrl-C, SIGTERM.
#
# Only the native build runs here: the file systems change which path a
# write takes (unnamed or named temporary, edit in place), and make test
# runs every one of those paths under the sanitizers already (the named
# temporary through posix_named_temporary_tests).
#
# A file system whose tools or kernel support are missing is skipped with a
# line saying why; without root everything is skipped.
# Usage: run.sh BUILD_FOLDER [FS...]   (its native/ build made; FS one of
# ext4 xfs btrfs tmpfs ntfs, default all)
# JOBS: how many tests run at once (default: the number of processors).
set -uo pipefail

say() { printf 'test-filesystems: %s\n' "$*"; }

if [ "$(id -u)" != 0 ]; then
  say "skipped: mounting file system images needs root"
  exit 0
fi

build=$(realpath "${1:?usage: run.sh BUILD_FOLDER [ext4|xfs|btrfs|tmpfs|ntfs...]}")
shift
filesystems=("$@")
[ $# -gt 0 ] || filesystems=(ext4 xfs btrfs tmpfs ntfs)
for fs in "${filesystems[@]}"; do
  case $fs in
    ext4 | xfs | btrfs | tmpfs | ntfs) ;;
    *) say "unknown file system: $fs"; exit 2 ;;
  esac
done
images=$build/filesystems
# The mount points lie where the tests' second user can reach them: the
# clone may sit in a folder closed to others (a home, mode 0700). /run takes
# new names from root alone, so no other user can put a link in their place.
points=/run/plotter-filesystems.$(printf '%s' "$build" | cksum | cut -d' ' -f1)
jobs=${JOBS:-$(nproc)}

tables='ProfileIdentityTest|ProfileServiceStressTest'
signals='SignalDuringWriteTest'
pairs='^writer_pairs_'
faults='^faults_posix$'

# Image sizes: the suites' image holds two rows of the signal table at once
# (each a 128 MiB file and its copy); images are sparse, so only what is
# written takes room. The fault test's image is the smallest that mkfs
# makes (xfs and btrfs refuse less; ext4 keeps its journal). btrfs frees a
# replaced file's extents only at its next commit and keeps two copies of
# its metadata, so its suites' image is twice the others', or a row can find
# the disk full of the rows before it.
declare -A suites_size=([ext4]=768M [xfs]=768M [btrfs]=1536M [tmpfs]=768M [ntfs]=768M)
declare -A faults_size=([ext4]=4M [xfs]=300M [btrfs]=110M [tmpfs]=4M [ntfs]=4M)

# Why FS cannot be tested here, or nothing when it can.
missing_support() {
  local fs=$1 tool kernel
  case $fs in
    ext4) tool=mkfs.ext4:e2fsprogs kernel=ext4 ;;
    xfs) tool=mkfs.xfs:xfsprogs kernel=xfs ;;
    btrfs) tool=mkfs.btrfs:btrfs-progs kernel=btrfs ;;
    tmpfs) tool='' kernel=tmpfs ;;
    ntfs) tool="mkntfs:ntfs-3g ntfs-3g:ntfs-3g" kernel=fuse ;;
  esac
  for tool in $tool; do
    command -v "${tool%%:*}" >/dev/null ||
      { echo "no ${tool%%:*} (Debian package ${tool#*:})"; return; }
  done
  grep -qw "$kernel" /proc/filesystems || modprobe -q "$kernel" 2>/dev/null
  grep -qw "$kernel" /proc/filesystems || { echo "the kernel has no $kernel"; return; }
  if [ "$fs" = ntfs ] && [ ! -c /dev/fuse ]; then echo "no /dev/fuse"; fi
}

# The image and mount point in use, for release(); the tests' process group.
image=
mounted=
tests=

# stop SIGNAL STATUS: ends the tests by SIGNAL and exits with STATUS, which
# releases the image. ctest catches SIGINT and exits as if it had ended
# normally, so a shell would go on to the next file system: the signal is
# passed to the tests' group and this script ends either way.
stop() {
  if [ -n "$tests" ]; then
    kill -s "$1" -- "-$tests" 2>/dev/null
    wait "$tests"
  fi
  exit "$2"
}

# Unmounts and removes the current image. A test killed by Ctrl-C may hold
# the mount a moment longer (a write that defers the signal finishes first).
release() {
  if [ -n "$mounted" ]; then
    for _ in $(seq 100); do
      umount "$mounted" 2>/dev/null && break
      findmnt --mountpoint "$mounted" >/dev/null || break
      sleep 0.1
    done
    if findmnt --mountpoint "$mounted" >/dev/null; then
      say "$mounted still busy: detached lazily"
      umount -l "$mounted"
    fi
    rmdir "$mounted" 2>/dev/null
  fi
  [ -n "$image" ] && rm -f "$image"
  mounted='' image=''
}

# mount_image FS SIZE: makes and mounts an image of FS at $points/FS; sets
# `why` on failure.
mount_image() {
  local fs=$1 size=$2 point=$points/$1
  mkdir -p "$point" || { why="cannot make $point"; return 1; }
  if [ "$fs" != tmpfs ]; then
    image=$images/$fs.img
    { rm -f "$image" && truncate -s "$size" "$image"; } || { why="cannot make $image"; return 1; }
    case $fs in
      ext4) why=$(mkfs.ext4 -q -F -O has_journal "$image" 2>&1) ;;
      xfs) why=$(mkfs.xfs -q "$image" 2>&1) ;;
      btrfs) why=$(mkfs.btrfs -q "$image" 2>&1) ;;
      ntfs) why=$(mkntfs -q -F -f "$image" 2>&1) ;;   # -f: no zeroing, -F: not a device
    esac || { why="mkfs failed: $why"; rmdir "$point"; return 1; }
  fi
  case $fs in
    tmpfs) why=$(mount -t tmpfs -o "size=$size" tmpfs "$point" 2>&1) ;;
    ntfs) why=$(ntfs-3g "$image" "$point" 2>&1) ;;
    ext4) why=$(mount -o loop,noinit_itable "$image" "$point" 2>&1) ;;  # no background zeroing
    *) why=$(mount -o loop "$image" "$point" 2>&1) ;;
  esac || { why="cannot mount it: $why"; rmdir "$point"; return 1; }
  mounted=$point
}

# Mounts left by a run that was killed outright.
release_stale() {
  local stale
  findmnt -rn -o TARGET | grep "^$points/" | while read -r stale; do
    say "unmounting $stale, left by an earlier run"
    umount "$stale" || umount -l "$stale"
  done
  rm -f "$images"/*.img
}

# run_tests FS LABEL REGEX JOBS: the native build's tests REGEX with their
# scratch folders on the mounted image; prints what ran, and what was
# skipped and why.
run_tests() {
  local fs=$1 label=$2 regex=$3 parallel=$4
  local report=$logs/report.xml log=$logs/log
  rm -f "$report"
  local start=$SECONDS status
  # In a process group of its own, so that a signal to this script reaches
  # every test however ctest takes it (see stop()).
  set -m
  PLOTTER_TEST_SCRATCH=$mounted ctest --test-dir "$build/native" -R "$regex" \
    -j "$parallel" --no-tests=error --output-on-failure --output-junit "$report" \
    </dev/null >"$log" 2>&1 &
  tests=$!
  set +m
  wait "$tests"
  status=$?
  tests=
  if [ ! -s "$report" ]; then
    cat "$log"
    say "$fs: $label: ctest wrote no report"
    return 1
  fi
  python3 - "$report" "$fs" "$label" "$((SECONDS - start))" <<'EOF'
import sys, xml.etree.ElementTree as ET
report, fs, label, seconds = sys.argv[1:]
cases = list(ET.parse(report).iter('testcase'))
def name(case):
    return case.get('name').split('  #')[0]
def reason(case):
    lines = (case.findtext('system-out') or '').splitlines()
    for i, line in enumerate(lines):
        if line.startswith('skipped: '):
            return line[len('skipped: '):]
        if line.endswith(': Skipped'):
            return ' '.join(l for l in lines[i + 1:] if not l.startswith('[')).strip()
    return '(no reason given)'
failed = [c for c in cases if c.get('status') == 'fail']
skipped = [c for c in cases if c.get('status') == 'notrun']
counts = [f'{len(cases) - len(failed) - len(skipped)} passed']
counts += [f'{len(skipped)} skipped'] if skipped else []
counts += [f'{len(failed)} FAILED'] if failed else []
slowest = max(float(c.get('time') or 0) for c in cases) if cases else 0
print(f'test-filesystems: {fs}: {label}: {", ".join(counts)} '
      f'({seconds} s, the slowest test {slowest:.0f} s)')
for case in skipped:
    print(f'    skipped {name(case)}: {reason(case)}')
for case in failed:
    print(f'    FAILED {name(case)}')
EOF
  [ "$status" = 0 ] || cat "$log"
  return "$status"
}

# test_on FS: both images of FS in turn; returns 2 when FS is skipped.
test_on() {
  local fs=$1 status=0
  why=$(missing_support "$fs")
  if [ -n "$why" ]; then
    say "$fs: skipped: $why"
    return 2
  fi
  mount_image "$fs" "${suites_size[$fs]}" || { release; say "$fs: skipped: $why"; return 2; }
  run_tests "$fs" "identity table, stress" "$tables" "$jobs" || status=1
  run_tests "$fs" "signal table" "$signals" 2 || status=1
  run_tests "$fs" "writer pairs" "$pairs" 1 || status=1
  release
  if ! mount_image "$fs" "${faults_size[$fs]}"; then
    release
    say "$fs: the fault test's image: $why"
    return 1
  fi
  run_tests "$fs" "fault test" "$faults" 1 || status=1
  release
  return "$status"
}

mkdir -p "$images" || exit 1
{ mkdir -p "$points" && chmod 755 "$points"; } || exit 1
logs=$(mktemp -d) || exit 1
trap 'release; rm -rf "$logs"; rmdir "$images" "$points" 2>/dev/null' EXIT
trap 'stop INT 130' INT
trap 'stop TERM 143' TERM
trap 'stop HUP 129' HUP
release_stale

ran=() skipped=() failed=()
for fs in "${filesystems[@]}"; do
  test_on "$fs"
  case $? in
    0) ran+=("$fs") ;;
    2) skipped+=("$fs") ;;
    *) ran+=("$fs") failed+=("$fs") ;;
  esac
done
say "ran on: ${ran[*]:-none}; skipped: ${skipped[*]:-none}; failed on: ${failed[*]:-none}"
[ "${#failed[@]}" = 0 ]

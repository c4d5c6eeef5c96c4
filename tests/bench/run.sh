#!/usr/bin/env bash
# Builds the native preset and runs the profile-write benchmark, which ends
# with a table: size, 21 writes, with the flush, one copy, writes/copy, peak
# memory growth / file size; then the 21 writes' bounds against a durable
# copy, which hold on a quiet machine (profile_write_check --times); then the
# whole tool, replacing kelto.ini and editing it in place, against the floor
# of what it promises on each path, as whole processes, and its peak memory
# on a 16 MiB file (whole_run compare): first on the disk that holds TMPDIR
# (or /tmp), then, as root, on an ext4 image held in RAM, where the disk's
# syncs do not hide the CPU and the ratios are bounded. A bound that fails
# is named and makes the exit status 1, after every figure is printed.
# Arguments go to the benchmark, for example --benchmark_filter=16777216 or
# --benchmark_min_time=2 (the table takes the fastest repetition).
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset native >/dev/null
cmake --build --preset native -j "$(nproc 2>/dev/null || echo 2)" \
  --target profile_write_bench profile_write_check plotter-setup replace_floor in_place_floor \
  skipped_sync whole_run
bench=build/native/tests/bench
$bench/profile_write_bench "$@"
echo
status=0
$bench/profile_write_check --times || status=1

# whole_run_on FOLDER [--bounds REPLACE,IN_PLACE]: the whole-run comparison
# with its scratch prefix there.
whole_run_on() {
  TMPDIR=$1 $bench/whole_run compare "${@:2}" build/native/plotter-setup \
    $bench/replace_floor $bench/in_place_floor $bench/libskipped_sync.so || status=1
}

disk=${TMPDIR:-/tmp}
echo
echo "== The whole run on the disk that holds $disk ($(findmnt -n -o FSTYPE,SOURCE -T "$disk" 2>/dev/null || echo 'file system unknown')):"
# Not bounded: a disk's syncs dominate both sides and wait on whatever else
# it serves; the bounds hold where they cost the CPU alone, below.
whole_run_on "$disk"

# An ext4 image in a tmpfs of its own, loop-mounted: each sync still walks
# ext4's journal and the block layer, but no device waits.
echo
echo "== The whole run on an ext4 image held in RAM:"
ram_ext4() {
  if [ "$(id -u)" != 0 ]; then
    echo "skipped: mounting the image needs root"
    return
  fi
  if ! command -v mkfs.ext4 >/dev/null; then
    echo "skipped: no mkfs.ext4 (e2fsprogs)"
    return
  fi
  work=$(mktemp -d)
  trap 'umount "$work/ext4" 2>/dev/null; umount "$work/ram" 2>/dev/null; rm -rf "$work"' EXIT
  mkdir "$work/ram" "$work/ext4"
  if ! mount -t tmpfs -o size=320m tmpfs "$work/ram" ||
     ! truncate -s 256m "$work/ram/ext4.img" ||
     ! mkfs.ext4 -q -F "$work/ram/ext4.img" ||
     ! mount -o loop "$work/ram/ext4.img" "$work/ext4"; then
    echo "skipped: cannot make and mount an ext4 image in a tmpfs"
    return
  fi
  # Replaced within 1.15 times its floor, edited in place within 1.25.
  whole_run_on "$work/ext4" --bounds 1.15,1.25
}
ram_ext4
exit $status

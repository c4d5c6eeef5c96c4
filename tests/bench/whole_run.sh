#!/usr/bin/env bash
# The whole tool as a user runs it, against one cp of the file it writes,
# both as whole processes, in turn, from a settled disk; and the tool again
# with its syncs made free (skipped_sync.so preloaded), which tells what the
# syncs cost. Prints the median of each and the ratios to cp.
# Usage: whole_run.sh path/to/plotter-setup path/to/skipped_sync.so [runs]
set -euo pipefail
tool=$(realpath "$1")
skipped_sync=$(realpath "$2")
runs=${3:-21}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
system=$work/prefix/drive_c/windows/system
mkdir -p "$system" "$work/prefix/drive_c/windows/system32"

# A kelto.ini as years of use leave it: a few KiB of other sections around
# an older [Plotter Settings].
{
  printf '; kelto settings\r\n'
  for i in $(seq 1 40); do printf '[Job %d]\r\nPen=%d\r\nSpeed=%d\r\n' "$i" "$i" "$((i * 7))"; done
  printf '[Plotter Settings]\r\nPort=1\r\nBaud Rate=2\r\n'
  for i in $(seq 41 80); do printf '[Job %d]\r\nPen=%d\r\n' "$i" "$i"; done
} >"$work/pristine.ini"

now() { echo "${EPOCHREALTIME/./}"; }  # microseconds
median() { sort -n | awk '{ a[NR] = $1 } END { print a[int((NR + 1) / 2)] }'; }

# timed NAME COMMAND...: one run from a settled disk, its time appended to NAME.
timed() {
  local name=$1 start
  shift
  sync
  start=$(now)
  "$@"
  echo $(($(now) - start)) >>"$work/$name.times"
}
run_tool() { printf 'y\n' | WINEPREFIX=$work/prefix "$tool" >/dev/null; }
run_tool_without_syncs() { printf 'y\n' | LD_PRELOAD=$skipped_sync WINEPREFIX=$work/prefix "$tool" >/dev/null; }

for _ in $(seq "$runs"); do
  cp "$work/pristine.ini" "$system/kelto.ini"
  timed tool run_tool
  timed cp cp "$system/kelto.ini" "$work/copy.ini"
  cp "$work/pristine.ini" "$system/kelto.ini"
  timed unsynced run_tool_without_syncs
done
cp_us=$(median <"$work/cp.times")
report() {
  local us
  us=$(median <"$work/$1.times")
  printf '%-28s %6d us  %5s x cp\n' "$2" "$us" "$(awk -v a="$us" -v b="$cp_us" 'BEGIN { printf "%.1f", a / b }')"
}
echo "Whole processes on a $(stat -c %s "$work/pristine.ini")-byte kelto.ini, median of $runs:"
report cp "one cp of the written file"
report tool "the tool, Yes"
report unsynced "the tool, syncs made free"

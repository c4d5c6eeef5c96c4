#!/usr/bin/env bash
# The built tool against Wine prefixes laid out by hand, answered through
# standard input.
# Usage: end_to_end_posix.sh path/to/plotter-setup path/to/failing_sync.so
set -u
tool=$1
failing_sync=$2
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")  # else in $TMPDIR or /tmp
trap 'rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

# The file a fresh write leaves: the section and the 21 entries, CRLF.
fresh_profile=$(dirname "$0")/../support/fresh_kelto.ini
expected_profile() { cat "$fresh_profile"; }

# new_prefix DIR...: a prefix with the given folders under drive_c/windows.
new_prefix() {
  prefix="$work/$case"
  for folder in "$@"; do mkdir -p "$prefix/drive_c/windows/$folder"; done
}

# run INPUT [ARGS...]: runs the tool on $prefix; sets status, out, err.
run() {
  local input=$1
  shift
  printf '%b' "$input" | WINEPREFIX="$prefix" "$tool" "$@" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

expect_status() { [ "$status" = "$1" ] || fail "exit code $status, expected $1"; }
expect_out() { grep -qF -- "$1" <<<"$out" || fail "stdout lacks '$1': $out"; }
expect_no_out() { ! grep -qF -- "$1" <<<"$out" || fail "stdout has '$1'"; }
expect_file() {
  cmp -s "$1" <(expected_profile) || fail "$1 is not the fresh profile"
}
expect_no_kelto() {
  local found
  found=$(find "$prefix" -iname 'kelto.ini*' -type f)
  [ -z "$found" ] || fail "files written: $found"
}
# The box, after the one line that says why the write was refused
# (refused_write_posix.sh checks that line).
expect_error_box() {
  local pattern='^(plotter-setup: cannot [^
]*
)?== Application Error ==
Exception EIniFileException in module plotter-setup at [0-9A-F]{8}\.
Unable to write to C:\\windows\\System\\kelto\.ini\.
\[OK\] $'
  [[ $err =~ $pattern ]] || fail "stderr is not the error box: $err"
  expect_no_out "Settings applied"
}

# Answers on standard input: the name of the row, the input, and whether the
# profile is written.
while IFS='|' read -r case answer written; do
  new_prefix system system32
  run "$answer"
  expect_status 0
  expect_out "== Configure Plotter =="
  expect_out "Automatically Configure Plotter to Velorim-415?"
  expect_out "[Yes] No"
  if [ "$written" = yes ]; then
    expect_out "== Opertation complete =="  # sic: kNoticeCaption, app/run_sequence.h
    expect_out "Settings applied"
    expect_file "$prefix/drive_c/windows/system/kelto.ini"
    [ ! -e "$prefix/drive_c/windows/system32/kelto.ini" ] || fail "system32 written too"
  else
    expect_no_out "Settings applied"
    expect_no_kelto
  fi
done <<'ROWS'
enter|\n|yes
y|y\n|yes
upper-yes|YES\n|yes
blanks-and-cr-yes|\t y \r\n|yes
n|n\n|no
blank-n-cr| n\r\n|no
no|no\n|no
garbage-then-n|perhaps\nn\n|no
garbage-then-end|perhaps\n|no
end-of-input||no
over-long-line|yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\n|no
over-long-line-then-y|yyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyyy\ny\n|yes
ROWS

case=end-of-input-says-no
new_prefix system system32
run ''
expect_out "No (end of input)"

case=asks-again
new_prefix system system32
run 'perhaps\nno\n'
expect_status 0
asked=$(grep -o 'Yes\] No' <<<"$out" | wc -l)
[ "$asked" = 2 ] || fail "asked $asked times"
expect_no_kelto

case=closed-stdin
new_prefix system system32
WINEPREFIX="$prefix" "$tool" <&- >"$work/out" 2>"$work/err"
status=$?
expect_status 0
expect_no_kelto

case=huge-line
new_prefix system system32
head -c $((64 << 20)) /dev/zero | tr '\0' y | WINEPREFIX="$prefix" "$tool" >"$work/out" 2>"$work/err"
status=$?
expect_status 0
expect_no_kelto
[ "$(stat -c %s "$work/out")" -lt 1000 ] || fail "echoed $(stat -c %s "$work/out") bytes"

# A reader that is gone: a FIFO whose only reader has closed it.
mkfifo "$work/fifo"
exec 3<>"$work/fifo" 4>"$work/fifo" 3<&-

case=closed-stdout
new_prefix system system32
printf 'y\n' | WINEPREFIX="$prefix" "$tool" >&- 2>"$work/err"
status=$?
expect_status 0
expect_file "$prefix/drive_c/windows/system/kelto.ini"

case=broken-stdout
new_prefix system system32
printf 'y\n' | WINEPREFIX="$prefix" "$tool" >&4 2>"$work/err"
status=$?
expect_status 0
expect_file "$prefix/drive_c/windows/system/kelto.ini"

for stderr in closed broken; do
  case=refused-write-with-$stderr-stderr
  new_prefix system/kelto.ini system32
  if [ "$stderr" = closed ]; then
    printf 'y\n' | WINEPREFIX="$prefix" "$tool" >"$work/out" 2>&-
  else
    printf 'y\n' | WINEPREFIX="$prefix" "$tool" >"$work/out" 2>&4
  fi
  status=$?
  expect_status 1
  [ -d "$prefix/drive_c/windows/system/kelto.ini" ] || fail "the folder in the way is gone"
done
exec 4>&-

case=operands-after-end-of-options-refused
new_prefix system system32
run 'y\n' -- /n -x
expect_status 2
expect_no_out "Configure Plotter"
expect_no_kelto

case=twice
new_prefix system system32
run 'y\n'
run 'y\n'
expect_status 0
expect_file "$prefix/drive_c/windows/system/kelto.ini"

case=fallback-system32
new_prefix system32
run 'y\n'
expect_status 0
expect_file "$prefix/drive_c/windows/system32/kelto.ini"

case=system-spelled-upper
new_prefix SYSTEM system32
run 'y\n'
expect_status 0
expect_file "$prefix/drive_c/windows/SYSTEM/kelto.ini"
elsewhere=$(find "$prefix" -name 'kelto.ini' -not -path '*/SYSTEM/*')
[ -z "$elsewhere" ] || fail "also wrote $elsewhere"

case=read-only
new_prefix system system32
printf '[Plotter Settings]\r\nPort=1\r\n' >"$prefix/drive_c/windows/system/kelto.ini"
chmod 0444 "$prefix/drive_c/windows/system/kelto.ini"
run 'y\n'
expect_status 1
expect_error_box
[ "$(cat "$prefix/drive_c/windows/system/kelto.ini")" = "$(printf '[Plotter Settings]\r\nPort=1\r')" ] ||
  fail "read-only file changed"

case=directory-in-place
new_prefix system/kelto.ini system32
run 'y\n'
expect_status 1
expect_error_box

case=keeps-other-content
new_prefix system system32
file="$prefix/drive_c/windows/system/kelto.ini"
printf '; kelto settings\r\n\r\n[Fonts]\r\nSize=12\r\n\r\n[plotter settings]\r\nPort=1\r\nPen Count=8\r\n\r\n[Window]\r\nLeft=10\r\n' >"$file"
run 'y\n'
expect_status 0
printf '; kelto settings\r\n\r\n[Fonts]\r\nSize=12\r\n\r\n[plotter settings]\r\nPort=3\r\nPen Count=8\r\n' >"$work/expected"
expected_profile | sed -n '2,$p' | grep -v '^Port=' >>"$work/expected"
printf '\r\n[Window]\r\nLeft=10\r\n' >>"$work/expected"
cmp -s "$file" "$work/expected" || { fail "merged file differs"; diff <(cat -A "$file") <(cat -A "$work/expected"); }

case=symlink-to-device
new_prefix system system32
device=/dev/null  # root gets one of its own, so a fault costs the machine nothing
if [ "$(id -u)" = 0 ]; then device=$prefix/null && mknod -m 666 "$device" c 1 3; fi
ln -s "$device" "$prefix/drive_c/windows/system/kelto.ini"
run 'y\n'
expect_status 1
expect_error_box
[ -c "$device" ] || fail "$device is no longer a device"

case=too-large-for-memory
new_prefix system system32
truncate -s 100G "$prefix/drive_c/windows/system/kelto.ini"
run 'y\n'
expect_status 1
expect_error_box
[ "$(stat -c %s "$prefix/drive_c/windows/system/kelto.ini")" = 107374182400 ] || fail "file changed"

case=failing-sync
new_prefix system system32
printf '[Plotter Settings]\r\nPort=1\r\n' >"$prefix/drive_c/windows/system/kelto.ini"
LD_PRELOAD=$failing_sync run 'y\n'
expect_status 1
expect_error_box
[ "$(cat "$prefix/drive_c/windows/system/kelto.ini")" = "$(printf '[Plotter Settings]\r\nPort=1\r')" ] ||
  fail "a write that did not reach the disk was kept"

case=64-bit-prefix
new_prefix system32 syswow64
run 'y\n'
expect_status 0
expect_file "$prefix/drive_c/windows/syswow64/kelto.ini"
[ ! -e "$prefix/drive_c/windows/system32/kelto.ini" ] || fail "system32 written"

if [ "$(id -u)" = 0 ]; then
  case=prefix-of-another-user
  new_prefix system system32
  chown -R 4001:4001 "$prefix"
  run 'y\n'
  expect_status 1
  [ "$err" = "plotter-setup: '$prefix' is not owned by you" ] || fail "stderr: $err"
  [ -z "$out" ] || fail "asked anyway: $out"
  expect_no_kelto
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]

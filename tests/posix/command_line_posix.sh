#!/usr/bin/env bash
# The built tool's command line: every argument against each kind of
# standard input, every kind of refused prefix, and the terminal the boxes
# go to. Each row checks stdout, stderr, the exit code and what became of
# kelto.ini (its bytes and its mtime).
# Usage: command_line_posix.sh path/to/plotter-setup path/to/pty_run.py VERSION
# VERSION is the one the build was given (PLOTTER_RELEASE_VERSION): a
# distribution's build names its own.
set -u
command -v python3 >/dev/null || { echo "skipped: the terminal rows need python3"; exit 77; }
tool=$(realpath "$1")
pty_run=$(realpath "$2")
tool_version=${3:?the version the build was given}
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")  # else in $TMPDIR or /tmp
chmod 711 "$work"  # a throwaway user's home lies in it
user=
trap 'rm -rf "$work"; [ -z "$user" ] || userdel "$user" 2>/dev/null' EXIT
failures=0
# Run through sudo, the tool would refuse the rows' own prefixes; the sudo
# rows set it themselves.
unset SUDO_USER

fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

fresh_profile=$(realpath "$(dirname "$0")/../support/fresh_kelto.ini")
old_profile=$'[Plotter Settings]\r\nPort=1\r\n'
make_one="create one with 'WINEPREFIX=%s wineboot', or by running the plotter application once under Wine with that WINEPREFIX"
make_elsewhere="create one elsewhere with 'WINEPREFIX=<folder> wineboot', or by running the plotter application once under Wine with that WINEPREFIX"

# new_prefix STATE: a prefix with a System folder and kelto.ini absent, or
# holding the old profile or the fresh one, dated in the past so that any
# write shows in its mtime.
new_prefix() {
  prefix="$work/$case"
  kelto=$prefix/drive_c/windows/system/kelto.ini
  rm -rf "$prefix"
  mkdir -p "$prefix/drive_c/windows/system" "$prefix/drive_c/windows/system32"
  case $1 in
    old) printf '%s' "$old_profile" >"$kelto" ;;
    fresh) cp "$fresh_profile" "$kelto" ;;
  esac
  [ "$1" = absent ] || touch -d '2001-02-03 04:05:06' "$kelto"
  before=$(snapshot)
}

# expected_profile fresh|merged: the bytes a run leaves in a new file, or in
# the old profile: its Port changed where it stands, the other 20 after it.
expected_profile() {
  if [ "$1" = fresh ]; then
    cat "$fresh_profile"
  else
    printf '[Plotter Settings]\r\nPort=3\r\n'
    sed -n '2,$p' "$fresh_profile" | grep -v '^Port='
  fi
}

# What kelto.ini is: "absent", or its checksum and its mtime.
snapshot() {
  if [ -e "$kelto" ]; then echo "$(cksum <"$kelto") $(stat -c %y "$kelto")"; else echo absent; fi
}

# run STDIN INPUT ARGS...: runs the tool with stdin a pseudo-terminal (pty),
# a pipe or /dev/null, INPUT typed or piped; sets status, out, err. On a
# terminal, stdout is the terminal too: out is what it showed.
run() {
  local stdin=$1 input=$2
  shift 2
  case $stdin in
    pty)
      # shellcheck disable=SC2016  # "$0" and the files are the inner shell's
      WINEPREFIX=$prefix python3 "$pty_run" "$input" \
        sh -c 'exec "$0" "$@" 2>"$ERR"' "$tool" "$@" >"$work/out" ;;
    pipe) printf '%b' "$input" | WINEPREFIX=$prefix "$tool" "$@" >"$work/out" 2>"$work/err" ;;
    null) WINEPREFIX=$prefix "$tool" "$@" </dev/null >"$work/out" 2>"$work/err" ;;
  esac
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}
export ERR=$work/err OUT=$work/out

has() { grep -qF -- "$2" <<<"$1"; }
expect_status() { [ "$status" = "$1" ] || fail "exit code $status, expected $1"; }
expect_file() {
  local after
  after=$(snapshot)
  case $1 in
    absent) [ ! -e "$kelto" ] || fail "kelto.ini was created" ;;
    unchanged) [ "$after" = "$before" ] || fail "kelto.ini was touched: $before -> $after" ;;
    fresh | merged)
      cmp -s "$kelto" <(expected_profile "$1") || fail "kelto.ini does not hold the $1 profile"
      [ "$after" != "$before" ] || fail "kelto.ini was not written" ;;
  esac
}

# The arguments against the kinds of standard input. Each row: a name, the
# arguments, kelto.ini before, the kinds of stdin it holds for, the exit
# code, a text stdout must hold, one it must not (after "!"), stderr
# exactly (\n for a line break), and kelto.ini after. The input is Enter
# twice: Yes to the question, OK to the notice.
while IFS='|' read -r case args state stdins code shows lacks stderr file; do
  [ -n "$case" ] || continue
  for stdin in $stdins; do
    case_name=$case
    case="$case_name/$stdin"
    new_prefix "$state"
    # shellcheck disable=SC2086 # the arguments split as a shell splits them
    run "$stdin" '\n\n' $args
    expect_status "$code"
    local_shows=${shows//\$prefix/$prefix}
    local_shows=${local_shows//\$version/$tool_version}
    [ -z "$shows" ] || has "$out" "$local_shows" || fail "stdout lacks '$local_shows': $out"
    [ -z "$lacks" ] || ! has "$out" "$lacks" || fail "stdout has '$lacks': $out"
    [ "$err" = "$(printf '%b' "${stderr//\$prefix/$prefix}")" ] || fail "stderr: $err"
    expect_file "$file"
    case=$case_name
  done
done <<'ROWS'
none||absent|pty pipe|0|Settings applied|||fresh
none-no-answer||absent|null|1|No (end of input)|Settings applied|plotter-setup: no answer (end of input): nothing was changed; to configure without asking, run 'plotter-setup --yes'|absent
-h|-h|absent|pty pipe null|0|Usage: plotter-setup [OPTION]...|Configure Plotter||absent
--help|--help|fresh|pty pipe null|0|  -y, --yes |Configure Plotter||unchanged
--he|--he|absent|pty pipe null|0|Usage: plotter-setup [OPTION]...|Configure Plotter||absent
-V|-V|absent|pty pipe null|0|plotter-setup $version|Configure Plotter||absent
--version|--version|old|pty pipe null|0|plotter-setup $version|Configure Plotter||unchanged
-y|-y|absent|pty pipe null|0|Settings applied|Configure Plotter||fresh
--yes|--yes|old|pty pipe null|0|Settings applied|Configure Plotter||merged
--check-before|--check|absent|pty pipe null|1|$prefix/drive_c/windows/system/kelto.ini: not configured: no such file|Configure Plotter||absent
--check-old|--check|old|pty pipe null|1|kelto.ini: not configured: 21 of 21 settings differ|||unchanged
--check-diff-after|--check --diff|fresh|pipe null|0||Configure Plotter||unchanged
--diff-alone|--diff|old|pipe null|2||Configure Plotter|plotter-setup: option --diff goes only with --check\nplotter-setup: try 'plotter-setup --help' for more information|unchanged
--list-and-check|--list --check|old|null|2||Configure Plotter|plotter-setup: options --check and --list are mutually exclusive\nplotter-setup: try 'plotter-setup --help' for more information|unchanged
--check-after|--check|fresh|pty pipe null|0|kelto.ini: configured for the Velorim-415|Configure Plotter||unchanged
--bogus|--bogus|old|pty pipe null|2||Configure Plotter|plotter-setup: unrecognized option '--bogus'\nplotter-setup: try 'plotter-setup --help' for more information|unchanged
-x|-x|absent|pty pipe null|2||Configure Plotter|plotter-setup: invalid option -- 'x'\nplotter-setup: try 'plotter-setup --help' for more information|absent
operand|kelto.ini|absent|pty pipe null|2||Configure Plotter|plotter-setup: extra operand 'kelto.ini'\nplotter-setup: try 'plotter-setup --help' for more information|absent
--check-and-yes|--check --yes|old|pty pipe null|2||Configure Plotter|plotter-setup: options --yes and --check are mutually exclusive\nplotter-setup: try 'plotter-setup --help' for more information|unchanged
--help-with-value|--help=all|absent|pipe|2||Usage|plotter-setup: option '--help' doesn't allow an argument\nplotter-setup: try 'plotter-setup --help' for more information|absent
end-of-options|--|absent|pty pipe|0|Settings applied|||fresh
end-of-options-then-option|-- -y|absent|pipe|2||Configure Plotter|plotter-setup: extra operand '-y'\nplotter-setup: try 'plotter-setup --help' for more information|absent
--json-alone|--json|old|pipe null|2||Configure Plotter|plotter-setup: option --json goes only with --check or --list\nplotter-setup: try 'plotter-setup --help' for more information|unchanged
--json-and-diff|--check --diff --json|old|null|2||Configure Plotter|plotter-setup: options --json and --diff are mutually exclusive\nplotter-setup: try 'plotter-setup --help' for more information|unchanged
--all-and-list|--all --list|old|null|2||Configure Plotter|plotter-setup: options --all and --list are mutually exclusive\nplotter-setup: try 'plotter-setup --help' for more information|unchanged
ROWS

case=version-exactly  # the GNU standards' copyright and licence lines
new_prefix absent
run null '' --version
[ "$out" = "plotter-setup $tool_version
Copyright (C) 2026-2027 the plotter-setup authors.
License MIT: you may use, copy, modify and distribute it under the terms
of its LICENSE file. There is NO WARRANTY, to the extent permitted by law." ] || fail "stdout: $out"

case=help-names-every-option
run null '' --help
for option in '-h, --help' '-V, --version' '-y, --yes' '--check' '--diff' '--list' '--all' '--json' 'EXIT STATUS'; do
  has "$out" "$option" || fail "help lacks $option"
done

# Output that cannot be written is an error, said on stderr; --yes writes the
# settings all the same, and its exit code tells that the notice was lost.
for target in full closed; do
  for args in --help --version --check '--check --diff'; do
    case="$args-to-$target-stdout"
    if [ "$args" = '--check --diff' ]; then new_prefix old; else new_prefix fresh; fi
    # $args holds one or two options: split on purpose.
    # shellcheck disable=SC2086
    if [ "$target" = full ]; then
      WINEPREFIX=$prefix "$tool" $args >/dev/full 2>"$work/err"
    else
      WINEPREFIX=$prefix "$tool" $args >&- 2>"$work/err"
    fi
    status=$?
    # --check answers as diff(1) does: a lost answer is trouble, 2, not "differs".
    expected=1
    [[ $args = --check* ]] && expected=2
    expect_status "$expected"
    grep -q '^plotter-setup: write error: ' "$work/err" || fail "stderr: $(cat "$work/err")"
    expect_file unchanged
  done
  case=yes-to-$target-stdout
  new_prefix absent
  if [ "$target" = full ]; then
    WINEPREFIX=$prefix "$tool" -y >/dev/full 2>"$work/err"
  else
    WINEPREFIX=$prefix "$tool" -y >&- 2>"$work/err"
  fi
  status=$?
  expect_status 1
  grep -q '^plotter-setup: write error: ' "$work/err" || fail "stderr: $(cat "$work/err")"
  expect_file fresh
  # The boxes on stdout: the notice lost fails the run, the settings written.
  case=asked-to-$target-stdout
  new_prefix absent
  if [ "$target" = full ]; then
    printf 'y\n' | WINEPREFIX=$prefix "$tool" >/dev/full 2>"$work/err"
  else
    printf 'y\n' | WINEPREFIX=$prefix "$tool" >&- 2>"$work/err"
  fi
  status=$?
  expect_status 1
  grep -qx 'plotter-setup: write error: .*' "$work/err" || fail "stderr: $(cat "$work/err")"
  expect_file fresh
done

# What --check finds, as the application reads the file: a line for each
# setting that differs, then the summary; 2 when it cannot tell. It never
# writes.
while IFS='|' read -r case content code lines; do
  new_prefix absent
  printf '%b' "$content" >"$kelto"
  touch -d '2001-02-03 04:05:06' "$kelto"
  before=$(snapshot)
  run null '' --check
  expect_status "$code"
  [ "$out" = "$(printf '%b' "${lines//\$kelto/$kelto}")" ] || fail "stdout: $out"
  [ -z "$err" ] || fail "stderr: $err"
  expect_file unchanged
done <<'ROWS'
other-values|[Plotter Settings]\r\nDefault Plotter=Custom Plotter\r\nPage Feed=1\r\n|1|"Page Feed" reads "1"; a run writes "0"\n"Return to Start" is missing; a run writes "0"\n"Port" is missing; a run writes "3"\n"Rotate" is missing; a run writes "0"\n"Baud Rate" is missing; a run writes "4"\n"Data Bits" is missing; a run writes "4"\n"Flow Control" is missing; a run writes "2"\n"Parity" is missing; a run writes "2"\n"Stop Bits" is missing; a run writes "0"\n"RTS" is missing; a run writes "1"\n"DTR" is missing; a run writes "1"\n"Custom Plotter: Units Per MM" is missing; a run writes "4000"\n"Custom Plotter: Absolute" is missing; a run writes "1"\n"Custom Plotter: Initialization" is missing; a run writes ";:H A L0 ECN U U0,0"\n"Custom Plotter: Pen Up" is missing; a run writes "U"\n"Custom Plotter: Pen Down" is missing; a run writes "D"\n"Custom Plotter: Terminator" is missing; a run writes (one space)\n"Custom Plotter: Delimeter" is missing; a run writes ","\n"Custom Plotter: EndOfFile" is missing; a run writes "U @ ;:H A L0 ECN U U0,0"\n"OverCut" is missing; a run writes "0"\n$kelto: not configured: 20 of 21 settings differ
no-section|[Fonts]\r\nSize=12\r\n|1|$kelto: not configured: no section [Plotter Settings]
escaped-value|[Plotter Settings]\r\nDefault Plotter=\033[2J\r\n|1|"Default Plotter" reads "\\x1B[2J"; a run writes "Custom Plotter"\n"Page Feed" is missing; a run writes "0"\n"Return to Start" is missing; a run writes "0"\n"Port" is missing; a run writes "3"\n"Rotate" is missing; a run writes "0"\n"Baud Rate" is missing; a run writes "4"\n"Data Bits" is missing; a run writes "4"\n"Flow Control" is missing; a run writes "2"\n"Parity" is missing; a run writes "2"\n"Stop Bits" is missing; a run writes "0"\n"RTS" is missing; a run writes "1"\n"DTR" is missing; a run writes "1"\n"Custom Plotter: Units Per MM" is missing; a run writes "4000"\n"Custom Plotter: Absolute" is missing; a run writes "1"\n"Custom Plotter: Initialization" is missing; a run writes ";:H A L0 ECN U U0,0"\n"Custom Plotter: Pen Up" is missing; a run writes "U"\n"Custom Plotter: Pen Down" is missing; a run writes "D"\n"Custom Plotter: Terminator" is missing; a run writes (one space)\n"Custom Plotter: Delimeter" is missing; a run writes ","\n"Custom Plotter: EndOfFile" is missing; a run writes "U @ ;:H A L0 ECN U U0,0"\n"OverCut" is missing; a run writes "0"\n$kelto: not configured: 21 of 21 settings differ
ROWS

# The fresh profile with hand edits (sed expressions), against what --check
# says: the application reads blanks around a value, quotes around it and
# names in any case as nothing, so only real changes count, each named.
while IFS='|' read -r case edits code lines; do
  new_prefix absent
  sed -e "$edits" "$fresh_profile" >"$kelto"
  run null '' --check
  expect_status "$code"
  [ "$out" = "$(printf '%b' "${lines//\$kelto/$kelto}")" ] || fail "stdout: $out"
done <<'ROWS'
terminator-emptied|s/^Custom Plotter: Terminator= /Custom Plotter: Terminator=/|0|$kelto: configured for the Velorim-415
blanks-and-quotes-as-read|s/^Port=3/Port = 3 /;s/^RTS=1/rts=\t"1"/;s/^DTR=1/DTR='1'/|0|$kelto: configured for the Velorim-415
three-hand-edits|s/^Port=3/Port=1/;s/^Parity=2/Parity=0/;s/^Custom Plotter: Pen Up=U/Custom Plotter: Pen Up=u/|1|"Port" reads "1"; a run writes "3"\n"Parity" reads "0"; a run writes "2"\n"Custom Plotter: Pen Up" reads "u"; a run writes "U"\n$kelto: not configured: 3 of 21 settings differ
inner-blank-counts|s/^Custom Plotter: EndOfFile=U @ /Custom Plotter: EndOfFile=U  @ /|1|"Custom Plotter: EndOfFile" reads "U  @ ;:H A L0 ECN U U0,0"; a run writes "U @ ;:H A L0 ECN U U0,0"\n$kelto: not configured: 1 of 21 settings differ
ROWS

# A kelto.ini that ConfigurePlotter.exe (the Windows build) wrote under
# Wine 8.0, made once so: in a prefix from `wineboot -i` and without a
# display, where the question box returns at once and the run goes on as
# after Yes, its drive_c/windows/system/kelto.ini held
#   ; shop PC settings\r\n[Fonts]\r\nSize=12\r\n\r\n[Plotter Settings]\r\nPort=1\r\nPen Count=8\r\n
# before `wine ConfigurePlotter.exe`; the result was copied here. Wine's
# writer rewrote the file, dropped the blank line and the Terminator's
# blank; the application reads it as configured all the same.
wine_fixture=$(realpath "$(dirname "$0")/../support/wine_written_kelto.ini")
case=check-file-the-exe-wrote-under-wine
new_prefix absent
cp "$wine_fixture" "$kelto"
run null '' --check
expect_status 0
[ "$out" = "$kelto: configured for the Velorim-415" ] || fail "stdout: $out"
case=check-file-the-exe-wrote-then-three-hand-edits
sed -i -e 's/^Port=3/Port=2/' -e 's/^Baud Rate=4/Baud Rate=5/' -e 's/^OverCut=0/OverCut=1/' "$kelto"
run null '' --check
expect_status 1
[ "$out" = "\"Port\" reads \"2\"; a run writes \"3\"
\"Baud Rate\" reads \"5\"; a run writes \"4\"
\"OverCut\" reads \"1\"; a run writes \"0\"
$kelto: not configured: 3 of 21 settings differ" ] || fail "stdout: $out"

# --check --diff: diff -u of the file against what a run leaves, with a/
# and b/ before the Linux path; nothing written, the exit code as --check.
case=diff-of-the-exe-wrote-then-three-hand-edits
before=$(snapshot)
cp "$kelto" "$work/as-it-is"
run null '' --check --diff
expect_status 1
expect_file unchanged
after_run=$work/after-run
cp "$kelto" "$after_run"
WINEPREFIX=$prefix "$tool" --yes >/dev/null
diff -u --label "a$kelto" --label "b$kelto" "$work/as-it-is" "$kelto" >"$work/expected-diff"
cmp -s "$work/out" "$work/expected-diff" || fail "not diff -u's: $(diff "$work/out" "$work/expected-diff")"
[ "$(grep -c '^@@ ' "$work/out")" = 2 ] || fail "hunks: $out"
case=diff-when-configured  # bytes a run would change, though nothing reads otherwise
new_prefix absent
cp "$wine_fixture" "$kelto"
run null '' --check --diff
expect_status 0
has "$out" "+Custom Plotter: Terminator= " || fail "stdout: $out"
case=diff-of-a-missing-file
new_prefix absent
run null '' --check --diff
expect_status 1
expect_file absent
[ "$(head -3 <<<"$out")" = "--- /dev/null
+++ b$kelto
@@ -0,0 +1,22 @@" ] || fail "stdout: $out"

# Every file as GNU diff shows it: a NUL is a byte of its line like any
# other (diff -a), and a UTF-16 file is compared by its characters' lines,
# shown as iconv turns them into UTF-8, which the labels say after a tab.
# A value ends at its first NUL, as the application reads it.
while IFS='|' read -r case encoding text; do
  [ -n "$case" ] || continue
  new_prefix absent
  case $encoding in
    bytes) printf '%b' "$text" >"$kelto"; to_text="cat"; note= ;;
    *) { printf '\xff\xfe'; printf '%b' "$text" | iconv -f UTF-8 -t "$encoding"; } >"$kelto"
       to_text="iconv -f UTF-16 -t UTF-8"; note=$'\t(UTF-16LE, shown as UTF-8)' ;;
  esac
  cp "$kelto" "$work/as-it-is"
  cp -a "$prefix" "$work/run-prefix"
  WINEPREFIX=$work/run-prefix "$tool" --yes >/dev/null
  $to_text <"$work/run-prefix/drive_c/windows/system/kelto.ini" >"$work/after-text"
  rm -rf "$work/run-prefix"
  $to_text <"$work/as-it-is" >"$work/before-text"
  diff -a -u --label "a$kelto$note" --label "b$kelto$note" "$work/before-text" "$work/after-text" >"$work/expected-diff"
  WINEPREFIX=$prefix "$tool" --check --diff >"$work/out" 2>"$work/err"
  status=$?
  expect_status 1
  cmp -s "$work/out" "$work/expected-diff" || fail "not diff -a -u's: $(diff -a "$work/out" "$work/expected-diff" | head -5)"
  [ "$(grep -c '^[+-]' "$work/out")" -ge 21 ] || fail "not every setting shown: $(cat -A "$work/out")"
  [ ! -s "$work/err" ] || fail "stderr: $(cat "$work/err")"
  cmp -s "$kelto" "$work/as-it-is" || fail "kelto.ini changed"
  WINEPREFIX=$prefix "$tool" --check >"$work/out" 2>&1
  ! grep -q '"Port"' "$work/out" || fail "Port=3 before a NUL is not read as 3: $(cat -A "$work/out")"
done <<'ROWS'
diff-of-nul-bytes|bytes|[Plotter Settings]\r\nPort=3\0junk\r\nParity=1\r\n[Other]\r\nk=\0\r\n
diff-of-utf-16|UTF-16LE|[Plotter Settings]\r\nPort=3\r\nParity=1\r\n[Other]\r\nk=\xc3\xa9\r\n
ROWS

# At 16 MiB, --check --diff holds at most three times the file beyond what
# the process holds without one (--version's peak), in bytes or in UTF-16.
# peak ARGS...: the exit status and the peak resident size in KiB of a run.
peak() {
  WINEPREFIX=$prefix python3 -c '
import resource, subprocess, sys
run = subprocess.run(sys.argv[1:], stdout=subprocess.DEVNULL)
print(run.returncode, resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)' "$tool" "$@"
}
# A sanitizer's shadow memory and red zones are no part of the tool's own.
sanitized=false
ldd "$tool" 2>/dev/null | grep -q 'libasan' && sanitized=true
$sanitized && echo "skipped [diff-of-16-mib]: the sanitizers' memory is not the tool's"
for encoding in latin-1 utf-16; do
  $sanitized && break
  case=diff-of-16-mib-$encoding
  new_prefix absent
  python3 - "$kelto" "$encoding" <<'PY'
import sys
line = "key=" + "v" * 56 + "\r\n"
text = "[Plotter Settings]\r\nPort=1\r\n[Other]\r\n" + line * (16 * 1024 * 1024 // len(line))
with open(sys.argv[1], "wb") as f:
    f.write(text.encode("latin-1") if sys.argv[2] == "latin-1" else text.encode("utf-16")[:16 * 1024 * 1024])
PY
  size_kib=$(( $(stat -c %s "$kelto") / 1024 ))
  read -r _ base_kib < <(peak --version)
  read -r status rss_kib < <(peak --check --diff)
  expect_status 1
  [ $((rss_kib - base_kib)) -le $((3 * size_kib)) ] ||
    fail "$rss_kib KiB ($base_kib without a file) for a file of $size_kib KiB"
done

# The path as a user reads it: drive_c where dosdevices/c: leads there, no
# doubled slash from a WINEPREFIX that ends in one.
case=plain-path
new_prefix fresh
mkdir "$prefix/dosdevices"
ln -s ../drive_c "$prefix/dosdevices/c:"
ln -s "$prefix" "$work/link-to-$case"
WINEPREFIX=$work/link-to-$case/ "$tool" --check >"$work/out" 2>&1
[ "$(cat "$work/out")" = "$work/link-to-$case/drive_c/windows/system/kelto.ini: configured for the Velorim-415" ] ||
  fail "stdout: $(cat "$work/out")"

case=check-folder-in-place
new_prefix absent
mkdir "$kelto"
run null '' --check
expect_status 2
[ -z "$out" ] || fail "stdout: $out"
[ "$err" = "plotter-setup: cannot read '$kelto': Is a directory" ] || fail "stderr: $err"

case=check-fifo-in-place
new_prefix absent
mkfifo "$kelto"
run null '' --check
expect_status 2
[ "$err" = "plotter-setup: cannot read '$kelto': not a regular file" ] || fail "stderr: $err"

case=check-too-large
new_prefix absent
truncate -s 100G "$kelto"
run null '' --check
expect_status 2
[ "$err" = "plotter-setup: cannot read '$kelto': larger than the machine's memory" ] || fail "stderr: $err"

# --check opens nothing of the prefix for writing and locks nothing, as the
# system calls show.
case=check-writes-nothing
if command -v strace >/dev/null; then
  new_prefix old
  WINEPREFIX=$prefix strace -f -qq -o "$work/trace" \
    -e trace=open,openat,creat,flock,fcntl,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,link,linkat,symlink,truncate,utimensat \
    "$tool" --check >/dev/null 2>&1
  status=$?
  expect_status 1
  grep -q "$prefix" "$work/trace" || fail "the trace shows no reading of the prefix"
  found=$(grep -E "flock|F_SETLK|F_OFD_SETLK|^[0-9]+ +(creat|mkdir|rename|unlink|link|symlink|truncate|utimensat)" "$work/trace";
          grep -F "$prefix" "$work/trace" | grep -E 'O_WRONLY|O_RDWR|O_CREAT|O_TRUNC')
  [ -z "$found" ] || fail "--check changed or locked: $found"
  expect_file unchanged
else
  echo "skipped: $case needs strace"
fi

# The terminal: the question and the notice reach it even when stdout is
# redirected; Ctrl-C at the question ends the run as SIGINT does.
case=pty-with-stdout-redirected
new_prefix absent
# shellcheck disable=SC2016  # "$0" and the files are the inner shell's
shown=$(WINEPREFIX=$prefix python3 "$pty_run" --wait 'No > ' 'y\n\n' \
  sh -c 'exec "$0" >"$OUT" 2>"$ERR"' "$tool")
status=$?
expect_status 0
has "$shown" "Automatically Configure Plotter to Velorim-415?" || fail "terminal: $shown"
has "$shown" "Settings applied" || fail "no notice on the terminal: $shown"
[ ! -s "$work/out" ] || fail "stdout took: $(cat "$work/out")"
expect_file fresh

case=pty-error-box-to-a-log  # it waits for nobody: the terminal shows nothing
new_prefix absent
mkdir "$kelto"
# shellcheck disable=SC2016  # "$0" and the files are the inner shell's
shown=$(WINEPREFIX=$prefix python3 "$pty_run" --wait 'No > ' 'y\n' sh -c 'exec "$0" 2>"$ERR"' "$tool")
status=$?
expect_status 1
grep -q '^Unable to write to C:\\windows\\System\\kelto\.ini\.$' "$work/err" || fail "stderr: $(cat "$work/err")"

case=pty-yes-refused-write  # the error box on the terminal waits for nobody either
new_prefix absent
mkdir "$kelto"
shown=$(WINEPREFIX=$prefix python3 "$pty_run" '' "$tool" -y)
status=$?
expect_status 1
has "$shown" 'Unable to write to C:\windows\System\kelto.ini.' || fail "terminal: $shown"
! has "$shown" 'Settings applied' || fail "notice after a refused write"

case=pty-yes-notice-to-stdout  # no answer comes from the terminal: stdout logs
new_prefix absent
# shellcheck disable=SC2016  # "$0" and the files are the inner shell's
shown=$(WINEPREFIX=$prefix python3 "$pty_run" '' sh -c 'exec "$0" -y >"$OUT"' "$tool")
status=$?
expect_status 0
grep -qx 'Settings applied' "$work/out" || fail "stdout: $(cat "$work/out")"
expect_file fresh

case=ctrl-c-at-the-question
new_prefix absent
shown=$(WINEPREFIX=$prefix python3 "$pty_run" --wait 'No > ' '\x03' "$tool")
status=$?
expect_status 130
expect_file absent

case=echoed-answers-escaped
new_prefix absent
run pipe '\033]0;owned\007\nn\n'
expect_status 0
has "$out" '[Yes] No > \x1B]0;owned\x07' || fail "stdout: $out"
! grep -q $'\033' "$work/out" || fail "an escape reached stdout"

case="stdin-a-directory"
new_prefix absent
WINEPREFIX=$prefix "$tool" </ >"$work/out" 2>"$work/err"
status=$?
expect_status 1
grep -qx 'No (the input cannot be read: Is a directory)' "$work/out" || fail "stdout: $(cat "$work/out")"
[ "$(cat "$work/err")" = "plotter-setup: no answer (the input cannot be read: Is a directory): nothing was changed; to configure without asking, run 'plotter-setup --yes'" ] ||
  fail "stderr: $(cat "$work/err")"
expect_file absent

case="stdin-closed"
new_prefix absent
WINEPREFIX=$prefix "$tool" <&- >"$work/out" 2>"$work/err"
status=$?
expect_status 1
grep -qx 'No (the input cannot be read: Bad file descriptor)' "$work/out" || fail "stdout: $(cat "$work/out")"
[ "$(cat "$work/err")" = "plotter-setup: no answer (the input cannot be read: Bad file descriptor): nothing was changed; to configure without asking, run 'plotter-setup --yes'" ] ||
  fail "stderr: $(cat "$work/err")"
expect_file absent

# The notice on a terminal is dismissed by any line: OK is its only button.
case=pty-notice-takes-any-line
new_prefix absent
# shellcheck disable=SC2016  # expanded by the inner sh
shown=$(WINEPREFIX=$prefix python3 "$pty_run" 'y\nq\n' sh -c 'exec "$0" 2>"$ERR"' "$tool")
status=$?
expect_status 0
[ "$(grep -c '\[OK\] >' <<<"$shown")" = 1 ] || fail "the notice asked again: $shown"
expect_file fresh

# An answer that names no button asks again, saying what to type.
case=garbage-answer-hint
new_prefix absent
run pipe 'perhaps\nn\n'
expect_status 0
has "$out" $'[Yes] No > perhaps\nPlease answer y or n.\n[Yes] No > n' || fail "stdout: $out"
expect_file absent

# Answers echoed as typed in the user's locale, escaped where it cannot
# show them.
while IFS='|' read -r case locale shown; do
  new_prefix absent
  printf '\xc3\xa9t\xc3\xa9\n\xc2\x9b\nn\n' | LC_ALL=$locale WINEPREFIX=$prefix "$tool" >"$work/out" 2>"$work/err"
  status=$?
  expect_status 0
  grep -qxF "[Yes] No > $shown" "$work/out" || fail "stdout: $(cat "$work/out")"
  grep -qxF '[Yes] No > \xC2\x9B' "$work/out" || fail "a C1 control was not escaped: $(cat "$work/out")"
done <<'ROWS'
echo-utf-8|C.UTF-8|été
echo-ascii|C|\xC3\xA9t\xC3\xA9
ROWS

# sudo: root with SUDO_USER and no WINEPREFIX would take root's prefix,
# which the user's application never reads: refused before asking, saying
# how to run it. A prefix named through sudo -E stays Wine's rule: whose it
# is, said.
if [ "$(id -u)" = 0 ]; then
  mkdir -p "$work/root-home/.wine/drive_c/windows/system"
  for args in "" --yes --check --list; do
    case="sudo-refused${args:+-$args}"
    printf 'y\n' | env -u WINEPREFIX HOME="$work/root-home" SUDO_USER=shop "$tool" $args \
      >"$work/out" 2>"$work/err"
    status=$?
    expected=1
    [ "$args" = --check ] || [ "$args" = --list ] && expected=2
    expect_status "$expected"
    [ ! -s "$work/out" ] || fail "asked or answered anyway: $(cat "$work/out")"
    [ "$(cat "$work/err")" = "plotter-setup: run as root through sudo: the plotter application of shop reads shop's Wine prefix, not root's; run 'plotter-setup' without sudo, or 'sudo -u shop plotter-setup'" ] ||
      fail "stderr: $(cat "$work/err")"
    [ ! -e "$work/root-home/.wine/drive_c/windows/system/kelto.ini" ] || fail "root's prefix written"
  done
  case=sudo-with-prefix-of-root-allowed
  printf 'y\n' | WINEPREFIX="$work/root-home/.wine" SUDO_USER=shop "$tool" >"$work/out" 2>"$work/err"
  status=$?
  expect_status 0
  case=sudo-E-prefix-of-the-user
  new_prefix absent
  chown -R 4002:4002 "$prefix"
  owner=$(getent passwd 4002 | cut -d: -f1)
  owner=${owner:-user 4002}
  for sudo_user in shop "$owner"; do
    printf 'y\n' | WINEPREFIX=$prefix SUDO_USER=$sudo_user "$tool" >"$work/out" 2>"$work/err"
    status=$?
    expect_status 1
    hint=
    [ "$sudo_user" = "$owner" ] && hint=", without sudo"
    [ "$(cat "$work/err")" = "plotter-setup: '$prefix' is not owned by you but by $owner: Wine works only in a prefix of the user running it, so run this as $owner$hint" ] ||
      fail "stderr: $(cat "$work/err")"
  done
else
  echo "skipped: the sudo rows need root"
fi

# --list: the prefixes of each supported front-end, laid out as it lays
# them out, each with the state --check gives; a link to a prefix already
# listed (~/.steam/steam) lists it once; folders that are no prefix are
# left out. Reads only.
case=list
home=$work/list-home
data=$home/.local/share
lay() { mkdir -p "$1/drive_c/windows/system"; }
lay "$home/.wine"
cp "$fresh_profile" "$home/.wine/drive_c/windows/system/kelto.ini"
lay "$data/wineprefixes/cad app"
printf '%s' "$old_profile" >"$data/wineprefixes/cad app/drive_c/windows/system/kelto.ini"
mkdir -p "$data/wineprefixes/not-a-prefix"
lay "$data/bottles/bottles/Plotter"
lay "$home/.var/app/com.usebottles.bottles/data/bottles/bottles/Flat"
lay "$home/Games/plotter-app"
lay "$home/.PlayOnLinux/wineprefix/Kelto"
mkdir "$home/.PlayOnLinux/wineprefix/Kelto/drive_c/windows/system/kelto.ini"
lay "$data/Steam/steamapps/compatdata/4001/pfx"
mkdir -p "$home/.steam" "$data/Steam/steamapps/compatdata/4002"
ln -s "$data/Steam" "$home/.steam/steam"
lay "$home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/7/pfx"
before_list=$(find "$home" -printf '%p %s %T@\n' | sort)
HOME=$home env -u XDG_DATA_HOME -u WINEPREFIX "$tool" --list >"$work/out" 2>"$work/err"
status=$?
expect_status 2  # one cannot be told
[ "$(cat "$work/out")" = "configured      $home/.wine
not-configured  $data/wineprefixes/cad app
no-file         $data/bottles/bottles/Plotter
no-file         $home/.var/app/com.usebottles.bottles/data/bottles/bottles/Flat
no-file         $home/Games/plotter-app
cannot-tell     $home/.PlayOnLinux/wineprefix/Kelto
no-file         $data/Steam/steamapps/compatdata/4001/pfx
no-file         $home/.var/app/com.valvesoftware.Steam/.local/share/Steam/steamapps/compatdata/7/pfx" ] ||
  fail "stdout: $(cat "$work/out")"
[ "$(cat "$work/err")" = "plotter-setup: '$home/.PlayOnLinux/wineprefix/Kelto': cannot read '$home/.PlayOnLinux/wineprefix/Kelto/drive_c/windows/system/kelto.ini': Is a directory" ] ||
  fail "stderr: $(cat "$work/err")"
[ "$(find "$home" -printf '%p %s %T@\n' | sort)" = "$before_list" ] || fail "--list changed the home"
# Each field a word or the path, as read(1) splits them.
while read -r state path; do
  case $state in configured | not-configured | no-file | cannot-tell) ;; *) fail "state '$state'" ;; esac
  [ -d "$path" ] || fail "not a path: '$path'"
done <"$work/out"

# --list's exit status is --check's over all prefixes found.
case=list-exit-status
status_home=$work/status-home
lay "$status_home/.wine"
lay "$status_home/Games/second"
for row in "fresh fresh 0" "fresh old 1" "fresh absent 1" "old absent 1"; do
  read -r first second code <<<"$row"
  rm -f "$status_home/.wine/drive_c/windows/system/kelto.ini" "$status_home/Games/second/drive_c/windows/system/kelto.ini"
  for pair in ".wine:$first" "Games/second:$second"; do
    file=$status_home/${pair%%:*}/drive_c/windows/system/kelto.ini
    case ${pair#*:} in
      fresh) cp "$fresh_profile" "$file" ;;
      old) printf '%s' "$old_profile" >"$file" ;;
    esac
  done
  HOME=$status_home env -u XDG_DATA_HOME "$tool" --list >"$work/out" 2>"$work/err"
  status=$?
  case="list-exit-status/$first-$second"
  expect_status "$code"
  [ ! -s "$work/err" ] || fail "stderr: $(cat "$work/err")"
done

# --json: one document on stdout, its layout the manual page's; the exit
# status as without it. Read back with Python's json module.
json_get() { python3 -c "import json, sys; d = json.load(open(sys.argv[1])); print($1)" "$work/out"; }
while IFS='|' read -r case state code expected; do
  [ -n "$case" ] || continue
  new_prefix "$state"
  [ "$state" = refused ] && prefix=$work/no-such-prefix
  run null '' --check --json
  expect_status "$code"
  got=$(json_get "d['version'], len(d['prefixes']), [(e['prefix'] == '$prefix', e['file'], e['state'], e['reason'], len(e['differences'])) for e in d['prefixes']]") ||
    fail "no JSON: $out"
  [ "$got" = "${expected//\$kelto/$kelto}" ] || fail "document: $got"
done <<'ROWS'
check-json-old|old|1|1 1 [(True, '$kelto', 'not-configured', None, 21)]
check-json-fresh|fresh|0|1 1 [(True, '$kelto', 'configured', None, 0)]
check-json-absent|absent|1|1 1 [(True, '$kelto', 'no-file', None, 21)]
ROWS
case=check-json-differences
new_prefix old
run null '' --check --json
[ "$(json_get "d['prefixes'][0]['differences'][3], d['prefixes'][0]['differences'][0]")" = "{'key': 'Port', 'reads': '1', 'writes': '3'} {'key': 'Default Plotter', 'reads': None, 'writes': 'Custom Plotter'}" ] ||
  fail "differences: $out"
case=check-json-refused  # the document says why, and so does stderr
new_prefix absent
WINEPREFIX=$work/no-such-prefix "$tool" --check --json >"$work/out" 2>"$work/err"
status=$?
expect_status 2
[ "$(json_get "d['prefixes'][0]['file'], d['prefixes'][0]['state'], d['prefixes'][0]['reason']")" = "None cannot-tell no Wine prefix at '$work/no-such-prefix': it does not exist; ${make_one//%s/$work/no-such-prefix}" ] ||
  fail "document: $(cat "$work/out")"
[ "$(cat "$work/err")" = "plotter-setup: no Wine prefix at '$work/no-such-prefix': it does not exist; ${make_one//%s/$work/no-such-prefix}" ] ||
  fail "stderr: $(cat "$work/err")"

# --list --json and --all --check --json: the same document, an entry per
# prefix in --list's order and with its states.
case=list-json
HOME=$home env -u XDG_DATA_HOME -u WINEPREFIX "$tool" --list --json >"$work/out" 2>"$work/err"
status=$?
expect_status 2
[ "$(json_get "' '.join(e['state'] for e in d['prefixes'])")" = "configured not-configured no-file no-file no-file cannot-tell no-file no-file" ] ||
  fail "states: $(cat "$work/out")"
[ "$(json_get "d['prefixes'][5]['reason']")" = "cannot read '$home/.PlayOnLinux/wineprefix/Kelto/drive_c/windows/system/kelto.ini': Is a directory" ] ||
  fail "reason: $(cat "$work/out")"
cp "$work/out" "$work/list.json"
case=all-check-json
HOME=$home env -u XDG_DATA_HOME WINEPREFIX=/nowhere "$tool" --all --check --json >"$work/out" 2>"$work/err"
status=$?
expect_status 2
cmp -s "$work/out" "$work/list.json" || fail "not --list's document: $(cat "$work/out")"
case=list-json-none
HOME=$work/empty-home env -u XDG_DATA_HOME "$tool" --list --json >"$work/out" 2>"$work/err"
status=$?
expect_status 1
[ "$(cat "$work/out")" = '{"version":1,"prefixes":[]}' ] || fail "stdout: $(cat "$work/out")"

# --all: every prefix --list finds, one line each; a prefix that fails says
# why on stderr and the others are configured all the same; 1 if one failed.
all_home=$work/all-home
lay "$all_home/.wine"
lay "$all_home/Games/broken"
mkdir "$all_home/Games/broken/drive_c/windows/system/kelto.ini"
lay "$all_home/Games/second"
printf '%s' "$old_profile" >"$all_home/Games/second/drive_c/windows/system/kelto.ini"
while IFS='|' read -r case args stdin code; do
  [ -n "$case" ] || continue
  rm -f "$all_home/.wine/drive_c/windows/system/kelto.ini"
  printf '%s' "$old_profile" >"$all_home/Games/second/drive_c/windows/system/kelto.ini"
  # shellcheck disable=SC2086 # the arguments split as a shell splits them
  printf '%b' "$stdin" | HOME=$all_home env -u XDG_DATA_HOME WINEPREFIX=/nowhere "$tool" $args \
    >"$work/out" 2>"$work/err"
  status=$?
  expect_status "$code"
  # The question's box, when asked, comes first.
  [ "$(grep -F 'Settings applied' "$work/out")" = "$all_home/.wine: Settings applied
$all_home/Games/second: Settings applied" ] || fail "stdout: $(cat "$work/out")"
  # The cause is the write's own line (write_error.h), after the prefix.
  grep -q "^plotter-setup: '$all_home/Games/broken': cannot write '$all_home/Games/broken/drive_c/windows/system/kelto.ini': Is a directory" "$work/err" ||
    fail "stderr: $(cat "$work/err")"
  [ "$(grep -c . "$work/err")" = 1 ] || fail "more than one line on stderr: $(cat "$work/err")"
  cmp -s "$all_home/.wine/drive_c/windows/system/kelto.ini" "$fresh_profile" || fail "the home's .wine not configured"
  grep -q '^Parity=2' "$all_home/Games/second/drive_c/windows/system/kelto.ini" || fail "second not configured"
done <<'ROWS'
yes-all|--yes --all||1
all-asked-once|--all|y\n|1
ROWS
case=all-asked-no
printf 'n\n' | HOME=$all_home env -u XDG_DATA_HOME "$tool" --all >"$work/out" 2>"$work/err"
status=$?
expect_status 0
! grep -q 'Settings applied' "$work/out" || fail "configured after No: $(cat "$work/out")"
case=all-check  # --check --all: each verdict, --check's status over them all
HOME=$all_home env -u XDG_DATA_HOME "$tool" --all --check >"$work/out" 2>"$work/err"
status=$?
expect_status 2
[ "$(cat "$work/out")" = "$all_home/.wine/drive_c/windows/system/kelto.ini: configured for the Velorim-415
$all_home/Games/second/drive_c/windows/system/kelto.ini: configured for the Velorim-415" ] ||
  fail "stdout: $(cat "$work/out")"
[ "$(cat "$work/err")" = "plotter-setup: '$all_home/Games/broken': cannot read '$all_home/Games/broken/drive_c/windows/system/kelto.ini': Is a directory" ] ||
  fail "stderr: $(cat "$work/err")"

case=list-xdg-data-home
mkdir -p "$work/elsewhere"
mv "$data/wineprefixes" "$work/elsewhere/"
HOME=$home XDG_DATA_HOME=$work/elsewhere "$tool" --list >"$work/out" 2>"$work/err"
grep -qxF "not-configured  $work/elsewhere/wineprefixes/cad app" "$work/out" || fail "stdout: $(cat "$work/out")"

case=list-none
mkdir -p "$work/empty-home"
HOME=$work/empty-home env -u XDG_DATA_HOME "$tool" --list >"$work/out" 2>"$work/err"
status=$?
expect_status 1
[ ! -s "$work/out" ] || fail "stdout: $(cat "$work/out")"
[ "$(cat "$work/err")" = "plotter-setup: no Wine prefix in the usual places of '$work/empty-home'; name yours with WINEPREFIX" ] ||
  fail "stderr: $(cat "$work/err")"

case=list-to-full-stdout
HOME=$home "$tool" --list >/dev/full 2>"$work/err"
status=$?
expect_status 2
grep -q '^plotter-setup: write error: ' "$work/err" || fail "stderr: $(cat "$work/err")"

# --yes reports in the one line, not the notice box.
case=yes-one-line
new_prefix absent
run pipe '' --yes
expect_status 0
[ "$out" = "Settings applied" ] || fail "stdout: $out"

# The manual's examples run as they stand under set -e, with the tool on
# PATH and the manual's prefix replaced by a throwaway one.
manual=$(realpath "$(dirname "$0")/../../man/plotter-setup.1.in")
mkdir -p "$work/bin"
ln -sf "$tool" "$work/bin/plotter-setup"
examples=$(sed -n '/^\.SH EXAMPLES/,/^\.SH /p' "$manual" |
  awk '/^\.EX/ { n++; inside = 1; next } /^\.EE/ { inside = 0; next } inside { print n "\t" $0 }')
for number in 2 3 4; do
  case=manual-example-$number-under-set-e
  new_prefix old
  mkdir -p "$work/srv-$number"
  ln -s "$prefix" "$work/srv-$number/shop1"
  script=$(awk -F'\t' -v n="$number" '$1 == n { sub(/^[^\t]*\t/, ""); print }' <<<"$examples" |
    sed -e 's/\\-/-/g' -e "s|/srv/wine|$work/srv-$number|g")
  PATH=$work/bin:$PATH bash -e -c "$script" </dev/null >"$work/out" 2>"$work/err"
  status=$?
  expect_status 0
  [ "$number" = 4 ] || expect_file merged
done

# The prefixes Wine refuses, refused before anything is asked: exit 1 (2
# for --check), one line on stderr, nothing created.
cd "$work" || exit 1
touch "$work/a-file"
mkdir -p "$work/no-drive-c/windows"
while IFS='|' read -r case value message; do
  message=${message//%s/$value}
  for args in "" --check; do
    printf 'y\n' | WINEPREFIX=$value "$tool" $args >"$work/out" 2>"$work/err"
    status=$?
    expected=1
    [ -n "$args" ] && expected=2
    expect_status "$expected"
    [ ! -s "$work/out" ] || fail "asked anyway: $(cat "$work/out")"
    [ "$(cat "$work/err")" = "plotter-setup: $message" ] || fail "stderr: $(cat "$work/err")"
  done
done <<ROWS
relative|p2|invalid WINEPREFIX '%s': not an absolute path
empty||invalid WINEPREFIX '%s': not an absolute path
missing|$work/missing|no Wine prefix at '%s': it does not exist; $make_one
a-file|$work/a-file|no Wine prefix at '%s': it is not a folder; $make_elsewhere
without-drive-c|$work/no-drive-c|no Wine prefix at '%s': it holds neither drive_c nor dosdevices; $make_one
ROWS
case=nothing-created
if [ -e "$work/p2" ] || [ -e "$work/missing" ]; then fail "a prefix was created"; fi
[ "$(ls -A "$work/no-drive-c")" = windows ] || fail "written into the non-prefix"

# Without HOME the prefix is in the home of the user database: a throwaway
# user's, whose prefix is configured; one whose home has no prefix is told
# so. The same user shows --check on a file it cannot read.
if [ "$(id -u)" = 0 ] && command -v useradd >/dev/null && command -v setpriv >/dev/null; then
  home=$work/home
  user=pst$$
  if useradd -M -d "$home" "$user" 2>/dev/null; then
    as_user() { setpriv --reuid="$user" --regid="$user" --clear-groups env -u HOME -u WINEPREFIX "$@"; }
    mkdir -p "$home"
    chown "$user:" "$home"
    # The clone may lie in a folder only its owner can enter (a 0700 home).
    cp "$tool" "$work/plotter-setup"
    tool=$work/plotter-setup

    case="home-unset-no-prefix"
    printf 'y\n' | as_user "$tool" >"$work/out" 2>"$work/err"
    status=$?
    expect_status 1
    message="no Wine prefix at '%s': it does not exist; $make_one"
    [ "$(cat "$work/err")" = "plotter-setup: ${message//%s/$home/.wine}" ] ||
      fail "stderr: $(cat "$work/err")"

    case="home-unset"
    mkdir -p "$home/.wine/drive_c/windows/system"
    chown -R "$user:" "$home/.wine"
    printf 'y\n' | as_user "$tool" >"$work/out" 2>"$work/err"
    status=$?
    expect_status 0
    cmp -s "$home/.wine/drive_c/windows/system/kelto.ini" "$fresh_profile" ||
      fail "no kelto.ini in the user's prefix: $(cat "$work/err")"
    as_user "$tool" --check >"$work/out" 2>"$work/err"
    status=$?
    expect_status 0

    case=check-unreadable-file
    chmod 0200 "$home/.wine/drive_c/windows/system/kelto.ini"
    as_user "$tool" --check >"$work/out" 2>"$work/err"
    status=$?
    expect_status 2
    [ "$(cat "$work/err")" = "plotter-setup: cannot read '$home/.wine/drive_c/windows/system/kelto.ini': Permission denied" ] ||
      fail "stderr: $(cat "$work/err")"
  else
    echo "skipped: no throwaway user (useradd failed)"
  fi
else
  echo "skipped: the rows without HOME need root, useradd and setpriv"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]

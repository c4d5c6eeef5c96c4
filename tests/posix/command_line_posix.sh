#!/usr/bin/env bash
# The built tool's command line: every argument against each kind of
# standard input, every kind of refused prefix, and the terminal the boxes
# go to. Each row checks stdout, stderr, the exit code and what became of
# kelto.ini (its bytes and its mtime).
# Usage: command_line_posix.sh path/to/plotter-setup path/to/pty_run.py
set -u
command -v python3 >/dev/null || { echo "skipped: the terminal rows need python3"; exit 77; }
tool=$(realpath "$1")
pty_run=$(realpath "$2")
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")  # else in $TMPDIR or /tmp
chmod 711 "$work"  # a throwaway user's home lies in it
user=
trap 'rm -rf "$work"; [ -z "$user" ] || userdel "$user" 2>/dev/null' EXIT
failures=0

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
    [ -z "$shows" ] || has "$out" "$local_shows" || fail "stdout lacks '$local_shows': $out"
    [ -z "$lacks" ] || ! has "$out" "$lacks" || fail "stdout has '$lacks': $out"
    [ "$err" = "$(printf '%b' "${stderr//\$prefix/$prefix}")" ] || fail "stderr: $err"
    expect_file "$file"
    case=$case_name
  done
done <<'ROWS'
none||absent|pty pipe|0|Settings applied|||fresh
none-no-answer||absent|null|0|No (end of input)|Settings applied||absent
-h|-h|absent|pty pipe null|0|Usage: plotter-setup [OPTION]...|Configure Plotter||absent
--help|--help|fresh|pty pipe null|0|  -y, --yes |Configure Plotter||unchanged
--he|--he|absent|pty pipe null|0|Usage: plotter-setup [OPTION]...|Configure Plotter||absent
-V|-V|absent|pty pipe null|0|plotter-setup 1.0|Configure Plotter||absent
--version|--version|old|pty pipe null|0|plotter-setup 1.0|Configure Plotter||unchanged
-y|-y|absent|pty pipe null|0|Settings applied|Configure Plotter||fresh
--yes|--yes|old|pty pipe null|0|Settings applied|Configure Plotter||merged
--check-before|--check|absent|pty pipe null|1|$prefix/drive_c/windows/system/kelto.ini: not configured: no such file|Configure Plotter||absent
--check-old|--check|old|pty pipe null|1|kelto.ini: not configured: no "Default Plotter" in [Plotter Settings]|||unchanged
--check-after|--check|fresh|pty pipe null|0|kelto.ini: configured for the Velorim-415|Configure Plotter||unchanged
--bogus|--bogus|old|pty pipe null|2||Configure Plotter|plotter-setup: unrecognized option '--bogus'\nTry 'plotter-setup --help'.|unchanged
-x|-x|absent|pty pipe null|2||Configure Plotter|plotter-setup: invalid option -- 'x'\nTry 'plotter-setup --help'.|absent
operand|kelto.ini|absent|pty pipe null|2||Configure Plotter|plotter-setup: extra operand 'kelto.ini'\nTry 'plotter-setup --help'.|absent
--check-and-yes|--check --yes|old|pty pipe null|2||Configure Plotter|plotter-setup: options --yes and --check are mutually exclusive\nTry 'plotter-setup --help'.|unchanged
--help-with-value|--help=all|absent|pipe|2||Usage|plotter-setup: option '--help' doesn't allow an argument\nTry 'plotter-setup --help'.|absent
end-of-options|--|absent|pty pipe|0|Settings applied|||fresh
end-of-options-then-option|-- -y|absent|pipe|2||Configure Plotter|plotter-setup: extra operand '-y'\nTry 'plotter-setup --help'.|absent
ROWS

case=version-exactly
new_prefix absent
run null '' --version
[ "$out" = "plotter-setup 1.0" ] || fail "stdout: $out"

case=help-names-every-option
run null '' --help
for option in '-h, --help' '-V, --version' '-y, --yes' '--check'; do
  has "$out" "$option" || fail "help lacks $option"
done

# Output that cannot be written is an error, said on stderr; --yes writes the
# settings all the same, and its exit code tells that the notice was lost.
for target in full closed; do
  for args in --help --version --check; do
    case=$args-to-$target-stdout
    new_prefix fresh
    if [ "$target" = full ]; then
      WINEPREFIX=$prefix "$tool" $args >/dev/full 2>"$work/err"
    else
      WINEPREFIX=$prefix "$tool" $args >&- 2>"$work/err"
    fi
    status=$?
    expected=1
    [ "$args" = --check ] && expected=2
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
done

# What --check finds, one line naming the first difference; 2 when it
# cannot tell. It never writes.
while IFS='|' read -r case content code line; do
  new_prefix absent
  printf '%b' "$content" >"$kelto"
  touch -d '2001-02-03 04:05:06' "$kelto"
  before=$(snapshot)
  run null '' --check
  expect_status "$code"
  [ "$out" = "$kelto: $line" ] || fail "stdout: $out"
  [ -z "$err" ] || fail "stderr: $err"
  expect_file unchanged
done <<'ROWS'
other-value|[Plotter Settings]\r\nDefault Plotter=Custom Plotter\r\nPage Feed=1\r\n|1|not configured: "Page Feed" is "1", not "0"
no-section|[Fonts]\r\nSize=12\r\n|1|not configured: no section [Plotter Settings]
escaped-value|[Plotter Settings]\r\nDefault Plotter=\033[2J\r\n|1|not configured: "Default Plotter" is "\x1B[2J", not "Custom Plotter"
ROWS

case=check-terminator-emptied
new_prefix absent
sed 's/^Custom Plotter: Terminator= /Custom Plotter: Terminator=/' "$fresh_profile" >"$kelto"
run null '' --check
expect_status 1
[ "$out" = "$kelto: not configured: \"Custom Plotter: Terminator\" is \"\", not \" \"" ] ||
  fail "stdout: $out"

case=check-folder-in-place
new_prefix absent
mkdir "$kelto"
run null '' --check
expect_status 2
[ -z "$out" ] || fail "stdout: $out"
[ "$err" = "plotter-setup: cannot read $kelto: Is a directory" ] || fail "stderr: $err"

case=check-fifo-in-place
new_prefix absent
mkfifo "$kelto"
run null '' --check
expect_status 2
[ "$err" = "plotter-setup: cannot read $kelto: not a regular file" ] || fail "stderr: $err"

case=check-too-large
new_prefix absent
truncate -s 100G "$kelto"
run null '' --check
expect_status 2
[ "$err" = "plotter-setup: cannot read $kelto: larger than the machine's memory" ] || fail "stderr: $err"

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
expect_status 0
grep -qx 'No (the input cannot be read: Is a directory)' "$work/out" || fail "stdout: $(cat "$work/out")"
expect_file absent

case="stdin-closed"
new_prefix absent
WINEPREFIX=$prefix "$tool" <&- >"$work/out" 2>"$work/err"
status=$?
expect_status 0
grep -qx 'No (the input cannot be read: Bad file descriptor)' "$work/out" || fail "stdout: $(cat "$work/out")"
expect_file absent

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
    [ "$(cat "$work/err")" = "plotter-setup: cannot read $home/.wine/drive_c/windows/system/kelto.ini: Permission denied" ] ||
      fail "stderr: $(cat "$work/err")"
  else
    echo "skipped: no throwaway user (useradd failed)"
  fi
else
  echo "skipped: the rows without HOME need root, useradd and setpriv"
fi

echo "$failures failure(s)"
[ "$failures" = 0 ]

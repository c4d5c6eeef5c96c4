#!/usr/bin/env bash
# Who gets the boxes as windows, and what the window program is given and
# answers: the tool started as a menu starts it (setsid: a session without a
# controlling terminal; standard input /dev/null; a display named), with a
# stand-in window program that records its arguments and answers as told.
# desktop_windows_posix.sh shows the real windows.
# Usage: desktop_posix.sh path/to/plotter-setup path/to/pty_run.py BUILD_DIR
set -u
tool=$1
pty_run=$2
build=$3
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")
trap 'rm -rf "$work"' EXIT
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }

fresh_profile=$(dirname "$0")/../support/fresh_kelto.ini
US=$'\x1f'  # after each argument in the stand-in's record
RS=$'\x1e'  # after each record: a box's texts have line breaks of their own

# The stand-in: one record per box, its arguments each followed by US; it
# exits with the next status of $work/answers.
cat >"$work/dialog" <<'EOF'
#!/usr/bin/env bash
{ printf '%s\x1f' "$@"; printf '\x1e'; } >>"$DIALOG_LOG"
status=$(head -n 1 "$DIALOG_ANSWERS")
sed -i 1d "$DIALOG_ANSWERS"
exit "${status:-9}"
EOF
chmod +x "$work/dialog"

question="4${US}Configure Plotter${US}Automatically Configure Plotter to Velorim-415?${US}"
notice="0${US}Opertation complete${US}Settings applied${US}"

# start CASE ANSWERS...: a fresh prefix, and the stand-in's answers.
start() {
  case=$1
  shift
  prefix=$work/$case
  kelto=$prefix/drive_c/windows/system/kelto.ini
  mkdir -p "$prefix/drive_c/windows/system"
  printf '%s\n' "$@" >"$work/answers"
  : >"$work/log"
}

# from_menu INPUT [VAR=VALUE | -u VAR...] [-- ARGS...]: runs $tool as a menu
# does, with DISPLAY=:99 unless the variables say otherwise; sets status,
# out, err.
from_menu() {
  local input=$1
  shift
  local vars=()
  while [ $# -gt 0 ] && [ "$1" != -- ]; do vars+=("$1"); shift; done
  [ $# -gt 0 ] && shift
  env -u WAYLAND_DISPLAY -u DISPLAY WINEPREFIX="$prefix" PLOTTER_SETUP_DIALOG="$work/dialog" \
    DIALOG_LOG="$work/log" DIALOG_ANSWERS="$work/answers" DISPLAY=:99 \
    env "${vars[@]}" setsid -w "$tool" "$@" <"$input" >"$work/out" 2>"$work/err"
  status=$?
  out=$(cat "$work/out")
  err=$(cat "$work/err")
}

expect_status() { [ "$status" = "$1" ] || fail "exit code $status, expected $1; stderr: $err"; }
# box N: the stand-in's Nth record, from 1.
box() {
  local records
  IFS=$RS read -r -d '' -a records <"$work/log"
  printf '%s' "${records[$(($1 - 1))]-}"
}
expect_boxes() {
  local expected
  expected=$( (($# > 0)) && printf '%s\x1e' "$@")
  [ "$(cat "$work/log")" = "$expected" ] || fail "the window program was given:
$(cat -A "$work/log")
expected:
$(printf '%s' "$expected" | cat -A)"
}
expect_fresh() { cmp -s "$kelto" "$fresh_profile" || fail "kelto.ini is not the fresh profile"; }
expect_no_kelto() { [ ! -e "$kelto" ] || fail "kelto.ini was written"; }

start yes-ok 6 1
from_menu /dev/null
expect_status 0
expect_boxes "$question" "$notice"
expect_fresh
[ -z "$out$err" ] || fail "the windows' run printed: $out$err"

start no 7
from_menu /dev/null
expect_status 0
expect_boxes "$question"
expect_no_kelto

start wayland 6 1
from_menu /dev/null WAYLAND_DISPLAY=wayland-0 DISPLAY=
expect_status 0
expect_boxes "$question" "$notice"
expect_fresh

# A refused write: the error box is a window too, with the line that
# stderr has above it under its text.
start refused 6 1
mkdir "$kelto"
from_menu /dev/null
expect_status 1
cause="plotter-setup: cannot write '$kelto': Is a directory (a folder stands where the file belongs; move it away)"
[ "$err" = "$cause" ] || fail "stderr is not the cause line: $err"
error_box=$(box 2)
[[ $error_box == "8208${US}Application Error${US}Exception EIniFileException in module plotter-setup at "????????$'.\r\nUnable to write to C:\\windows\\System\\kelto.ini.\r\n'"$US$cause$US" ]] ||
  fail "the error box was given: $(cat -A <<<"$error_box")"
[ "$(box 1)" = "$question" ] || fail "no question before the error box"

# A prefix refused before the question: the error box, with the line that
# stderr has as its text, on a desktop alone; the refusal's status either
# way. Each row: the case, the prefix's layout (missing: no folder; empty:
# a folder that is no Wine prefix), the stand-in's answer, whether the box
# is shown, and the variables and the arguments of the run.
refusal_box() {
  printf '8208%sApplication Error%s%s%s' "$US" "$US" "$1" "$US"
}
while IFS='|' read -r name layout answer shown vars args; do
  start "$name" "$answer"
  case $layout in
    missing) rm -rf "$prefix" && why="it does not exist" ;;
    empty) rm -rf "$prefix" && mkdir "$prefix" && why="it holds neither drive_c nor dosdevices" ;;
  esac
  line="plotter-setup: no Wine prefix at '$prefix': $why; create one with 'WINEPREFIX=$prefix wineboot', or by running the plotter application once under Wine with that WINEPREFIX"
  # shellcheck disable=SC2086  # the variables and the arguments are words
  from_menu /dev/null $vars -- $args
  expect_status 1
  expect_no_kelto
  if [ "$shown" = shown ]; then
    expect_boxes "$(refusal_box "$line")"
  else
    expect_boxes
  fi
  case $answer in
    1) [ "$err" = "$line" ] || fail "stderr is not the refusal's line: $err" ;;
    *) [ "$err" = "$line"$'\n'"plotter-setup: no window could be shown: '$work/dialog' showed no window (exit status 3)" ] ||
         fail "stderr does not say the line and why no window came: $err" ;;
  esac
done <<'ROWS'
refused-missing-prefix|missing|1|shown||
refused-empty-prefix|empty|1|shown||
refused-on-wayland|missing|1|shown|WAYLAND_DISPLAY=wayland-0 DISPLAY=|
refused-no-window|missing|3|shown||
refused-unattended|missing|1|none||--yes
refused-no-display|missing|1|none|DISPLAY=|
ROWS

# A window program that shows nothing: the terminal's box, on stdout as
# without a display, and its failure as the missing answer.
start no-window 3
from_menu /dev/null
expect_status 1
expect_boxes "$question"
expect_no_kelto
[[ $err == "plotter-setup: no answer (no window could be shown: '$work/dialog' showed no window (exit status 3)): nothing was changed; to configure without asking, run 'plotter-setup --yes'" ]] ||
  fail "stderr: $err"
[[ $out == "== Configure Plotter =="* ]] || fail "the terminal's box is not on stdout: $out"

start not-started 6
from_menu /dev/null PLOTTER_SETUP_DIALOG=/nonexistent/dialog
expect_status 1
expect_no_kelto
[[ $err == "plotter-setup: no answer (no window could be shown: cannot run '/nonexistent/dialog': No such file or directory): "* ]] ||
  fail "stderr: $err"

start relative-program 6
from_menu /dev/null PLOTTER_SETUP_DIALOG=dialog
expect_status 1
expect_boxes
[[ $err == "plotter-setup: no answer (no window could be shown: invalid PLOTTER_SETUP_DIALOG 'dialog': not an absolute path): "* ]] ||
  fail "stderr: $err"

# Today's rules, with a display named all the same: no display, a script's
# answers, --yes, and a controlling terminal get no window.
start no-display 6
from_menu /dev/null DISPLAY=
expect_status 1
expect_boxes
[[ $err == "plotter-setup: no answer (end of input): "* ]] || fail "stderr: $err"

start piped-answer 6 1
printf 'y\n' >"$work/answer"
from_menu "$work/answer"
expect_status 0
expect_boxes
expect_fresh
[[ $out == *"Settings applied"* ]] || fail "the notice is not on stdout: $out"

start unattended-refused 1
mkdir "$kelto"
from_menu /dev/null -- --yes
expect_status 1
expect_boxes
[[ $err == *$'\n== Application Error ==\n'* ]] || fail "the error box is not on stderr: $err"

start terminal 6 1
shown=$(env WINEPREFIX="$prefix" PLOTTER_SETUP_DIALOG="$work/dialog" DIALOG_LOG="$work/log" \
  DIALOG_ANSWERS="$work/answers" DISPLAY=:99 python3 "$pty_run" --wait 'No > ' 'y\n\n' "$tool")
status=$?
err=$shown
expect_status 0
expect_boxes
expect_fresh
[[ $shown == *"[Yes] No > "* ]] || fail "the terminal did not ask: $shown"

# Installed, the tool finds the window program by the path from its own
# folder, wherever the prefix is: here the stand-in takes its place.
start installed 6 1
cmake --install "$build" --prefix "$work/usr" >/dev/null || fail "the install failed"
mkdir -p "$work/usr/libexec/plotter-setup"
cp "$work/dialog" "$work/usr/libexec/plotter-setup/plotter-setup-dialog"
tool=$work/usr/bin/plotter-setup from_menu /dev/null -u PLOTTER_SETUP_DIALOG
expect_status 0
expect_boxes "$question" "$notice"
expect_fresh

# The tool itself links no desktop library.
case=libraries
needed=$(readelf -d "$tool" | grep NEEDED)
! grep -Eiq 'gtk|gdk|glib|gobject|cairo|pango|X11|xcb|wayland' <<<"$needed" ||
  fail "the tool links a desktop library: $needed"

[ "$failures" = 0 ] && echo "desktop boxes: all cases pass"
[ "$failures" = 0 ]

#!/usr/bin/env bash
# The boxes as GTK windows, answered with real keys (XTEST) as a person at
# the desktop answers them: the tool started as a menu starts it (setsid, no
# controlling terminal, standard input /dev/null) on an Xvfb display of its
# own, without a window manager, in the plain GTK session of make pictures,
# where each window has the title and the size that it has there (the
# question and the notice those of their pictures in docs/; the error box's
# text names another prefix).
# Skips (77) where Xvfb, xdotool or the window program is missing.
# Usage: desktop_windows_posix.sh path/to/plotter-setup path/to/plotter-setup-dialog
#          path/to/close_window.py
set -u
tool=$1
dialog=${2:-}
close_window=$3
[ -n "$dialog" ] || { echo "SKIP: no window program: the build found no GTK 3 (libgtk-3-dev)"; exit 77; }
# Absolute: the tool runs in its prefix, and takes only an absolute path for
# its window program.
tool=$(realpath "$tool") dialog=$(realpath "$dialog")
for program in Xvfb xdotool xwininfo setsid timeout python3; do
  command -v "$program" >/dev/null ||
    { echo "SKIP: $program is missing (Debian: xvfb, xdotool)"; exit 77; }
done
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }
fresh_profile=$(dirname "$0")/../support/fresh_kelto.ini

# Every wait is bounded well inside the test's 120 s: a window within 10 s.
window_wait=10

# Xvfb picks a free display and writes its number once it takes clients.
mkfifo "$work/display"
exec {display_fd}<>"$work/display"
# -noreset: a server that resets when its last client leaves turns away the
# next window program that connects meanwhile ("cannot open the display").
Xvfb -displayfd "$display_fd" -nolisten tcp -noreset -screen 0 1024x768x24 >"$work/xvfb.log" 2>&1 &
xvfb=$!
cleanup() {
  kill "$xvfb" 2>/dev/null
  wait "$xvfb" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
if ! IFS= read -r -t "$window_wait" -u "$display_fd" number; then
  echo "FAIL: Xvfb did not start: $(cat "$work/xvfb.log")"
  exit 1
fi
export DISPLAY=:$number
unset WAYLAND_DISPLAY
# shellcheck source=tools/desktop-session.sh
. "$(dirname "$0")/../../tools/desktop-session.sh"
plain_gtk_session "$work/home"
# The pointer in a corner, away from the centred windows.
xdotool mousemove 1023 767

# answer CAPTION SIZE KEYS...: waits for the window of that title, checks
# its title and its size (WIDTHxHEIGHT), gives it the focus and types the
# keys into it, one after the other; the key "close" is the window's close
# button.
answer() {
  local caption=$1 size=$2 window
  shift 2
  # A window that goes while xdotool looks at it (the last box closing)
  # makes xdotool fail with BadWindow: it looks again, until the time is up.
  local deadline=$((SECONDS + window_wait))
  window=
  while [ -z "$window" ] && [ "$SECONDS" -lt "$deadline" ]; do
    window=$(timeout 2 xdotool search --sync --onlyvisible --name "^$caption\$" 2>/dev/null |
               head -n 1)
  done
  if [ -z "$window" ]; then
    fail "no window \"$caption\" within $window_wait s"
    return 1
  fi
  xdotool windowfocus --sync "$window" || { fail "could not focus \"$caption\""; return 1; }
  local title geometry
  title=$(xdotool getwindowname "$window")
  [ "$title" = "$caption" ] || fail "the window's title is \"$title\", not \"$caption\""
  geometry=$(xwininfo -id "$window" | sed -n 's/^ *Width: *//p; s/^ *Height: *//p' | paste -sd x)
  [ "$geometry" = "$size" ] || fail "\"$caption\" is $geometry, not $size"
  local key
  for key in "$@"; do
    if [ "$key" = close ]; then
      python3 "$close_window" "$window"
    else
      xdotool key "$key"
    fi || { fail "could not type $key into \"$caption\""; return 1; }
  done
}

# Each case: the first box's caption, its size and keys, the next box's
# (none when the first is the last), the exit code, and whether kelto.ini
# is written (fresh), refused (a folder in its place) or left alone (none),
# or the prefix is refused (no-prefix: a folder without drive_c). The tool
# runs in its prefix, named /proc/self/cwd, so that the error box's text,
# which names it, is the same on every run.
question="Configure Plotter|339x79"
notice="Opertation complete|133x79"
refused_write="Application Error|614x142"
refused_prefix="Application Error|656x113"
cases=(
  "enter-yes|$question|Return|$notice|Return|0|fresh"
  "y|$question|y|$notice|Escape|0|fresh"
  "alt-y|$question|alt+y|$notice|space|0|fresh"
  "n|$question|n||||0|none"
  "alt-n|$question|alt+n||||0|none"
  "escape-does-not-answer|$question|Escape Return|$notice|Return|0|fresh"
  "close-does-not-answer|$question|close Return|$notice|close|0|fresh"
  "error-box-enter|$question|Return|$refused_write|Return|1|refused"
  "error-box-escape|$question|y|$refused_write|Escape|1|refused"
  "error-box-close|$question|alt+y|$refused_write|close|1|refused"
  "refused-prefix-enter|$refused_prefix|Return||||1|no-prefix"
  "refused-prefix-close|$refused_prefix|close||||1|no-prefix"
)
for row in "${cases[@]}"; do
  IFS='|' read -r case first_caption first_size first_keys next_caption next_size next_keys \
    expected layout <<<"$row"
  prefix=$work/$case
  kelto=$prefix/drive_c/windows/system/kelto.ini
  mkdir -p "$prefix"
  [ "$layout" = no-prefix ] || mkdir -p "${kelto%/*}"
  [ "$layout" = refused ] && mkdir "$kelto"
  (cd "$prefix" && WINEPREFIX=/proc/self/cwd PLOTTER_SETUP_DIALOG=$dialog \
    exec timeout 60 setsid -w "$tool" </dev/null >"$work/out" 2>"$work/err") &
  run=$!
  # shellcheck disable=SC2086  # the keys are words
  if ! { answer "$first_caption" "$first_size" $first_keys &&
         if [ -n "$next_caption" ]; then answer "$next_caption" "$next_size" $next_keys; fi; }; then
    kill "$run" 2>/dev/null
    unanswered=true
  else
    unanswered=false
  fi
  wait "$run"
  status=$?
  if $unanswered; then echo "  [$case] the tool's stderr: $(cat "$work/err")"; fi
  [ "$status" = "$expected" ] || fail "exit code $status, expected $expected: $(cat "$work/err")"
  case $layout in
    fresh) cmp -s "$kelto" "$fresh_profile" || fail "kelto.ini is not the fresh profile" ;;
    none) [ ! -e "$kelto" ] || fail "kelto.ini was written" ;;
    refused) [ -d "$kelto" ] || fail "the folder in kelto.ini's place changed" ;;
    no-prefix) [ -z "$(ls -A "$prefix")" ] || fail "the refused prefix was written: $(ls -A "$prefix")" ;;
  esac
done

[ "$failures" = 0 ] && echo "desktop windows: all ${#cases[@]} cases pass"
[ "$failures" = 0 ]

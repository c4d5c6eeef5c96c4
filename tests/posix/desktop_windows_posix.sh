#!/usr/bin/env bash
# The boxes as GTK windows, answered with real keys (XTEST) as a person at
# the desktop answers them: the tool started as a menu starts it (setsid, no
# controlling terminal, standard input /dev/null) on an Xvfb display of its
# own, without a window manager. Skips (77) where Xvfb, xdotool or the
# window program is missing.
# Usage: desktop_windows_posix.sh path/to/plotter-setup path/to/plotter-setup-dialog
#          path/to/close_window.py
set -u
tool=$1
dialog=${2:-}
close_window=$3
[ -n "$dialog" ] || { echo "SKIP: no window program: the build found no GTK 3 (libgtk-3-dev)"; exit 77; }
for program in Xvfb xdotool setsid timeout python3; do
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
# No accessibility bus in a test session: GTK would warn for each window.
export NO_AT_BRIDGE=1

# answer CAPTION KEYS...: waits for the window of that title, gives it the
# focus and types the keys into it, one after the other; the key "close"
# is the window's close button.
answer() {
  local caption=$1 window
  shift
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
  local key
  for key in "$@"; do
    if [ "$key" = close ]; then
      python3 "$close_window" "$window"
    else
      xdotool key "$key"
    fi || { fail "could not type $key into \"$caption\""; return 1; }
  done
}

# Each case: the question's keys, the next box's caption and keys (none
# when the question is its last), the exit code, and whether kelto.ini is
# written (fresh), refused (a folder in its place) or left alone (none).
cases=(
  "enter-yes|Return|Opertation complete|Return|0|fresh"
  "y|y|Opertation complete|Escape|0|fresh"
  "alt-y|alt+y|Opertation complete|space|0|fresh"
  "n|n|||0|none"
  "alt-n|alt+n|||0|none"
  "escape-does-not-answer|Escape Return|Opertation complete|Return|0|fresh"
  "close-does-not-answer|close Return|Opertation complete|close|0|fresh"
  "error-box-enter|Return|Application Error|Return|1|refused"
  "error-box-escape|y|Application Error|Escape|1|refused"
  "error-box-close|alt+y|Application Error|close|1|refused"
)
for row in "${cases[@]}"; do
  IFS='|' read -r case question_keys next_caption next_keys expected layout <<<"$row"
  prefix=$work/$case
  kelto=$prefix/drive_c/windows/system/kelto.ini
  mkdir -p "$prefix/drive_c/windows/system"
  [ "$layout" = refused ] && mkdir "$kelto"
  WINEPREFIX=$prefix PLOTTER_SETUP_DIALOG=$dialog \
    timeout 60 setsid -w "$tool" </dev/null >"$work/out" 2>"$work/err" &
  run=$!
  # shellcheck disable=SC2086  # the keys are words
  if ! { answer "Configure Plotter" $question_keys &&
         if [ -n "$next_caption" ]; then answer "$next_caption" $next_keys; fi; }; then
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
  esac
done

[ "$failures" = 0 ] && echo "desktop windows: all ${#cases[@]} cases pass"
[ "$failures" = 0 ]

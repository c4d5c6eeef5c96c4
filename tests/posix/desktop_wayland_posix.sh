#!/usr/bin/env bash
# The question as a window of a Wayland desktop: weston's headless
# compositor on a socket of its own, and the tool started as a menu starts
# it (its own session, so no controlling terminal; standard input /dev/null;
# WAYLAND_DISPLAY and no DISPLAY). The window program's Wayland requests
# (WAYLAND_DEBUG=client) must show an xdg_toplevel titled "Configure
# Plotter", configured by the compositor, with a buffer committed to its
# surface. Then the tool is ended by SIGTERM, as a session's end ends it:
# its status is 128+15, its window goes with it, and nothing is written.
# Headless weston has no keyboard to answer with: the X11 suite answers.
# Skips (77) where weston or the window program is missing, or weston's
# headless backend cannot run here.
# Usage: desktop_wayland_posix.sh path/to/plotter-setup path/to/plotter-setup-dialog
set -u
tool=$1
dialog=${2:-}
[ -n "$dialog" ] || { echo "SKIP: no window program: the build found no GTK 3 (libgtk-3-dev)"; exit 77; }
# Absolute: the tool runs in its prefix, and takes only an absolute path for
# its window program.
tool=$(realpath "$tool") dialog=$(realpath "$dialog")
for program in weston setsid python3; do
  command -v "$program" >/dev/null || { echo "SKIP: $program is missing (Debian: weston)"; exit 77; }
done
work=$(mktemp -d -p "${PLOTTER_TEST_SCRATCH:-}")
failures=0
fail() { echo "FAIL [$case]: $*"; failures=$((failures + 1)); }
# Every wait is bounded well inside the test's 60 s.
start_wait=15 window_wait=20 end_wait=10

# The compositor's runtime folder is private to its user, as logind makes it.
runtime=$work/runtime
mkdir -m 700 "$runtime"
socket=plotter-setup-test-$$
weston='' run='' window_program=''
cleanup() {
  local pid
  for pid in $run $window_program $weston; do
    kill "$pid" 2>/dev/null
  done
  [ -z "$weston" ] || wait "$weston" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

env -u DISPLAY -u WAYLAND_DISPLAY XDG_RUNTIME_DIR="$runtime" \
  weston --backend=headless-backend.so --socket="$socket" --idle-time=0 --no-config \
  --width=1024 --height=768 </dev/null >"$work/weston.log" 2>&1 &
weston=$!
deadline=$((SECONDS + start_wait))
until [ -S "$runtime/$socket" ] || [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$weston" 2>/dev/null; do
  sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
  echo "SKIP: weston's headless backend did not start here: $(tail -n 3 "$work/weston.log")"
  exit 77
fi

# shellcheck source=tools/desktop-session.sh
. "$(dirname "$0")/../../tools/desktop-session.sh"
plain_gtk_session "$work/home"
case=question-on-wayland
prefix=$work/prefix
kelto=$prefix/drive_c/windows/system/kelto.ini
mkdir -p "${kelto%/*}"
before=$(cd "$prefix" && find . | LC_ALL=C sort)
env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY="$socket" GDK_BACKEND=wayland \
  WAYLAND_DEBUG=client WINEPREFIX="$prefix" PLOTTER_SETUP_DIALOG="$dialog" \
  setsid -w "$tool" </dev/null >"$work/out" 2>"$work/requests" &
run=$!

# shown: succeeds once the requests show the question's window on screen,
# naming the toplevel, its surface and the buffer committed to it.
shown() {
  python3 - "$work/requests" <<'PY'
import re, sys
lines = open(sys.argv[1], errors="replace").read().splitlines()
sent = lambda l: " -> " in l
surface_of, titled, configured, acked, attached = {}, set(), set(), set(), {}
for line in lines:
    m = re.search(r"get_xdg_surface\(new id xdg_surface@(\d+), wl_surface@(\d+)\)", line)
    if m and sent(line): surface_of[m[1]] = m[2]
    m = re.search(r"xdg_surface@(\d+)\.get_toplevel\(new id xdg_toplevel@(\d+)\)", line)
    if m and sent(line): surface_of["top" + m[2]] = m[1]
    m = re.search(r'xdg_toplevel@(\d+)\.set_title\("Configure Plotter"\)', line)
    if m and sent(line): titled.add(surface_of.get("top" + m[1]))
    m = re.search(r"xdg_surface@(\d+)\.configure\(\d+\)", line)
    if m and not sent(line): configured.add(m[1])
    m = re.search(r"xdg_surface@(\d+)\.ack_configure\(\d+\)", line)
    if m and sent(line) and m[1] in configured: acked.add(m[1])
    m = re.search(r"wl_surface@(\d+)\.attach\(wl_buffer@(\d+),", line)
    if m and sent(line): attached[m[1]] = m[2]
    m = re.search(r"wl_surface@(\d+)\.commit\(\)", line)
    if m and sent(line):
        for xdg in titled & acked:
            if surface_of.get(xdg) == m[1] and m[1] in attached:
                print(f"xdg_toplevel of xdg_surface@{xdg}, wl_surface@{m[1]}, wl_buffer@{attached[m[1]]}")
                sys.exit(0)
sys.exit(1)
PY
}
deadline=$((SECONDS + window_wait))
until shown >"$work/window" || [ "$SECONDS" -ge "$deadline" ] || ! kill -0 "$run" 2>/dev/null; do
  sleep 0.1
done
if [ -s "$work/window" ]; then
  echo "the question's window: $(cat "$work/window")"
else
  fail "no xdg_toplevel \"Configure Plotter\" with a committed buffer within $window_wait s:"$'\n'"$(tail -n 20 "$work/requests")"
fi

case=ended-by-sigterm
window_program=$(tr -d ' ' <"/proc/$run/task/$run/children" 2>/dev/null)
[ -n "$window_program" ] || fail "the tool runs no window program"
kill -TERM "$run"
wait "$run"
status=$?
run=
[ "$status" = 143 ] || fail "exit code $status, expected 143 (128 + SIGTERM)"
# running PID: the process is there, and not a zombie that nobody reaps.
running() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [ "${stat%% *}" != Z ]
}
deadline=$((SECONDS + end_wait))
while [ -n "$window_program" ] && running "$window_program"; do
  [ "$SECONDS" -lt "$deadline" ] || { fail "the window program outlived the tool by $end_wait s"; break; }
  sleep 0.1
done
[ ! -e "$kelto" ] || fail "kelto.ini was written"
[ "$(cd "$prefix" && find . | LC_ALL=C sort)" = "$before" ] || fail "the prefix changed"
[ ! -s "$work/out" ] || fail "the tool wrote on stdout: $(cat "$work/out")"

[ "$failures" = 0 ] && echo "desktop on Wayland: all cases pass"
[ "$failures" = 0 ]

#!/usr/bin/env bash
# Renders plotter-setup's three boxes as the windows of the desktop that its
# window program (GTK 3) shows, under Xvfb without a window manager, as
# desktop-question.png, desktop-notice.png and desktop-error.png in OUT_DIR:
#   tools/screenshots/render_desktop.sh [BUILD_DIR [OUT_DIR]]
# BUILD_DIR (default build/native) is a native build holding plotter-setup
# and platform/plotter-setup-dialog; OUT_DIR defaults to docs/. The tool
# runs as the menu starts it, in a private mount namespace whose /home holds
# only the prefix /home/shop/.wine, so that the error box names the same
# file on every machine; the same build gives the same pixels on every run.
# Needs xvfb, xdotool, x11-apps (xwd), x11-utils (xwininfo), netpbm, GTK 3
# and unshare (as another user than root, with user namespaces).
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/desktop-session.sh"
. "$root/tools/screenshots/settled_grab.sh"
build=$(cd "${1:-$root/build/native}" && pwd)
docs=${2:-$root/docs}
width=800 height=320  # the Xvfb screen: the widest window fits
margin=6              # pixels of background kept around a window
background=rgb:25/6f/95  # the Wine desktop's colour behind the Windows pictures
wait_seconds=20       # for a window, a settled picture, the tool's end

tool=$build/plotter-setup dialog=$build/platform/plotter-setup-dialog
for f in "$tool" "$dialog"; do
  [ -x "$f" ] || { echo "render_desktop.sh: $f missing: build the native preset with GTK 3 (libgtk-3-dev)" >&2; exit 1; }
done
for program in Xvfb xdotool xwd xwininfo xwdtopnm pnmcut ppmmake pnmpaste pnmtopng unshare setsid; do
  command -v "$program" >/dev/null ||
    { echo "render_desktop.sh: $program is missing (make pictures installs it)" >&2; exit 1; }
done
namespace=(unshare --mount)
[ "$(id -u)" = 0 ] || namespace+=(--map-root-user)
"${namespace[@]}" true 2>/dev/null ||
  { echo "render_desktop.sh: cannot make a mount namespace (${namespace[*]}): the error box would name this machine's folders" >&2; exit 1; }

work=$(mktemp -d)
xvfb='' run=''
cleanup() {
  if [ -n "$run" ]; then kill "$run" 2>/dev/null || true; wait "$run" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
log=$work/log

# Xvfb picks a free display and writes its number once it takes clients;
# -noreset keeps it from turning away the next window while one closes.
mkfifo "$work/display"
exec {display_fd}<>"$work/display"
Xvfb -displayfd "$display_fd" -nolisten tcp -noreset -screen 0 "${width}x${height}x24" >"$log" 2>&1 &
xvfb=$!
IFS= read -r -t "$wait_seconds" -u "$display_fd" number ||
  { echo "render_desktop.sh: Xvfb did not start: $(cat "$log")" >&2; exit 1; }
export DISPLAY=:$number
# The pointer in a corner, away from the centred windows: a button under it
# would be drawn hovered.
xdotool mousemove "$((width - 1))" "$((height - 1))"

# start_tool LAYOUT: plotter-setup as the menu starts it (its own session,
# no input), in the prefix /home/shop/.wine of a namespace of its own; with
# LAYOUT refused, a folder stands where kelto.ini goes.
start_tool() {
  # shellcheck disable=SC2016  # the inner script's own arguments
  "${namespace[@]}" bash -c '
    set -e
    . "$1/tools/desktop-session.sh"
    mount -t tmpfs -o mode=755 tmpfs /home
    mkdir -p /home/shop/.wine/drive_c/windows/system /home/.bin
    cp "$2" "$3" /home/.bin/
    [ "$4" = refused ] && mkdir /home/shop/.wine/drive_c/windows/system/kelto.ini
    plain_gtk_session /home/shop
    cd /home/shop
    WINEPREFIX=/home/shop/.wine PLOTTER_SETUP_DIALOG=/home/.bin/plotter-setup-dialog \
      exec setsid -w /home/.bin/plotter-setup </dev/null' \
    render "$root" "$tool" "$dialog" "$1" >>"$log" 2>&1 &
  run=$!
}

# end_tool STATUS: waits for the tool, which must end with STATUS.
end_tool() {
  local status=0
  wait "$run" || status=$?
  run=
  [ "$status" = "$1" ] ||
    { echo "render_desktop.sh: the tool ended with $status, not $1: $(cat "$log")" >&2; exit 1; }
}

# window CAPTION: the id of the visible window of that title, focused, as a
# user's click would leave it; fails after wait_seconds.
window() {
  local deadline=$((SECONDS + wait_seconds)) id=
  while [ -z "$id" ] && [ "$SECONDS" -lt "$deadline" ]; do
    id=$(timeout 2 xdotool search --sync --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1) || true
  done
  [ -n "$id" ] || { echo "render_desktop.sh: no window \"$1\" within $wait_seconds s: $(cat "$log")" >&2; exit 1; }
  xdotool windowfocus --sync "$id"
  echo "$id"
}

# grab L T W H FILE: the screen's rectangle at (L, T), W by H, as a PNM.
grab() {
  xwd -root -silent | xwdtopnm 2>/dev/null | pnmcut -left "$1" -top "$2" -width "$3" -height "$4" >"$5"
}

# shoot CAPTION NAME: the window, once two grabs a fifth of a second apart
# agree (GTK may still be drawing it), on the background with a margin, as
# NAME.png in the output folder.
shoot() {
  local id l t w h
  id=$(window "$1")
  eval "$(xwininfo -id "$id" |
    sed -n 's/^ *Absolute upper-left X: *\([0-9]*\)$/l=\1/p; s/^ *Absolute upper-left Y: *\([0-9]*\)$/t=\1/p;
            s/^ *Width: *\([0-9]*\)$/w=\1/p; s/^ *Height: *\([0-9]*\)$/h=\1/p')"
  [[ "${l:-} ${t:-} ${w:-} ${h:-}" =~ ^[0-9]+\ [0-9]+\ [0-9]+\ [0-9]+$ ]] ||
    { echo "render_desktop.sh: no geometry for \"$1\"" >&2; exit 1; }
  grab_settled "$work/grab" "$wait_seconds" "$l" "$t" "$w" "$h" ||
    { echo "render_desktop.sh: \"$1\" kept changing for $wait_seconds s" >&2; exit 1; }
  mkdir -p "$docs"
  ppmmake "$background" $((w + 2 * margin)) $((h + 2 * margin)) |
    pnmpaste "$work/grab" "$margin" "$margin" | pnmtopng >"$docs/$2.png.part"
  mv "$docs/$2.png.part" "$docs/$2.png"
  echo "wrote $docs/$2.png"
}

# press CAPTION KEY: types KEY into that window, as a user does (XTEST).
press() {
  window "$1" >/dev/null
  xdotool key "$2"
}

# A write that succeeds: question, Yes, notice, OK.
start_tool fresh
shoot "Configure Plotter" desktop-question
press "Configure Plotter" Return
shoot "Opertation complete" desktop-notice
press "Opertation complete" Return
end_tool 0

# A write that fails (a folder where the file goes): question, Yes, error.
start_tool refused
press "Configure Plotter" Return
shoot "Application Error" desktop-error
press "Application Error" Return
end_tool 1
echo "done in ${SECONDS}s"

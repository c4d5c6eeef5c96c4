#!/usr/bin/env bash
# Renders ConfigurePlotter.exe's three message boxes with Wine's X11 driver under
# Xvfb, as question.png, notice.png and error.png in OUT_DIR:
#   tools/screenshots/render.sh [BUILD_DIR [OUT_DIR]]
# BUILD_DIR (default build/windows) is a Windows build holding
# ConfigurePlotter.exe and tools/screenshots/box_shot.exe; OUT_DIR defaults to
# docs/. The same exe gives the same pixels on every run. Needs xvfb, wine,
# x11-apps (xwd), x11-utils (xwininfo), netpbm and fonts-wine. Its Wine
# prefix is $SCREENSHOT_PREFIX, by default BUILD_DIR/screenshot-prefix (made
# on first use); Xvfb and the prefix's wineserver are ended on any exit.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
. "$root/tools/wine-prefix.sh"
. "$root/tools/screenshots/settled_grab.sh"
build=$(cd "${1:-$root/build/windows}" && pwd)
docs=${2:-$root/docs}
fonts=/usr/share/wine/fonts
width=640 height=240  # the Xvfb screen and the Wine desktop: the widest box fits
margin=6              # pixels of desktop kept around a box

for f in "$build/ConfigurePlotter.exe" "$build/tools/screenshots/box_shot.exe"; do
  [ -f "$f" ] || { echo "render.sh: $f missing: run make windows" >&2; exit 1; }
done
# Wine's title-bar glyphs (Marlett) and dialog font (Tahoma) come from
# fonts-wine; without them the close button shows as the letter "r".
[ -f "$fonts/marlett.ttf" ] || { echo "render.sh: install fonts-wine" >&2; exit 1; }

export WINEPREFIX=${SCREENSHOT_PREFIX:-$build/screenshot-prefix} WINEARCH=win32 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
log=$build/screenshots.log
work=$(mktemp -d)
xvfb=
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
: >"$log"

# Xvfb picks a free display and writes its number to fd 3. The screen is the
# desktop's size, so desktop and screen pixels coincide.
Xvfb -displayfd 3 -screen 0 "${width}x${height}x24" -nolisten tcp 3>"$work/display" \
  >>"$log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
[ -s "$work/display" ] || { echo "render.sh: Xvfb did not start (see $log)" >&2; exit 1; }
DISPLAY=:$(head -n1 "$work/display")
export DISPLAY

# The prefix: 32-bit, real (drawn) message boxes, i.e. no Graphics=null, and
# an unhandled-exception filter that returns at once instead of winedbg.
if [ ! -f "$WINEPREFIX/.screenshot-ready" ]; then
  # shellcheck disable=SC2119  # no argument: the boxes are drawn
  new_wine_prefix 2>>"$log"
  touch "$WINEPREFIX/.screenshot-ready"
fi
# Debian's Wine 8 looks for fonts-wine's fonts under Z:\usr\share\wine\..\fonts
# and finds none; it does load every font in C:\windows\Fonts.
cp -u "$fonts"/*.ttf "$WINEPREFIX/drive_c/windows/Fonts/"
wineserver -p >>"$log" 2>&1 || true  # one server for the whole run, ended by cleanup

winpath() { local p=${1//\//\\}; printf 'Z:%s' "$p"; }
desktop() { wine explorer "/desktop=shot,${width}x${height}" "$@" >>"$log" 2>&1; }

# The desktop first, on its own: the explorer that creates it lives as long
# as it does, and one started at the same time as another may not show the
# other's windows. Later explorers start their program in it and return.
desktop &
for _ in $(seq 200); do
  xwininfo -name "shot - Wine desktop" >/dev/null 2>&1 && break
  sleep 0.05
done
xwininfo -name "shot - Wine desktop" >/dev/null 2>&1 ||
  { echo "render.sh: no Wine desktop (see $log)" >&2; exit 1; }

# helper ARGS... OUTFILE: runs box_shot.exe in the desktop and waits for the
# OUTFILE it writes on success.
helper() {
  local out=${*: -1}
  rm -f "$out"
  desktop "$(winpath "$build/tools/screenshots/box_shot.exe")" "${@:1:$#-1}" "$(winpath "$out")"
  for _ in $(seq 300); do [ -f "$out" ] && return 0; sleep 0.1; done
  echo "render.sh: box_shot $1 '$2' failed (see $log)" >&2
  exit 1
}

# grab L T R B FILE: the screen's rectangle from (L, T) to (R, B) as a PNM.
grab() {
  xwd -root -silent | xwdtopnm 2>/dev/null |
    pnmcut -left "$1" -top "$2" -width $(($3 - $1)) -height $(($4 - $2)) >"$5"
}

# shoot CAPTION NAME: waits for the box and saves it, with a margin of
# desktop, as NAME.png in the output folder. Wine may still be drawing it
# when box_shot reports it (more so on a busy machine): the picture is taken
# once two grabs a fifth of a second apart agree.
shoot() {
  helper wait "$1" "$work/rect"
  local l t r b
  read -r l t r b <"$work/rect"
  [[ "$l $t $r $b" =~ ^[0-9]+\ [0-9]+\ [0-9]+\ [0-9]+$ ]] ||
    { echo "render.sh: bad rectangle for '$1': $(cat "$work/rect")" >&2; exit 1; }
  l=$((l > margin ? l - margin : 0)) t=$((t > margin ? t - margin : 0))
  r=$((r + margin < width ? r + margin : width)) b=$((b + margin < height ? b + margin : height))
  grab_settled "$work/grab" 10 "$l" "$t" "$r" "$b" ||
    { echo "render.sh: '$1' kept changing for 10 s" >&2; exit 1; }
  mkdir -p "$docs"
  pnmtopng <"$work/grab" >"$docs/$2.png.part"
  mv "$docs/$2.png.part" "$docs/$2.png"
  echo "wrote $docs/$2.png"
}

press() { helper press "$1" "$2" "$work/pressed"; }

start_tool() { desktop "$(winpath "$build/ConfigurePlotter.exe")"; }

# A write that succeeds: question, Yes, notice, OK.
ini=$WINEPREFIX/drive_c/windows/system/kelto.ini
rm -rf "$ini"
start_tool
shoot "Configure Plotter" question
press "Configure Plotter" 6
shoot "Opertation complete" notice
press "Opertation complete" 1
[ -f "$ini" ] || { echo "render.sh: the tool wrote no $ini" >&2; exit 1; }

# A write that fails (a directory where the file goes): question, Yes, error.
rm -f "$ini"
mkdir "$ini"
start_tool
press "Configure Plotter" 6
shoot "Application Error" error
press "Application Error" 1
rmdir "$ini"
echo "done in ${SECONDS}s"

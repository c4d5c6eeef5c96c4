#!/usr/bin/env bash
# check_pictures.sh: docs/*.png show, pixel for pixel, what make pictures
# draws from the exe and the native tool of this tree now. Builds
# ConfigurePlotter.exe and box_shot.exe with the windows preset, and
# plotter-setup with its window program with the native preset, renders the
# boxes into build/pictures-check (tools/screenshots/render.sh and
# render_desktop.sh, whose drawings are the same on every run) and compares
# their pixels, not their PNG encoding. Both error boxes show a code
# address, which moves with the code and the compiler's flags. Needs what
# make pictures needs. SCREENSHOT_PREFIX, when set, is the Wine prefix to
# draw in, kept for the next run.
set -euo pipefail
shopt -s nullglob
root="$(cd "$(dirname "$0")/../.." && pwd)"
cd "$root"
out=build/pictures-check
fail() { echo "check_pictures: $*" >&2; exit 1; }

cmake --preset windows >/dev/null
cmake --build --preset windows --target ConfigurePlotter box_shot >/dev/null
cmake --preset native >/dev/null
cmake --build --preset native --target plotter-setup >/dev/null
rm -rf "$out"
tools/screenshots/render.sh build/windows "$out" >/dev/null
tools/screenshots/render_desktop.sh build/native "$out" >/dev/null

drawn=("$out"/*.png)
committed=(docs/*.png)
[ "${#drawn[@]}" -gt 0 ] || fail "render.sh drew nothing into $out"
[ "${committed[*]##*/}" = "${drawn[*]##*/}" ] ||
  fail "docs/ holds ${committed[*]##*/}, but make pictures draws ${drawn[*]##*/}"
stale=()
for picture in "${drawn[@]}"; do
  name="$(basename "$picture")"
  cmp -s <(pngtopnm "$picture") <(pngtopnm "docs/$name") || stale+=("docs/$name")
done
if [ "${#stale[@]}" -gt 0 ]; then
  echo "check_pictures: not what the exe and the tool draw now: ${stale[*]} (their drawing: $out)" >&2
  echo "Redraw them with 'make pictures', look at them, and commit docs/*.png." >&2
  exit 1
fi
echo "docs/*.png show what the exe and the tool draw"

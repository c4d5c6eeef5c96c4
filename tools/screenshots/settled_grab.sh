# shellcheck shell=bash
# Sourced by the renderers. grab_settled OUT SECONDS X Y A B: the screen's
# part that `grab X Y A B FILE` (the renderer's own) cuts out, written to OUT
# once two grabs a fifth of a second apart agree, since a toolkit may still
# be drawing a window it has shown; returns 1 when they still differ after
# SECONDS.
grab_settled() {
  local out=$1 deadline=$((SECONDS + $2))
  shift 2
  grab "$@" "$out"
  while [ "$SECONDS" -lt "$deadline" ]; do
    sleep 0.2
    mv "$out" "$out.previous"
    grab "$@" "$out"
    cmp -s "$out" "$out.previous" && { rm -f "$out.previous"; return 0; }
  done
  return 1
}

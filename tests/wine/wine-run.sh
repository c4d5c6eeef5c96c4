#!/usr/bin/env bash
# Runs a Windows test program under Wine in the test prefix given first:
#   wine-run.sh PREFIX program.exe [args...]
# The first call makes the prefix (32-bit; message boxes as real windows that
# no display shows; an unhandled-exception filter that answers at once) and
# starts a persistent wineserver detached from our output, so that CTest's
# pipes are not held open by Wine's services.
set -eu
# shellcheck source=tools/wine-prefix.sh
. "$(dirname "$0")/../../tools/wine-prefix.sh"
prefix=$1
shift
export WINEPREFIX=$prefix WINEARCH=win32 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$(dirname "$prefix")"
{
  flock 9
  if [ ! -f "$prefix/.plotter-ready" ]; then
    new_wine_prefix null-graphics 2>/dev/null
    touch "$prefix/.plotter-ready"
  fi
  # A new server: start Wine's services now, with our output closed, so that
  # they do not inherit the test's. (wineserver exits 2 when one runs.)
  if wineserver -p30 9>&- </dev/null >/dev/null 2>&1; then
    wine cmd /c exit 0 9>&- </dev/null >/dev/null 2>&1 || true
  fi
} 9>"$prefix.lock"
exec wine "$@"

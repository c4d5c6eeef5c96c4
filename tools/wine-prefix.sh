# shellcheck shell=bash
# Sourced by tests/wine/wine-run.sh and tools/screenshots/render.sh: the one
# recipe for a Wine prefix that runs our Windows programs unattended.
#
# new_wine_prefix [null-graphics]: makes $WINEPREFIX afresh (32-bit when
# WINEARCH=win32 is exported), with an unhandled-exception filter that
# answers at once instead of starting winedbg, which would hang the run; with
# "null-graphics", message boxes are real windows that no display shows.
# Wine's output goes to standard error.
new_wine_prefix() {
  local aedebug='HKLM\Software\Microsoft\Windows NT\CurrentVersion\AeDebug'
  rm -rf "$WINEPREFIX"
  wineboot -i >&2
  if [ "${1:-}" = null-graphics ]; then
    wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >&2
  fi
  wine reg add "$aedebug" /v Debugger /d 'C:\windows\system32\cmd.exe /c exit 0' /f >&2
  wine reg add "$aedebug" /v Auto /d 1 /f >&2
  # Let the server write the registry out before anyone relies on it.
  wineserver -k || true
  wineserver -w || true
}

# shellcheck shell=bash
# A GTK session that draws the same pixels on every run and on every machine
# with the same packages, whatever its user has set: Adwaita, scale 1, no
# settings, modules or input methods of the user's, no accessibility bus
# (which a test display lacks). Sourced by tools/screenshots/render_desktop.sh
# and the tests of the windows, which compare what it draws.
#   plain_gtk_session HOME: exports the session, with HOME (a folder of the
#                           caller's) as the home, configuration and cache.
plain_gtk_session() {
  mkdir -p "$1/.config" "$1/.cache" "$1/.local/share"
  export HOME=$1 XDG_CONFIG_HOME=$1/.config XDG_CACHE_HOME=$1/.cache XDG_DATA_HOME=$1/.local/share
  export GTK_THEME=Adwaita GDK_SCALE=1 GDK_DPI_SCALE=1 NO_AT_BRIDGE=1 LC_ALL=C.UTF-8
  unset GTK_MODULES GTK3_MODULES GTK_IM_MODULE GTK_OVERLAY_SCROLLING GTK_CSD GTK_DEBUG \
        GTK_DATA_PREFIX GTK_EXE_PREFIX GTK_PATH GTK2_RC_FILES XDG_CURRENT_DESKTOP \
        XMODIFIERS QT_IM_MODULE
}

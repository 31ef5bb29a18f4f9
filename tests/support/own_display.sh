# Sourced, after checks.sh, by the shell tests that need a Wine server on a
# display of their own. A Wine server keeps the desktop (and its work area)
# of the display it started on, so such a test gets a prefix, a virtual
# display and a server of its own, and never ends the shared prefix's
# server under the Wine tests that run beside it. The server and display
# end after the exit hooks registered before this call.
# usage: own_display_start PREFIX   (root and work set; PREFIX made on first use)
own_display_start() {
  export WINEPREFIX=$1
  source "$root/scripts/xvfb-session"
  source "$root/scripts/wine-session"
  on_exit 'wine_session_end; xvfb_stop'
  xvfb_start "$work/xvfb.log" || exit 1
  wine_session_end
  wine_session_start
}

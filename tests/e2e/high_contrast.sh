#!/usr/bin/env bash
# The setup window's colours in a dark scheme, read from the screen:
#   - the setup program keeps its own colours while the system is not in
#     high contrast, whatever the scheme;
#   - a build that takes the system for one in high contrast (Wine never
#     reports it) shows the scheme's pairs: window and text colours for
#     the labels and the md5 line, button face and text for the buttons;
#   - when high contrast is switched off and on while it is open, it
#     follows.
# The scheme is set with SetSysColors, as the display settings do. (Wine
# reads the system colours once per process, so a change of scheme while
# the window is open does not reach it; the switch of the setting does.)
#
# usage: high_contrast.sh BUILD-DIR
# Runs on a virtual X display of its own, in a Wine prefix of its own
# (BUILD-DIR/wineprefix-contrast, made on first use) with a server of its
# own on that display. Prints "N passed, N failed" at the end.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "$1")
setup_exe=$build/GlintframeSetup.exe
contrast_exe=$build/tests/e2e/kelvo-setup-high-contrast.exe
probe_exe=$build/tests/e2e/kelvo-window-probe.exe
for f in "$setup_exe" "$contrast_exe" "$probe_exe"; do
  [ -f "$f" ] || { echo "high_contrast: $f is missing; build the Windows preset first" >&2; exit 1; }
done
source "$root/tests/support/checks.sh" kelvo-high-contrast
source "$root/tests/support/own_display.sh"
source "$root/scripts/setup-window"  # probe, state, wait_for, wait_exit
setup_pid=
on_exit '[ -z "$setup_pid" ] || kill $setup_pid 2>/dev/null'
own_display_start "$build/wineprefix-contrast"

# Starts PROGRAM as GlintframeSetup.exe from a folder of its own and waits
# for the buttons.
start_setup() {  # PROGRAM NAME
  mkdir -p "$work/$2"
  cp "$1" "$work/$2/GlintframeSetup.exe"
  (cd "$work/$2" && exec "$root/scripts/wine-run" GlintframeSetup.exe) >"$work/$2.log" 2>&1 &
  setup_pid=$!
  wait_for btn_run_visible 1 120
}
end_setup() {
  probe close >/dev/null
  wait_exit "$setup_pid" 60 && setup_pid=
}
colors_of() { sed -n "s/^$1_colors=//p" <<<"$colors"; }
most_of() { colors_of "$1" | cut -d' ' -f1 | cut -d: -f1; }  # the colour shown most
# True when CONTROL shows COLOR among its four most shown colours.
shows() { colors_of "$1" | grep -qw "$2:[0-9]*"; }  # CONTROL COLOR

# A dark scheme: white text on black, yellow button captions.
probe syscolors WINDOW=000000 WINDOWTEXT=ffffff BTNFACE=000000 BTNTEXT=ffff00

# The window paints when it gets to it: its colours are read until they
# are the expected ones, for a minute at most.
colors_become() {  # CONDITION (a shell expression on $colors)
  local deadline=$((SECONDS + 60))
  while [ $SECONDS -lt $deadline ]; do
    colors=$(probe colors)
    eval "$1" && return 0
    sleep 0.2
  done
  return 1
}
own_colors='test "$(most_of label1)" = f5fafe && test "$(most_of lbmd5)" = f5fafe &&
  shows lbmd5 008000 && ! shows btn_run ffff00'
scheme_colors='test "$(most_of label1)" = 000000 && shows label1 ffffff &&
  test "$(most_of lbmd5)" = 000000 && shows lbmd5 ffffff && ! shows lbmd5 008000 &&
  shows btn_run ffff00 && shows btn_run 000000'

check "the setup program shows its window in the dark scheme" start_setup "$setup_exe" plain
colors_become "$own_colors"
check "outside high contrast the labels keep the window's own colour ($(colors_of label1))" \
  test "$(most_of label1)" = f5fafe
check "and the md5 line its green ($(colors_of lbmd5))" shows lbmd5 008000
end_setup

check "the high-contrast build shows its window" start_setup "$contrast_exe" contrast
colors_become "$scheme_colors"
check "in high contrast the status text is white on black ($(colors_of label1))" \
  eval 'test "$(most_of label1)" = 000000 && shows label1 ffffff'
check "the md5 line too ($(colors_of lbmd5))" \
  eval 'test "$(most_of lbmd5)" = 000000 && shows lbmd5 ffffff'
for button in btn_run btn_close btn_copy; do
  check "$button shows the scheme's yellow caption on black ($(colors_of $button))" \
    eval "shows $button ffff00 && shows $button 000000 && ! shows $button f5fafe"
done

# High contrast is switched off and on again while the window is open.
probe highcontrast off
check "switched off, the window takes its own colours again" colors_become "$own_colors"
echo "      $(colors_of label1); $(colors_of lbmd5); $(colors_of btn_run)"
probe highcontrast on
check "switched on again, the scheme's pairs, text and background" colors_become "$scheme_colors"
echo "      $(colors_of label1); $(colors_of lbmd5); $(colors_of btn_run)"
end_setup
check "the program ends with exit code 0 (got $exit_code)" test "$exit_code" = 0
finish

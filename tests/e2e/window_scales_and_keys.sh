#!/usr/bin/env bash
# The setup window at every display scale, by keyboard and for screen
# readers, under Wine on a virtual display large enough for 200%:
#   - with the prefix's LogPixels at 96, 120, 144, 168 and 192, the client
#     area and every control's bounds, read from outside, and the heights
#     the labels' fonts ask for, read inside, are the 96-DPI ones scaled as
#     MulDiv does (at 96 the window is 568 x 140); the screen
#     shows the success text and the md5 line whole, pixel for pixel as
#     "MS Sans Serif" of the scale's heights draws them, the md5 line wider
#     than at 96 and left of the copy button; at 144 and 192 the
#     Install button shows the build's 150% and 200% picture pixel for pixel;
#   - real key presses (xdotool): Tab and Shift+Tab go copy, Install,
#     cancel; Space on copy fills the clipboard and the focus is back on
#     copy after the box; Escape ends the program (exit code 0, files stay);
#     Enter alone starts the installer; Alt+F4 closes;
#   - the three buttons are push buttons with their names for an oleacc
#     client.
#
# usage: window_scales_and_keys.sh BUILD-DIR
# Prints one line per check and "N passed, N failed" at the end. Runs in a
# Wine prefix of its own (BUILD-DIR/wineprefix-scales, made on first use),
# with a server of its own on its own display, so the other Wine tests'
# server is never ended under them; changes LogPixels there while it runs
# and sets it back to 96 afterwards.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "$1")
setup_exe=$build/GlintframeSetup.exe
probe_exe=$build/tests/e2e/kelvo-window-probe.exe
font_reader=$build/tests/e2e/kelvo-font-reader.exe
pictures=$build/setup/res
for f in "$setup_exe" "$probe_exe" "$font_reader" "$pictures/install-150.zdib"; do
  [ -f "$f" ] || { echo "window_scales_and_keys: $f is missing; build the Windows preset first" >&2; exit 1; }
done
export WINEPREFIX=$build/wineprefix-scales
source "$root/scripts/wine-session"
source "$root/scripts/xvfb-session"
source "$root/scripts/setup-window"  # probe, read_state, field, wait_for, wait_exit

passed=0
failed=0
expect_eq() {  # WHAT ACTUAL EXPECTED
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1)); echo "ok    $1"
  else
    failed=$((failed + 1)); echo "FAIL  $1"; echo "      got [$2], expected [$3]"
  fi
}
expect_true() {  # WHAT COMMAND...
  local what=$1; shift
  if "$@"; then passed=$((passed + 1)); echo "ok    $what"; else failed=$((failed + 1)); echo "FAIL  $what"; fi
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-scales-test.XXXXXX")
setup_pid=
desktop='HKCU\Control Panel\Desktop'
set_dpi() { wine reg add "$desktop" /v LogPixels /t REG_DWORD /d "$1" /f >/dev/null 2>&1; }
# Bit 0x20 of UserPreferencesMask's first byte: focus marks always shown
# (Wine's default) or only once the keyboard is used.
preferences=
set_focus_marks_always() {  # 0|1
  local first=$((16#${preferences:0:2} & ~0x20 | $1 * 0x20))
  wine reg add "$desktop" /v UserPreferencesMask /t REG_BINARY \
    /d "$(printf '%02x' "$first")${preferences:2}" /f >/dev/null 2>&1
}
cleanup() {
  [ -z "$setup_pid" ] || kill "$setup_pid" 2>/dev/null
  set_dpi 96
  [ -z "$preferences" ] || wine reg add "$desktop" /v UserPreferencesMask /t REG_BINARY \
    /d "$preferences" /f >/dev/null 2>&1
  wine_session_end
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
KELVO_XVFB_SCREEN=2560x1600x24 xvfb_start "$work/xvfb.log" || exit 1
# A Wine server keeps the desktop of the display it started on, whose work
# area (1024 wide by default) would hold the window at 200% narrower: this
# test's server starts on its own large display (ended first, should a
# killed run have left it).
wine_session_end
wine_session_start
preferences=$(wine reg query "$desktop" /v UserPreferencesMask 2>/dev/null | tr -d '\r' |
  awk '$1 == "UserPreferencesMask" {print $3}')
[ -n "$preferences" ] || preferences=3000028012000000
set_focus_marks_always 0

downloads=
start_setup() {  # NAME
  downloads=$work/$1
  mkdir -p "$downloads"
  cp "$setup_exe" "$downloads/GlintframeSetup.exe"
  (cd "$downloads" && exec "$root/scripts/wine-run" GlintframeSetup.exe) >"$work/setup.log" 2>&1 &
  setup_pid=$!
  wait_for btn_run_visible 1 120
}
end_setup() {
  [ -z "$setup_pid" ] && return
  probe close >/dev/null
  wait_exit "$setup_pid" 60
  setup_pid=
}

# MulDiv(v, dpi, 96) for the positive sizes here.
scaled() {  # DPI VALUE...
  local dpi=$1 out=() v; shift
  for v in "$@"; do out+=($(( (v * dpi + 48) / 96 ))); done
  echo "${out[*]}"
}

# The picture the build drew for PERCENT, as raw RGB, with its key colour
# (the bottom-left pixel's) shown as the window's colour, as the button
# draws it; prints "WIDTH HEIGHT" and writes the bytes to OUT.
picture_rgb() {  # NAME PERCENT OUT
  python3 - "$pictures/$1-$2.zdib" "$3" <<'PY'
import struct, sys, zlib
data = open(sys.argv[1], "rb").read()
dib = zlib.decompress(data[4:])
width, height = struct.unpack_from("<ii", dib, 4)
stride = (width * 3 + 3) & ~3
rows = []
for y in range(height):
    row = dib[40 + stride * (height - 1 - y):][:width * 3]
    rows.append([tuple(row[x * 3:x * 3 + 3][::-1]) for x in range(width)])
key = rows[-1][0]
out = bytearray()
for row in rows:
    for pixel in row:
        out += bytes((245, 250, 254) if pixel == key else pixel)
open(sys.argv[2], "wb").write(out)
print(width, height)
PY
}

# The Install button's picture on screen equals the build's one for PERCENT.
install_shows_picture() {  # PERCENT
  local size width height left top right bottom
  size=$(picture_rgb install "$1" "$work/want.rgb") || return 1
  read -r width height <<<"$size"
  read -r left top right bottom <<<"$(field btn_run_rect)"
  local x=$(( left + (right - left - width) / 2 )) y=$(( top + (bottom - top - height) / 2 ))
  import -window root "$work/screen.png"
  convert "$work/screen.png" -crop "${width}x${height}+$x+$y" +repage -depth 8 rgb:"$work/got.rgb"
  cmp -s "$work/got.rgb" "$work/want.rgb"
}

for dpi in 96 120 144 168 192; do
  echo "-- LogPixels $dpi"
  set_dpi "$dpi"
  xdotool mousemove 0 0
  expect_true "the ready state is reached ($dpi)" start_setup "dpi-$dpi"
  read -r client_w client_h <<<"$(scaled "$dpi" 560 113)"
  # Under Wine on X the new size may take a moment to settle.
  wait_for client "$client_w $client_h" 10
  expect_eq "client area ($dpi)" "$(field client)" "$client_w $client_h"
  expect_eq "status label ($dpi)" "$(field label1_bounds)" "$(scaled "$dpi" 80 12 305 37)"
  expect_eq "logo ($dpi)" "$(field logo_bounds)" "$(scaled "$dpi" 28 5 34 35)"
  expect_eq "copy button ($dpi)" "$(field btn_copy_bounds)" "$(scaled "$dpi" 307 59 23 22)"
  expect_eq "Install button ($dpi)" "$(field btn_run_bounds)" "$(scaled "$dpi" 393 58 58 23)"
  expect_eq "cancel button ($dpi)" "$(field btn_close_bounds)" "$(scaled "$dpi" 458 58 51 23)"
  bar_h=$(scaled "$dpi" 17)
  expect_eq "the bar along the bottom ($dpi)" "$(field bar_bounds)" "0 $((client_h - bar_h)) $client_w $bar_h"
  read -r md5_left md5_top _ <<<"$(field lbmd5_bounds)"
  expect_eq "md5 line's corner ($dpi)" "$md5_left $md5_top" "$(scaled "$dpi" 81 62)"
  [ "$dpi" = 96 ] && expect_eq "at 96 the window is 568 x 140" "$(field width) $(field height)" "568 140"
  # The labels' pixels on the screen, against their texts drawn whole in
  # the form's face at the scale's heights.
  fit=$(probe fit "$(scaled "$dpi" 15)" "$(scaled "$dpi" 11)")
  fit_field() { sed -n "s/^$1=//p" <<<"$fit"; }
  expect_eq "the success text shows whole in MS Sans Serif of $(scaled "$dpi" 15) pixels ($dpi: ink $(fit_field label1_ink), whole text $(fit_field label1_expected_ink))" \
    "$(fit_field label1_ink_mismatched) $(fit_field label1_ink_cut)" "0 0"
  expect_eq "the md5 line shows whole in MS Sans Serif of $(scaled "$dpi" 11) pixels ($dpi: ink $(fit_field lbmd5_ink), whole text $(fit_field lbmd5_expected_ink))" \
    "$(fit_field lbmd5_ink_mismatched) $(fit_field lbmd5_ink_cut)" "0 0"
  # The heights the labels' fonts ask for, read inside the program: they
  # grow at every scale, also where Wine's bitmap face no longer does.
  fonts=$("$root/scripts/wine-run" "$font_reader" 2>&1 | tr -d '\r')
  expect_eq "the status text's font asks for $(scaled "$dpi" 15) pixels ($dpi)" \
    "$(sed -n 's/^label1_font_height=//p' <<<"$fonts")" "$(scaled "$dpi" 15)"
  expect_eq "the md5 line's font asks for $(scaled "$dpi" 11) pixels ($dpi)" \
    "$(sed -n 's/^lbmd5_font_height=//p' <<<"$fonts")" "$(scaled "$dpi" 11)"
  read -r _ _ md5_right _ <<<"$(field lbmd5_rect)"
  read -r copy_left _ <<<"$(field btn_copy_rect)"
  expect_true "the md5 line ends left of the copy button ($dpi: $md5_right < $copy_left)" \
    test "$md5_right" -lt "$copy_left"
  # The md5 line is one line at every scale, so its ink's width shows the
  # text's growth (Wine's "MS Sans Serif" is a bitmap face with three sizes:
  # it grows up to 150% and then stays).
  read -r ink_w _ <<<"$(fit_field lbmd5_ink)"
  if [ "$dpi" != 96 ]; then
    expect_true "the md5 line is wider than at 96 DPI and not narrower than at $previous_dpi ($dpi: $ink_w pixels; $ink_w_at_96 at 96, $previous_ink_w at $previous_dpi)" \
      test "$ink_w" -gt "$ink_w_at_96" -a "$ink_w" -ge "$previous_ink_w"
  else
    ink_w_at_96=$ink_w
  fi
  previous_dpi=$dpi previous_ink_w=$ink_w
  case $dpi in
    144) expect_true "Install shows the 150% picture" install_shows_picture 150 ;;
    192) expect_true "Install shows the 200% picture" install_shows_picture 200 ;;
  esac
  end_setup
  expect_eq "closing ends the program with exit code 0 ($dpi)" "$exit_code" 0
done
set_dpi 96

# Real keys go to the window that has the X input focus.
press() {  # KEY...
  xdotool windowfocus --sync "$(xdotool search --name '^Kelvo Setup$' | head -1)" 2>/dev/null
  local key
  for key in "$@"; do xdotool key "$key"; sleep 0.3; done
}
focus_after() {  # KEY: the focused control's id after it
  press "$1"
  read_state
  field focus
}

echo "-- the keyboard"
start_setup keys
# The window's activation may reach it a moment after the buttons show;
# the focus is on Install once it has.
wait_for focus 1005 5
expect_eq "the focus is on Install when the buttons show" "$(field focus)" 1005
expect_eq "its mark is hidden until a key is used" "$(field focus_marks_hidden)" 1
order=
for key in Tab Tab Tab shift+Tab shift+Tab shift+Tab; do order+=" $(focus_after "$key")"; done
# copy 1004, Install 1005, cancel 1006, round
expect_eq "Tab and Shift+Tab follow the row: copy, Install, cancel" "$order" \
  " 1006 1004 1005 1004 1006 1005"
read_state
expect_eq "the focus mark shows once keys are used" "$(field focus_marks_hidden)" 0
names=$(probe names)
expect_eq "Install's name" "$(sed -n 's/^btn_run_name=//p' <<<"$names")" "Install"
expect_eq "cancel's name" "$(sed -n 's/^btn_close_name=//p' <<<"$names")" "cancel"
expect_eq "the copy button's name" "$(sed -n 's/^btn_copy_name=//p' <<<"$names")" "Copy md5 to Clipboard"
# ROLE_SYSTEM_PUSHBUTTON, from the buttons' own answer to WM_GETOBJECT
# (Wine's standard objects say "client" for every window).
expect_eq "all three are push buttons" "$(sed -n 's/^btn_.*_role=//p' <<<"$names" | tr '\n' ' ')" "43 43 43 "
press shift+Tab
expect_true "Space on copy shows the copy box" eval 'press space; wait_for msgbox 1 20'
expect_eq "the clipboard holds the md5" "$(xclip -selection clipboard -o 2>/dev/null)" \
  "$(md5sum <"$downloads/GlintframeSetup.exe" | cut -c1-32)"
press Return
expect_true "Enter closes the box" wait_for msgbox 0 20
expect_eq "the focus is back on copy after the box" "$(field focus)" 1004
press Escape
wait_exit "$setup_pid" 60
setup_pid=
expect_eq "Escape ends the program with exit code 0" "$exit_code" 0
expect_true "the files stay" test -f "$downloads/GlintframeInst.exe" -a -f "$downloads/install.dat"
expect_true "the installer was not started" stays_absent "$downloads/GlintframeInst.log"

echo "-- Enter alone"
export KELVO_DEMO_EXIT_AFTER_MS=2000
start_setup enter
press Return
wait_exit "$setup_pid" 60
setup_pid=
expect_eq "Enter ends the program with exit code 0" "$exit_code" 0
for _ in $(seq 100); do [ -s "$downloads/GlintframeInst.log" ] && break; sleep 0.1; done
expect_true "Enter started the installer" test -s "$downloads/GlintframeInst.log"
unset KELVO_DEMO_EXIT_AFTER_MS

echo "-- Alt+F4"
start_setup alt-f4
press alt+F4
wait_exit "$setup_pid" 60
setup_pid=
expect_eq "Alt+F4 ends the program with exit code 0" "$exit_code" 0
expect_true "the installer was not started" stays_absent "$downloads/GlintframeInst.log"

echo "window scales and keys: $passed passed, $failed failed"
[ "$failed" -eq 0 ]

#!/usr/bin/env bash
# A close request while the setup program extracts its payload takes effect
# only when the extraction has ended: the window stays until then, closes
# by itself afterwards, the program ends with exit code 0, and install.dat
# and the installer are whole on disk. The installer is random data, which
# does not compress, so that writing and unpacking it lasts long enough to
# close the window and to start a probe in the middle of it: 384 MiB take
# one to three seconds here (128 MiB take well under one), each Wine start
# a few tenths.
#
# usage: close_during_extraction.sh HOST-KELVO-PACK BUILD-DIR [MiB]   (default 384)
# Runs on a virtual X display of its own, in Wine's prefix $WINEPREFIX
# (default build/wineprefix). Prints one line per check and
# "N passed, N failed" at the end.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
pack=$(realpath "$1")
build=$(realpath "$2")
mib=${3:-384}
stub=$build/GlintframeSetup-nopayload.exe
probe_exe=$build/tests/e2e/kelvo-window-probe.exe
for f in "$pack" "$stub" "$probe_exe"; do
  [ -f "$f" ] || { echo "close_during_extraction: $f is missing; build the Windows preset first" >&2; exit 1; }
done
source "$root/scripts/xvfb-session"

passed=0
failed=0
check() {  # WHAT COMMAND...
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok    $what"
  else
    failed=$((failed + 1))
    echo "FAIL  $what"
  fi
}
finish() {
  echo "close during extraction: $passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-close-test.XXXXXX")
setup_pid=
latency_pid=
cleanup() {
  for pid in $setup_pid $latency_pid; do kill "$pid" 2>/dev/null; done
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

# The installer, the setup program around it, and the container it must
# write (the same packing as wrap's, made apart from it).
installer=$work/GlintframeInst.exe
head -c $((mib << 20)) /dev/urandom >"$installer"
"$pack" wrap "$stub" "$installer" "$work/setup.exe" >/dev/null || { echo "wrap failed" >&2; exit 1; }
"$pack" pack "$work/container.dat" "$installer=GlintframeInst.exe" || exit 1
downloads=$work/downloads
mkdir "$downloads"
ln "$work/setup.exe" "$downloads/GlintframeSetup.exe"
installer_size=$(stat -c %s "$installer")
unpacked=$downloads/GlintframeInst.exe

xvfb_start "$work/xvfb.log" || exit 1
window_shown() { xdotool search --onlyvisible --name '^Kelvo Setup$' >/dev/null 2>&1; }
extracting() { [ "$(stat -c %s "$unpacked" 2>/dev/null || echo 0)" -lt "$installer_size" ]; }

(cd "$downloads" && exec "$root/scripts/wine-run" GlintframeSetup.exe) >"$work/setup.log" 2>&1 &
setup_pid=$!

# install.dat is created when the extraction starts, after the bar is full.
deadline=$((SECONDS + 120))
while [ ! -e "$downloads/install.dat" ] && kill -0 "$setup_pid" 2>/dev/null &&
  [ $SECONDS -lt $deadline ]; do
  sleep 0.01
done
extraction_start=$EPOCHREALTIME
check "the extraction starts" test -e "$downloads/install.dat"
[ -e "$downloads/install.dat" ] || finish

"$root/scripts/wine-run" "$probe_exe" close >/dev/null 2>&1
close_after=$(awk -v a="$extraction_start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.1f", b - a}')
# The close must have arrived before the ready state (which comes only after
# the extraction); a close in the ready state would pass the checks below too.
check "the close is sent while the installer is still being unpacked" extracting
# The window keeps answering while it waits: a window that gave up its
# message loop at the close would be left on screen, hung, until the
# extraction ended.
"$root/scripts/wine-run" "$probe_exe" latency 120000 >"$work/latency.raw" 2>/dev/null &
latency_pid=$!
for _ in $(seq 600); do grep -q '^waiting=1' "$work/latency.raw" && break; sleep 0.01; done
check "the extraction still runs when the probe starts asking" extracting

# Every look at the display while the installer grows finds the window;
# the look comes first, so a later "still extracting" covers it.
window_stayed=true
while kill -0 "$setup_pid" 2>/dev/null; do
  window_shown && shown=true || shown=false
  extracting || break
  $shown || window_stayed=false
  sleep 0.02
done
check "the window stays while the extraction runs" $window_stayed
echo "      (the extraction took $(awk -v a="$extraction_start" -v b="$EPOCHREALTIME" \
  'BEGIN {printf "%.1f", b - a}') s; the close came $close_after s after its start)"

deadline=$((SECONDS + 60))
while kill -0 "$setup_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
if kill -0 "$setup_pid" 2>/dev/null; then
  check "the program ends after the extraction" false
  finish
fi
wait "$setup_pid"
exit_code=$?
setup_pid=
check "the program ends with exit code 0 (got $exit_code)" test "$exit_code" -eq 0
wait "$latency_pid"
latency_pid=
tr -d '\r' <"$work/latency.raw" >"$work/latency.txt"
answered=$(awk -F= '$1 == "samples" {s = $2} $1 == "unanswered" {u = $2} END {print s - u}' \
  "$work/latency.txt")
answers_all() { [ "${answered:-0}" -gt 0 ] && grep -qx 'unanswered=0' "$work/latency.txt"; }
check "the window answers messages while it waits ($answered answered)" answers_all
check "install.dat is the payload container, whole" cmp -s "$downloads/install.dat" "$work/container.dat"
check "the installer is unpacked whole" cmp -s "$unpacked" "$installer"
finish

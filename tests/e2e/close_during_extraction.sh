#!/usr/bin/env bash
# The setup program with a payload large enough to outlast the bar's ticks:
#   - the bar shows the work as it goes: never backwards, never full before
#     install.dat and the installer are whole, and moving after its ticks;
#   - a close while the bar is not yet full stops the work and ends the
#     program: no unfinished file stays (what is whole may);
#   - a close once the bar is full waits for the work: both files whole;
#   - by real keys while the work runs: Enter does nothing, Escape closes
#     as the close box does.
# The installer is the demo installer followed by 768 MiB of random letters
# of a 16-letter alphabet: a program wrap takes, which packs fast at zlib's
# level 1 and unpacks slowly (all literals), so the work lasts seconds.
#
# usage: close_during_extraction.sh HOST-KELVO-PACK BUILD-DIR [MiB]   (default 768)
# A 32-bit build's stub is wrapped by kelvo-pack; a 64-bit build's setup
# program gets the payload through repayload.py. Runs on a virtual X display
# of its own, in Wine's prefix $WINEPREFIX (default build/wineprefix).
# Prints one line per check and "N passed, N failed" at the end.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
pack=$(realpath "$1")
build=$(realpath "$2")
mib=${3:-768}
stub=$build/GlintframeSetup-nopayload.exe
linked=$build/GlintframeSetup.exe
probe_exe=$build/tests/e2e/kelvo-window-probe.exe
demo_installer=$build/tools/demo-installer/GlintframeInst.exe
for f in "$pack" "$stub" "$linked" "$probe_exe" "$demo_installer"; do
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
cleanup() {
  [ -z "$setup_pid" ] || kill "$setup_pid" 2>/dev/null
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT

# The installer, its container and the setup program around it.
installer=$work/GlintframeInst.exe
container=$work/container.dat
python3 - "$installer" "$container" "$mib" "$demo_installer" <<'PY' || exit 1
import os, struct, sys, zlib
installer, container, mib, program = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
letters = bytes.maketrans(bytes(range(256)), bytes(b"abcdefghijklmnop"[i % 16] for i in range(256)))
name = b"GlintframeInst.exe"
head = open(program, "rb").read()
with open(installer, "wb") as raw, open(container, "wb") as out:
    out.write(struct.pack("<ii", 1, len(name)) + name + struct.pack("<i", len(head) + (mib << 20)))
    packer = zlib.compressobj(1)
    raw.write(head)
    out.write(packer.compress(head))
    for _ in range(mib):
        block = os.urandom(1 << 20).translate(letters)
        raw.write(block)
        out.write(packer.compress(block))
    out.write(packer.flush())
PY
setup=$work/setup.exe
if [ "$(od -An -tx1 -j$(( $(od -An -tu4 -j60 -N4 "$stub") + 24 )) -N2 "$stub" | tr -d ' ')" = 0b01 ]; then
  "$pack" wrap "$stub" "$installer" "$setup" >/dev/null || { echo "wrap failed" >&2; exit 1; }
  "$pack" pack "$container" "$installer=GlintframeInst.exe" >/dev/null || exit 1
else
  python3 "$root/tests/e2e/repayload.py" "$linked" "$container" "$setup" || exit 1
fi
installer_size=$(stat -c %s "$installer")
container_size=$(stat -c %s "$container")

xvfb_start "$work/xvfb.log" || exit 1
probe() { "$root/scripts/wine-run" "$probe_exe" "$@" 2>/dev/null | tr -d '\r'; }
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

downloads=
start_setup() {  # NAME: a downloads folder of its own
  downloads=$work/$1
  mkdir "$downloads"
  ln "$setup" "$downloads/GlintframeSetup.exe"
  (cd "$downloads" && exec "$root/scripts/wine-run" GlintframeSetup.exe) >"$work/setup.log" 2>&1 &
  setup_pid=$!
}
exit_code=
wait_exit() {  # SECONDS
  local deadline=$((SECONDS + $1))
  while kill -0 "$setup_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
  if kill -0 "$setup_pid" 2>/dev/null; then
    exit_code=timeout
    return 1
  fi
  wait "$setup_pid"
  exit_code=$?
  setup_pid=
}
whole_or_absent() {  # FILE EXPECTED
  [ ! -e "$1" ] || cmp -s "$1" "$2"
}
no_partial_files() { ! ls "$downloads" | grep -q '\.part'; }
bar_position() { probe state | sed -n 's/^progress=//p'; }

echo "-- the bar with a payload that outlasts its ticks"
start_setup bar
bar=$(probe bar 300000 "$(windows_path "$downloads/install.dat")" "$container_size" \
  "$(windows_path "$downloads/GlintframeInst.exe")" "$installer_size")
echo "      bar: $(sed -n 's/^positions=//p' <<<"$bar")"
check "the ready state is reached" grep -qx 'ready=1' <<<"$bar"
check "the bar never goes backwards" grep -qx 'backwards=0' <<<"$bar"
check "the bar is never full before install.dat and the installer are whole" \
  grep -qx 'full_early=0' <<<"$bar"
check "the bar ends full" grep -q ' 180$' <<<"$bar"
# Past its 18 ticks the bar follows the work: positions between the steps
# of 10, or at least more than the ticks alone would give.
moved_with_work() {
  sed -n 's/^positions=//p' <<<"$bar" | tr ' ' '\n' | awk '$1 % 10 != 0 {n++} END {exit !(n >= 3)}'
}
check "the bar keeps moving with the work after its ticks" moved_with_work
check "install.dat is the payload container, whole" cmp -s "$downloads/install.dat" "$container"
check "the installer is unpacked whole" cmp -s "$downloads/GlintframeInst.exe" "$installer"
probe close >/dev/null
wait_exit 60
check "the program ends with exit code 0 (got $exit_code)" test "$exit_code" = 0
rm -rf "$downloads"

# Waits until the work has begun (install.dat exists), the program has
# ended, or two minutes have passed.
wait_for_work_start() {
  deadline=$((SECONDS + 120))
  while [ ! -e "$downloads/install.dat" ] && kill -0 "$setup_pid" 2>/dev/null &&
    [ $SECONDS -lt $deadline ]; do
    sleep 0.01
  done
}

echo "-- a close while the bar is not yet full"
start_setup early
wait_for_work_start
# Seen before the close, which deletes an unfinished install.dat.
check "the work starts with the window" test -e "$downloads/install.dat"
# The close goes at once: the bar is full only when the installer is whole,
# so an installer that is not there afterwards shows the close came first.
probe close >/dev/null
wait_exit 60
check "the program ends with exit code 0 (got $exit_code)" test "$exit_code" = 0
check "the work was stopped: no installer" test ! -e "$downloads/GlintframeInst.exe"
check "no unfinished installer stays under another name" no_partial_files
check "install.dat is whole or gone" whole_or_absent "$downloads/install.dat" "$container"
rm -rf "$downloads"

echo "-- Enter, then Escape, while the bar is not yet full"
start_setup keys
wait_for_work_start
window=$(xdotool search --sync --name '^Kelvo Setup$' | head -1)
before_enter=$(bar_position)
xdotool windowfocus --sync "$window" key Return 2>/dev/null
# A program that took Enter for a close would stop its work at once: its
# bar would stand still until the window went. The bar moving on by three
# steps with the window shown tells the work went on.
after_enter=
bar_moved_on() {  # FROM
  local target=$(($1 + 30)) deadline=$((SECONDS + 120)) state
  [ $target -le 180 ] || target=180
  while [ $SECONDS -lt $deadline ]; do
    state=$(probe state)
    grep -qx 'found=1' <<<"$state" || return 1
    after_enter=$(sed -n 's/^progress=//p' <<<"$state")
    [ -n "$after_enter" ] && [ "$after_enter" -ge $target ] && return 0
    sleep 0.1
  done
  return 1
}
check "Enter during the work leaves the window shown and the work going on" \
  bar_moved_on "${before_enter:-0}"
echo "      the bar: ${before_enter:-none} -> ${after_enter:-none}"
xdotool windowfocus --sync "$window" key Escape 2>/dev/null
wait_exit 60
check "Escape ends the program with exit code 0 (got $exit_code)" test "$exit_code" = 0
check "the work was stopped: no installer" test ! -e "$downloads/GlintframeInst.exe"
check "no unfinished installer stays under another name" no_partial_files
check "install.dat is whole or gone" whole_or_absent "$downloads/install.dat" "$container"
rm -rf "$downloads"

echo "-- a close once the bar is full (Enter pressed during the work)"
start_setup late
wait_for_work_start
window=$(xdotool search --sync --name '^Kelvo Setup$' | head -1)
xdotool windowfocus --sync "$window" key Return 2>/dev/null
deadline=$((SECONDS + 300))
position=
while kill -0 "$setup_pid" 2>/dev/null && [ $SECONDS -lt $deadline ]; do
  position=$(bar_position)
  [ "$position" = 180 ] && break
  sleep 0.1
done
probe close >/dev/null
check "the bar was full when the close was sent" test "$position" = 180
# The installer is whole now: an Enter taken for Install would have started it.
check "Enter during the work started no installer" test ! -e "$downloads/GlintframeInst.log"
wait_exit 60
check "the program ends with exit code 0 (got $exit_code)" test "$exit_code" = 0
check "install.dat is the payload container, whole" cmp -s "$downloads/install.dat" "$container"
check "the installer is unpacked whole" cmp -s "$downloads/GlintframeInst.exe" "$installer"
finish

#!/usr/bin/env bash
# The setup program and kelvo-pack.exe among other programs that open their
# files for a moment, as on a real desktop (kelvo-file-holder.exe plays
# them):
#   - a scanner that holds every file of the folder for 1.5 s at a time,
#     again and again: every run succeeds with whole files;
#   - an earlier download's files held for 6 s from the moment the program
#     begins writing beside them (longer than a short patience would wait,
#     however slowly the program starts): they are replaced;
#   - a hold that does not end: the error names the file, in bounded time,
#     and no temporary stays; a close during the wait ends the program;
#   - Install pressed twice quickly starts one installer.
#
# usage: held_files.sh KELVO-PACK.EXE BUILD-DIR
# Runs on a virtual X display of its own, in a Wine prefix of its own
# (BUILD-DIR/wineprefix-held, made on first use) with a server of its own,
# so the other Wine tests' server is never ended under them. Prints
# "N passed, N failed" at the end.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=$(realpath "$1")
build=$(realpath "$2")
setup_exe=$build/GlintframeSetup.exe
stub=$build/GlintframeSetup-nopayload.exe
installer=$build/tools/demo-installer/GlintframeInst.exe
container=$build/setup/install-container.bin
probe_exe=$build/tests/e2e/kelvo-window-probe.exe
holder_exe=$build/tests/e2e/kelvo-file-holder.exe
for f in "$tool" "$setup_exe" "$stub" "$installer" "$container" "$probe_exe" "$holder_exe"; do
  [ -f "$f" ] || { echo "held_files: $f is missing; build the Windows preset first" >&2; exit 1; }
done
source "$root/tests/support/checks.sh" kelvo-held-files
source "$root/tests/support/own_display.sh"
source "$root/scripts/setup-window"  # probe, state, wait_for, wait_exit, click

windows_path() { printf 'Z:%s' "${1//\//\\}"; }
wine_run() { "$root/scripts/wine-run" "$@"; }
setup_pid= holder_pid=
on_exit 'end_holder; [ -z "$setup_pid" ] || kill $setup_pid 2>/dev/null'
own_display_start "$build/wineprefix-held"

# The holder's signals: it creates holder.ready once at work and lets go of
# everything and ends once holder.ready.stop appears. False when it ended
# before it was at work (a file it could not open).
start_holder() {  # ARGS... (after the command)
  local command=$1
  shift
  rm -f "$work/holder.ready" "$work/holder.ready.stop"
  wine_run "$holder_exe" "$command" "$(windows_path "$work/holder.ready")" "$@" \
    >"$work/holder.log" 2>&1 &
  holder_pid=$!
  local deadline=$((SECONDS + 60))
  while [ ! -e "$work/holder.ready" ] && kill -0 "$holder_pid" 2>/dev/null &&
    [ $SECONDS -lt $deadline ]; do
    sleep 0.05
  done
  [ -e "$work/holder.ready" ] || { sed 's/^/      holder: /' "$work/holder.log"; return 1; }
}
# Ends the holder; true when it did what it was asked (exit code 0).
end_holder() {
  [ -n "$holder_pid" ] || return 0
  : >"$work/holder.ready.stop"
  local status=0
  wait "$holder_pid" || status=$?
  holder_pid=
  [ $status = 0 ] || { sed 's/^/      holder: /' "$work/holder.log"; return 1; }
}
# The scanner on DIR for SECONDS at most, holding each file for 1.5 s at a
# time; it names each new version it holds in holder.log.
start_scanner() { start_holder scan "$(windows_path "$1")" 1500 "$2"; }
scanner_held() {  # NAME: the scanner held a file of that name
  tr -d '\r' <"$work/holder.log" | grep -qx "held $1"
}
# Holds FILE... for MS (an earlier download's files being read); returns
# once they are held. With hold-from-writing as the HOW, MS counts from the
# moment a program begins writing beside them.
hold_files() {  # HOW MS FILE...
  local how=$1 ms=$2 paths=()
  shift 2
  for f in "$@"; do paths+=("$(windows_path "$f")"); done
  start_holder "$how" "$ms" "${paths[@]}"
}
only_files() {  # DIR NAME...: DIR holds these names and nothing else
  local dir=$1
  shift
  [ "$(ls -A "$dir" | sort)" = "$(printf '%s\n' "$@" | sort)" ]
}

# --- kelvo-pack.exe ----------------------------------------------------------

# References made where nobody holds anything: the tool's output is the
# same bytes for the same inputs.
mkdir ref out
(cd ref && wine_run "$tool" pack --quiet c.dat "$installer" >/dev/null 2>&1 &&
  wine_run "$tool" wrap --quiet --stub "$stub" "$installer" Out.exe >/dev/null 2>&1)
check "the references are made" test -s ref/c.dat -a -s ref/Out.exe

check "the scanner is at work" start_scanner "$work/out" 200
wrap_ok=0 pack_ok=0 unpack_ok=0
for run in 1 2 3; do
  (cd out && wine_run "$tool" wrap --quiet --stub "$stub" "$installer" Out.exe) >/dev/null 2>"$work/err.txt" &&
    cmp -s out/Out.exe ref/Out.exe && wrap_ok=$((wrap_ok + 1))
  (cd out && wine_run "$tool" pack --quiet c.dat "$installer") >/dev/null 2>>"$work/err.txt" &&
    cmp -s out/c.dat ref/c.dat && pack_ok=$((pack_ok + 1))
  (cd out && wine_run "$tool" unpack --quiet c.dat .) >/dev/null 2>>"$work/err.txt" &&
    cmp -s out/GlintframeInst.exe "$installer" && unpack_ok=$((unpack_ok + 1))
done
check "under a scanner, wrap succeeds with whole output in 3 of 3 runs (got $wrap_ok)" test $wrap_ok = 3
check "under a scanner, pack succeeds with whole output in 3 of 3 runs (got $pack_ok)" test $pack_ok = 3
check "under a scanner, unpack succeeds with whole files in 3 of 3 runs (got $unpack_ok)" test $unpack_ok = 3
[ $((wrap_ok + pack_ok + unpack_ok)) = 9 ] || sed 's/^/      /' "$work/err.txt"
check "no temporary stays" only_files out Out.exe c.dat GlintframeInst.exe
check "the scanner ran to the end" end_holder
check "the scanner held the tool's outputs" scanner_held Out.exe
check "and the unpacked installer" scanner_held GlintframeInst.exe

# An earlier output read for a few seconds is replaced once it is free.
cp ref/Out.exe out/Out.exe && printf 'earlier' >>out/Out.exe
check "an earlier output is held" hold_files hold-from-writing 6000 "$work/out/Out.exe"
(cd out && wine_run "$tool" wrap --quiet --stub "$stub" "$installer" Out.exe) >/dev/null 2>"$work/err.txt"
check "wrap replaces an output held for 6 s from its writing (exit $?)" cmp -s out/Out.exe ref/Out.exe
check "the hold began with the writing and lasted" end_holder

# A hold that does not end: the error names the file, and nothing else
# changes.
cp out/Out.exe "$work/before.exe"
check "the output is held for good" hold_files hold 120000 "$work/out/Out.exe"
started=$SECONDS
(cd out && wine_run "$tool" wrap --quiet --stub "$stub" "$installer" Out.exe) >/dev/null 2>"$work/err.txt"
status=$? took=$((SECONDS - started))
check "the holder held it to the end" end_holder
check "wrap over an output held for good exits 1 (got $status)" test $status = 1
check "its error names the output" grep -q 'Cannot replace file ".*Out.exe"' "$work/err.txt"
check "it gives up within half a minute (took $took s)" test $took -lt 30
check "the held output keeps its contents" cmp -s out/Out.exe "$work/before.exe"
check "no temporary stays" only_files out Out.exe c.dat GlintframeInst.exe

# --- the setup program -------------------------------------------------------

downloads=$work/downloads
mkdir "$downloads"
cp "$setup_exe" "$downloads/GlintframeSetup.exe"
start_setup() {
  (cd "$downloads" && exec "$root/scripts/wine-run" GlintframeSetup.exe) >"$work/setup.log" 2>&1 &
  setup_pid=$!
}
files_whole() {
  cmp -s "$downloads/GlintframeInst.exe" "$installer" && cmp -s "$downloads/install.dat" "$container"
}
close_setup() {  # true when the program ended with exit code 0
  probe close >/dev/null
  wait_exit "$setup_pid" 60
  setup_pid=
  [ "$exit_code" = 0 ]
}

check "the scanner is at work on the downloads" start_scanner "$downloads" 600
ready_runs=0
for run in 1 2 3; do
  start_setup
  wait_for btn_run_visible 1 120 && files_whole && ready_runs=$((ready_runs + 1))
  [ "$(field msgbox)" = 1 ] && echo "      run $run: $(field msgbox_text)"
  close_setup || echo "      run $run: the close did not end the program ($exit_code)"
done
check "the scanner ran to the end" end_holder
check "under a scanner, the setup program is ready with whole files in 3 of 3 runs (got $ready_runs)" \
  test $ready_runs = 3
check "the scanner held the setup program's installer" scanner_held GlintframeInst.exe
check "and install.dat" scanner_held install.dat

# The files of an earlier download, read for a few seconds, are replaced.
printf 'earlier' >>"$downloads/GlintframeInst.exe"
printf 'earlier' >>"$downloads/install.dat"
check "an earlier download's files are held" \
  hold_files hold-from-writing 6000 "$downloads/GlintframeInst.exe" "$downloads/install.dat"
start_setup
check "with them held for 6 s from the program's writing, the ready state comes" \
  wait_for btn_run_visible 1 120
check "and both files are replaced, whole" files_whole
check "a close ends the program" close_setup
check "the hold began with the writing and lasted" end_holder

# A hold that does not end: the error box names the file, in bounded time.
printf 'earlier' >>"$downloads/GlintframeInst.exe"
check "the installer is held for good" hold_files hold 120000 "$downloads/GlintframeInst.exe"
start_setup
wait_for found 1 120
started=$SECONDS
check "an installer held for good gives an error box" wait_for msgbox 1 120
took=$((SECONDS - started))
check "the box names the installer" grep -q 'Cannot replace file ".*GlintframeInst.exe"' \
  <<<"$(field msgbox_text)"
check "it comes within half a minute of the window (took $took s)" test $took -lt 30
check "Install is not offered" test "$(field btn_run_visible)" = 0
check "no temporary stays" only_files "$downloads" GlintframeSetup.exe GlintframeInst.exe install.dat
click "$(field msgbox_ok_center)"
wait_for msgbox 0 20
check "after the box, a close ends the program" close_setup

# A close while the program waits for the held installer ends it at once.
start_setup
check "the window shows" wait_for found 1 120
# The installer is whole beside its name (its temporary as large as the
# installer): the rename waits.
installer_whole_beside_its_name() {
  local size part deadline=$((SECONDS + 120))
  size=$(stat -c %s "$installer")
  while [ $SECONDS -lt $deadline ]; do
    for part in "$downloads"/GlintframeInst.exe.part*; do
      [ -f "$part" ] && [ "$(stat -c %s "$part" 2>/dev/null)" = "$size" ] && return 0
    done
    sleep 0.05
  done
  return 1
}
check "the installer is whole beside its name" installer_whole_beside_its_name
started=$SECONDS
close_setup
took=$((SECONDS - started))
check "a close during the wait ends the program with exit code 0 (got $exit_code)" test "$exit_code" = 0
check "at once (took $took s)" test $took -lt 8
check "and leaves no temporary" only_files "$downloads" GlintframeSetup.exe GlintframeInst.exe install.dat
check "the holder held it to the end" end_holder

# Install pressed twice, 60 ms apart: one installer.
export KELVO_DEMO_EXIT_AFTER_MS=2000
rm -f "$downloads/GlintframeInst.log"
start_setup
check "the ready state comes" wait_for btn_run_visible 1 120
read -r x y <<<"$(field btn_run_center)"
xdotool mousemove --sync "$x" "$y" click --repeat 2 --delay 60 1
wait_exit "$setup_pid" 60
setup_pid=
deadline=$((SECONDS + 60))
while [ ! -s "$downloads/GlintframeInst.log" ] && [ $SECONDS -lt $deadline ]; do sleep 0.1; done
sleep 8  # a second installer would have started by now
check "a double-click on Install starts one installer (started $(grep -c . "$downloads/GlintframeInst.log" 2>/dev/null))" \
  test "$(grep -c . "$downloads/GlintframeInst.log" 2>/dev/null)" = 1
unset KELVO_DEMO_EXIT_AFTER_MS
finish

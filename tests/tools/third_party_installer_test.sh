#!/usr/bin/env bash
# A real third-party installer in the setup program: NSIS builds
# marker_installer.nsi, kelvo-pack wraps it, and the setup program started
# with the first argument /S runs it silently when Install is clicked (a
# real click on a virtual display); the installer's marker file says how it
# ran and with which command line.
# usage: third_party_installer_test.sh HOST-TOOL BUILD-DIR
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
host_tool=$(realpath "$1")
build=$(realpath "$2")
stub=$build/GlintframeSetup-nopayload.exe
probe_exe=$build/tests/e2e/kelvo-window-probe.exe
for f in "$host_tool" "$stub" "$probe_exe"; do
  [ -f "$f" ] || { echo "third_party_installer_test: $f is missing; build the Windows preset first" >&2; exit 1; }
done
command -v makensis >/dev/null ||
  { echo "third_party_installer_test: makensis is missing; run scripts/setup-machine" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-nsis-test.XXXXXX")
source "$root/tests/tools/setup_under_wine.sh"
trap 'end_setup_run; rm -rf "$work"' EXIT
cd "$work"

makensis -V2 -DOUTFILE="$work/nsis-setup.exe" "$root/tests/tools/marker_installer.nsi" >makensis.log 2>&1
check "makensis builds the installer" test -s nsis-setup.exe
"$host_tool" wrap "$stub" nsis-setup.exe wrapped.exe
check "wrap takes it" test $? -eq 0
"$host_tool" verify wrapped.exe >verify.txt 2>&1
check "verify lists it as GlintframeInst.exe" \
  grep -qx "$(printf 'GlintframeInst.exe\t%s\t[0-9]*' "$(stat -c %s nsis-setup.exe)")" verify.txt

if ! xvfb_start "$work/xvfb.log"; then
  check "a virtual display starts" false
  finish
fi
mkdir run
cp wrapped.exe run/GlintframeSetup.exe
start_setup run /S
check "the setup program reaches its ready state" wait_for btn_run_visible 1 60
check "it unpacks the NSIS installer byte for byte" cmp -s run/GlintframeInst.exe nsis-setup.exe
check "the installer has not run yet" test ! -e run/marker.txt
click "$(field btn_run_center)"
wait_setup_exit
check "Install ends the setup program with exit code 0" test "$exit_code" = 0
for _ in $(seq 300); do [ -s run/marker.txt ] && break; sleep 0.1; done
marker=$(tr -d '\r' <run/marker.txt 2>/dev/null)
check "the installer ran silently" test "$(sed -n 1p <<<"$marker")" = silent
check "its command line ends in /S" grep -qE '(^|[" ])/S$' <<<"$(sed -n 2p <<<"$marker")"
finish

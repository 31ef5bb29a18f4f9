#!/usr/bin/env bash
# The DLLs the setup program loads at run time (comctl32 for its controls,
# oleacc, oleaut32 and ole32 when a screen reader asks) come from System32,
# never from its own folder: copies of a DLL that records its loading are
# planted there under those names, the program is run to its ready state
# and asked for its buttons' accessible names, and none may have been loaded.
#
# usage: planted_dlls.sh BUILD-DIR
# Runs on a virtual X display of its own, in a Wine prefix of its own
# (BUILD-DIR/wineprefix-planted, made on first use) with a server of its own
# on that display. Prints "N passed, N failed" at the end.
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$(realpath "$1")
setup_exe=$build/GlintframeSetup.exe
probe_exe=$build/tests/e2e/kelvo-window-probe.exe
planted_dll=$build/tests/e2e/kelvo-planted-dll.dll
for f in "$setup_exe" "$probe_exe" "$planted_dll"; do
  [ -f "$f" ] || { echo "planted_dlls: $f is missing; build the Windows preset first" >&2; exit 1; }
done
# Wine prefers its own builtin DLLs to a file of the same name anywhere;
# Windows takes the first file its search finds, except for its KnownDLLs
# (ole32 and oleaut32 among them), which it always maps from System32. So
# comctl32 and oleacc are loaded native first here, as on Windows; the
# planted ole32 and oleaut32 show what Wine itself would pick up.
export WINEDLLOVERRIDES="mscoree,mshtml=;comctl32,oleacc=n,b"
source "$root/tests/support/checks.sh" kelvo-planted-dlls
source "$root/tests/support/own_display.sh"
source "$root/scripts/setup-window"  # probe, state, wait_for, wait_exit
setup_pid=
on_exit '[ -z "$setup_pid" ] || kill $setup_pid 2>/dev/null'
own_display_start "$build/wineprefix-planted"

mkdir downloads
cp "$setup_exe" downloads/GlintframeSetup.exe
dlls=(comctl32 oleacc oleaut32 ole32)
for dll in "${dlls[@]}"; do cp "$planted_dll" "downloads/$dll.dll"; done

(cd downloads && exec "$root/scripts/wine-run" GlintframeSetup.exe) >"$work/setup.log" 2>&1 &
setup_pid=$!
check "the setup program reaches its ready state beside the planted DLLs" \
  wait_for btn_run_visible 1 120
names=$(probe names)
# Without the program's own answer (oleacc from System32) a reader gets
# Wine's generic object for the window: its text, but not a push button.
check "a screen reader gets the Install button as the program answers it: a push button named Install" \
  eval "grep -qx 'btn_run_name=Install' <<<\"\$names\" && grep -qx 'btn_run_role=43' <<<\"\$names\""
for dll in "${dlls[@]}"; do
  check "the $dll.dll beside the program was not loaded" test ! -e "downloads/$dll.dll.loaded"
done
probe close >/dev/null
wait_exit "$setup_pid" 60 && setup_pid=
check "the program ends with exit code 0 (got $exit_code)" test "$exit_code" = 0
finish

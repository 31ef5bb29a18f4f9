# Sourced by the tool tests that wrap a setup program and run it: checks
# with a closing count, and the setup program under Wine on a virtual
# display, its window read with the probe and clicked with xdotool.
# The sourcing script sets root, work (its scratch folder) and probe_exe.

passed=0 failed=0
check() {  # LABEL COMMAND...
  local label=$1; shift
  if "$@"; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $label"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  test "$failed" -eq 0
  exit
}
md5_of() { md5sum <"$1" | cut -c1-32; }
flip_byte() {  # FILE OFFSET: inverts the bits of one byte
  python3 -c 'import sys
f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2]))
f.write(bytes([b[0] ^ 0xff]))' "$1" "$2"
}

source "$root/scripts/xvfb-session"

source "$root/scripts/setup-window"
setup_pid=

# Starts DIR/GlintframeSetup.exe from DIR, as a user would; the remaining
# arguments go to the program. Sets setup_pid. The probe finds the first
# setup window of the Wine prefix, so none may be open before.
start_setup() {  # DIR ARGS...
  local dir=$1; shift
  check "no setup window is open in this Wine prefix before the start" \
    test "$(probe state | sed -n 's/^found=//p')" = 0
  (cd "$dir" && exec "$root/scripts/wine-run" GlintframeSetup.exe "$@") \
    >"$work/setup.log" 2>&1 &
  setup_pid=$!
}

# Waits for the setup program to end; sets exit_code (or "timeout").
wait_setup_exit() {  # [SECONDS]
  wait_exit "$setup_pid" "${1:-30}" && setup_pid=
}

# Runs SETUP as run/GlintframeSetup.exe to its ready state and closes it:
# it must show the MD5 of its own file and unpack INSTALLER byte for byte.
check_setup_runs() {  # SETUP INSTALLER
  mkdir -p run
  cp "$1" run/GlintframeSetup.exe
  start_setup run
  check "the setup program reaches its ready state" wait_for btn_run_visible 1 60
  check "it shows the md5 of its own file" test "$(field lbmd5)" = "md5 : $(md5_of "$1")"
  check "it unpacks the installer byte for byte" cmp -s run/GlintframeInst.exe "$2"
  probe close >/dev/null
  wait_setup_exit 20
  check "closing it ends it with exit code 0" test "$exit_code" = 0
}

# Ends what the run left: a setup program still running, the display.
end_setup_run() {
  [ -z "$setup_pid" ] || kill "$setup_pid" 2>/dev/null
  xvfb_stop
}

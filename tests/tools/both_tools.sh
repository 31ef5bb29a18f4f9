# Sourced by the tool tests that run each case with the native kelvo-pack
# ($host_tool) and the Windows one under Wine ($windows_tool), after
# tests/support/checks.sh.

# Runs kelvo-pack ARGS... with both tools: native.out/.err and
# windows.out/.err (line ends as on Linux); both must exit with STATUS and
# print the same on stdout.
both() {  # LABEL STATUS ARGS...
  local label=$1 status=$2; shift 2
  "$host_tool" "$@" >native.out 2>native.err
  local native_status=$?
  "$root/scripts/wine-run" "$windows_tool" "$@" >windows.raw 2>windows.raw-err
  local windows_status=$?
  tr -d '\r' <windows.raw >windows.out
  tr -d '\r' <windows.raw-err >windows.err
  check "$label: the native tool exits $status" test $native_status -eq "$status"
  check "$label: the Windows tool exits $status" test $windows_status -eq "$status"
  check "$label: both print the same" cmp -s native.out windows.out
}
# Both tools' stderr match the extended regular expression.
both_say() {  # LABEL REGEX
  check "$1 (native)" grep -Eq "$2" native.err
  check "$1 (Windows)" grep -Eq "$2" windows.err
}
# Inverts the bits of the byte at OFFSET.
flip_byte() {  # FILE OFFSET
  python3 -c 'import sys
f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); b = f.read(1); f.seek(int(sys.argv[2]))
f.write(bytes([b[0] ^ 0xff]))' "$1" "$2"
}

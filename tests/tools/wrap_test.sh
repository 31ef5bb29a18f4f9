#!/usr/bin/env bash
# kelvo-pack wrap and verify on the real setup program of a Windows build:
# the native tool and the Windows tool (through Wine) make the same bytes,
# verify finds damage and says where, a wrapped program is wrapped again
# in place, a signed stub is refused, and a wrapped program runs under Wine
# on a virtual display and unpacks its installer byte for byte.
# usage: wrap_test.sh HOST-TOOL WINDOWS-TOOL BUILD-DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tool_test_inputs.sh"
windres_setup=$build/GlintframeSetup.exe  # payload put in at link time
probe_exe=$build/tests/e2e/kelvo-window-probe.exe
needs_files "$windres_setup" "$probe_exe"
needs_commands openssl osslsigncode

native() { "$host_tool" "$@"; }
windows() { "$root/scripts/wine-run" "$windows_tool" "$@"; }
work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-wrap-test.XXXXXX")
source "$root/tests/tools/setup_under_wine.sh"
trap 'end_setup_run; rm -rf "$work"' EXIT
cd "$work"
# A PE file's optional header magic: 10b for PE32, 20b for PE32+.
pe_magic() { od -An -tx2 -j$(($(od -An -tu4 -j60 -N4 "$1" | tr -d ' ') + 24)) -N2 "$1" | tr -d ' '; }
# Gives the image a security directory, as a signature would, and the
# bytes it points to.
fake_signature() {  # FILE
  python3 -c 'import struct, sys
p = sys.argv[1]; d = bytearray(open(p, "rb").read())
pe = struct.unpack_from("<I", d, 0x3c)[0]
struct.pack_into("<II", d, pe + 24 + 96 + 8 * 4, len(d), 16)
open(p, "wb").write(d + b"\0" * 16)' "$1"
}
# File offset of the payload container: where its one entry's name follows
# its EntryCount and NameLength.
container_offset() {  # FILE
  python3 -c 'import sys
d = open(sys.argv[1], "rb").read()
print(d.rindex(b"\x01\0\0\0\x12\0\0\0GlintframeInst.exe"))' "$1"
}

if [ "$(pe_magic "$stub")" = 020b ]; then
  # A 64-bit build: its setup program is PE32+, which wrap refuses; both
  # tools must say so alike.
  native wrap "$stub" "$installer" out.exe 2>native.err
  check "the native tool refuses a 64-bit stub" test $? -eq 1
  windows wrap "$stub" "$installer" out.exe 2>windows.err
  check "the Windows tool refuses a 64-bit stub" test $? -eq 1
  check "the refusal says why" grep -q '64-bit (PE32+) image; only 32-bit (PE32)' native.err
  check "both tools say the same" test "$(tr -d '\r' <windows.err)" = "$(cat native.err)"
  check "nothing is written" test ! -e out.exe
  finish
fi

native wrap "$stub" "$installer" native.exe >/dev/null 2>err.txt
check "native wrap succeeds" test $? -eq 0
windows wrap "$stub" "$installer" windows.exe >/dev/null 2>&1
check "Windows wrap succeeds" test $? -eq 0
check "both tools write the same bytes" cmp -s native.exe windows.exe
windows verify windows.exe 2>err.txt | tr -d '\r' >verify.txt
check "verify of a good program exits 0" test "${PIPESTATUS[0]}" -eq 0
check "verify lists the installer with its size" \
  grep -qx "$(printf 'GlintframeInst.exe\t%s\t[0-9]*' "$(stat -c %s "$installer")")" verify.txt
check "verify prints the file's md5" grep -qx "md5 : $(md5_of windows.exe)" verify.txt

native verify native.exe >native-verify.txt 2>&1
check "the native verify says the same" cmp -s native-verify.txt verify.txt
check "verify shows the signature line, exactly one entry and the md5" \
  test "$(wc -l <verify.txt)" -eq 3 -a "$(head -1 verify.txt)" = "signature: none"
osslsigncode verify native.exe >ossl.txt 2>&1
check "the PE checksum is what osslsigncode computes" \
  sh -c "grep -q '^PE checksum' ossl.txt && ! grep -q 'invalid PE checksum' ossl.txt"

# --- damage and wrong files -------------------------------------------------

offset=$(container_offset native.exe)
cp native.exe flipped.exe
flip_byte flipped.exe $((offset + 30 + 5000))
native verify flipped.exe >/dev/null 2>err.txt
check "a flipped payload byte fails verify" test $? -eq 1
# What zlib makes of the flipped byte depends on the installer's bytes.
check "the failure names the entry and its offset" \
  grep -qE "the data of entry 1 of 1 \"GlintframeInst\.exe\" \(payload offset 30, file offset $(printf '0x%x' $((offset + 30)))\) cannot be decoded: (its compressed data is corrupt|Entry \"GlintframeInst\.exe\" holds more data than its size)" err.txt

cp native.exe code-flipped.exe
flip_byte code-flipped.exe 2000
native verify code-flipped.exe >/dev/null 2>err.txt
check "a flipped byte outside the payload fails verify" test $? -eq 1
check "the checksum tells" grep -q "PE checksum 0x[0-9a-f]* does not match" err.txt

native verify "$stub" >/dev/null 2>err.txt
check "verify of the stub exits 1" test $? -eq 1
check "the stub carries no payload" grep -q 'carries no payload (resource "dat"/"Marlune" not found)' err.txt
echo "not a program" >text.exe
windows verify text.exe >/dev/null 2>err.txt
check "verify of a text file exits 1" test $? -eq 1
check "a text file is not a PE file" grep -q 'text.exe" is not a PE file' err.txt

# --- wrapping again ---------------------------------------------------------

# Another installer: the demo installer with data after it, as many carry.
{ cat "$installer"; head -c 150000 /dev/urandom; } >other.exe
native wrap native.exe other.exe rewrapped.exe >/dev/null 2>&1
check "a wrapped program can be wrapped again" test $? -eq 0
native verify rewrapped.exe | tr -d '\r' >verify.txt
check "the new payload replaces the old: one entry" \
  grep -qx "$(printf 'GlintframeInst.exe\t%s\t[0-9]*' "$(stat -c %s other.exe)")" verify.txt
check "... and only one" test "$(grep -c '^GlintframeInst.exe' verify.txt)" -eq 1
native wrap rewrapped.exe "$installer" back.exe >/dev/null 2>&1
check "wrapping the first installer again gives the first program" cmp -s back.exe native.exe
native wrap "$windres_setup" "$installer" from-windres.exe >/dev/null 2>&1
check "the program windres made can be wrapped again" test $? -eq 0
check "it then equals the wrapped stub" cmp -s from-windres.exe native.exe

# --- refusals ---------------------------------------------------------------

cp "$stub" signed-stub.exe
fake_signature signed-stub.exe
native wrap signed-stub.exe "$installer" out.exe >/dev/null 2>err.txt
check "a signed stub is refused" test $? -eq 1
check "the refusal says to sign after wrapping" grep -q 'Authenticode signature.*after wrapping' err.txt
openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj /CN=kelvo-test >/dev/null 2>&1
check "openssl makes a test certificate" test $? -eq 0
osslsigncode sign -certs cert.pem -key key.pem -in "$stub" -out really-signed-stub.exe >/dev/null 2>&1
check "osslsigncode signs the stub" test $? -eq 0
native wrap really-signed-stub.exe "$installer" out.exe >/dev/null 2>err.txt
check "a stub signed by osslsigncode is refused" test $? -eq 1
check "... as signed" grep -q 'Authenticode signature.*after wrapping' err.txt
osslsigncode sign -certs cert.pem -key key.pem -in native.exe -out signed.exe >/dev/null 2>&1
check "osslsigncode signs the wrapped program" test $? -eq 0
native verify signed.exe >/dev/null 2>&1
check "a program signed after wrapping verifies" test $? -eq 0
check "no output was left by the refusals" test ! -e out.exe

cp native.exe kept.exe
native wrap "$stub" "$installer" "$stub" >/dev/null 2>err.txt
check "the stub as output is refused" test $? -eq 1
check "... saying so" grep -q 'is the stub' err.txt
native wrap "$stub" kept.exe kept.exe >/dev/null 2>err.txt
check "the installer as output is refused" test $? -eq 1
native wrap "$stub" missing.exe kept.exe >/dev/null 2>err.txt
check "a missing installer is refused" test $? -eq 1
check "... naming it" grep -q 'Cannot open file ".*missing.exe"' err.txt
native wrap text.exe "$installer" kept.exe >/dev/null 2>err.txt
check "a stub that is no program is refused" test $? -eq 1
# The installer given as the stub, a setup program given as the installer:
# both tools refuse them alike.
for tool in native windows; do
  $tool wrap "$installer" "$installer" kept.exe >/dev/null 2>$tool.err
  check "the demo installer as the stub is refused ($tool)" test $? -eq 1
  check "... as not the setup program ($tool)" \
    grep -q 'GlintframeInst.exe" is not the setup program: it carries none of its marks' $tool.err
  $tool wrap "$stub" native.exe kept.exe >/dev/null 2>$tool.err
  check "a setup program as the installer is refused ($tool)" test $? -eq 1
  check "... as made by wrap ($tool)" \
    grep -q 'The installer "native.exe" is a setup program made by wrap' $tool.err
done
check "the failed wraps left the output as it was" cmp -s kept.exe native.exe
check "and no temporary file" test -z "$(ls | grep -E '\.(part|container)[0-9]+$')"
native wrap "$installer" >/dev/null 2>&1
check "a missing argument is a usage error" test $? -eq 2

# --- the wrapped program runs -----------------------------------------------

if xvfb_start "$work/xvfb.log"; then
  check_setup_runs windows.exe "$installer"
else
  check "a virtual display starts" false
fi
finish

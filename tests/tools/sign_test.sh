#!/usr/bin/env bash
# Signing after wrapping, as a publisher does: osslsigncode signs a wrapped
# setup program with a throw-away self-signed certificate made by openssl.
# osslsigncode verify accepts the result, kelvo-pack verify (native and
# Windows) still finds the payload, and the signed program reaches its
# ready state under Wine showing the MD5 of the signed file.
# usage: sign_test.sh HOST-TOOL WINDOWS-TOOL BUILD-DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tool_test_inputs.sh"
probe_exe=$build/tests/e2e/kelvo-window-probe.exe
needs_files "$probe_exe"
needs_commands openssl osslsigncode

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-sign-test.XXXXXX")
source "$root/tests/tools/setup_under_wine.sh"
trap 'end_setup_run; rm -rf "$work"' EXIT
cd "$work"

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/CN=Kelvo test publisher" >openssl.log 2>&1
check "openssl makes a self-signed certificate" test -s cert.pem
"$host_tool" wrap "$stub" "$installer" wrapped.exe
check "wrap succeeds" test $? -eq 0
osslsigncode sign -certs cert.pem -key key.pem -h sha256 -n "Kelvo Glintframe" \
  -in wrapped.exe -out signed.exe >sign.log 2>&1
check "osslsigncode signs the wrapped program" test $? -eq 0
check "the signature is added to the file" test "$(stat -c %s signed.exe)" -gt "$(stat -c %s wrapped.exe)"

osslsigncode verify -CAfile cert.pem -in signed.exe >ossl-verify.txt 2>&1
check "osslsigncode verify accepts it" test $? -eq 0
check "... its digest matches the file" grep -q 'Signature verification: ok' ossl-verify.txt
cp signed.exe tampered.exe
flip_byte tampered.exe 2000
osslsigncode verify -CAfile cert.pem -in tampered.exe >/dev/null 2>&1
check "a byte changed after signing breaks the signature" test $? -ne 0

"$host_tool" verify signed.exe >verify.txt 2>verify.err
check "kelvo-pack verify still finds the payload" test $? -eq 0
check "... the installer with its size" \
  grep -qx "$(printf 'GlintframeInst.exe\t%s\t[0-9]*' "$(stat -c %s "$installer")")" verify.txt
check "... and the signed file's md5" grep -qx "md5 : $(md5_of signed.exe)" verify.txt

# The display first: a Wine program started without one leaves the Wine
# session unable to open windows for a while.
if ! xvfb_start "$work/xvfb.log"; then
  check "a virtual display starts" false
  finish
fi
"$root/scripts/wine-run" "$windows_tool" verify signed.exe 2>/dev/null | tr -d '\r' >windows-verify.txt
check "the Windows kelvo-pack verify says the same" cmp -s windows-verify.txt verify.txt
check_setup_runs signed.exe "$installer"
finish

#!/usr/bin/env bash
# kelvo-pack given a setup program: list and unpack read the payload of a
# wrapped 32-bit program and of a 64-bit one as they read a container file,
# and refuse a damaged payload, bytes after its last entry and a program
# without one; verify tells the Authenticode signature (none, matching with
# SHA-256 or SHA-1, nested, the file changed after signing, a forged digest,
# bytes after the signature, which break it, a malformed certificate table), and the
# Windows tool does so without loading a crypt32.dll or imm32.dll planted
# beside it; wrap and verify refuse a stub whose sections overlap; verify
# tells an installer entry that the setup program could not start. Each case runs with the
# native tool and with the Windows tool under Wine: same exit status, same
# output.
# usage: program_test.sh HOST-TOOL WINDOWS-TOOL BUILD-DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tool_test_inputs.sh"
planted_dll=$build/tests/e2e/kelvo-planted-dll.dll  # records its loading
needs_files "$planted_dll"
needs_commands openssl osslsigncode x86_64-w64-mingw32-gcc x86_64-w64-mingw32-windres
authenticode() { python3 "$root/tests/tools/authenticode.py" "$@"; }
source "$root/tests/support/checks.sh" kelvo-program-test

source "$root/tests/tools/both_tools.sh"
pe_magic() { od -An -tx2 -j$(($(od -An -tu4 -j60 -N4 "$1" | tr -d ' ') + 24)) -N2 "$1" | tr -d ' '; }
# A 64-bit program with FILE as its payload resource, as windres stores it;
# no FILE: a program without resources.
program64() {  # OUTPUT [FILE]
  printf 'int main(void) { return 0; }\n' >p64.c
  if [ $# -eq 2 ]; then
    printf 'Marlune dat "%s"\n' "$2" >p64.rc
    x86_64-w64-mingw32-windres p64.rc -O coff -o p64.res.o && x86_64-w64-mingw32-gcc -o "$1" p64.c p64.res.o
  else
    x86_64-w64-mingw32-gcc -o "$1" p64.c
  fi
}

"$host_tool" pack c.dat "$installer" >/dev/null
"$host_tool" list c.dat >container-list.txt
"$host_tool" wrap "$stub" "$installer" setup32.exe >/dev/null
program64 setup64.exe c.dat
check "the 64-bit program is PE32+" test "$(pe_magic setup64.exe)" = 020b

## list and unpack of a setup program, as of its container.
for program in setup32.exe setup64.exe; do
  both "list $program" 0 list $program
  check "list $program: as list of the container" cmp -s container-list.txt native.out
  # Each tool into a folder of its own, from a folder of its own: neither
  # can pass on the other's output, nor on files left where it was run.
  mkdir -p "native-run-$program" "windows-run-$program"
  (cd "native-run-$program" && "$host_tool" unpack "../$program" "../native-$program") >/dev/null 2>&1
  check "unpack $program: the native tool exits 0" test $? -eq 0
  (cd "windows-run-$program" && "$root/scripts/wine-run" "$windows_tool" unpack "../$program" "../windows-$program") \
    >/dev/null 2>&1
  check "unpack $program: the Windows tool exits 0" test $? -eq 0
  for side in native windows; do
    check "unpack $program: the installer, byte for byte ($side)" \
      cmp -s "$installer" "$side-$program/GlintframeInst.exe"
    check "unpack $program: nothing else ($side)" test "$(ls "$side-$program" 2>&1)" = GlintframeInst.exe
    check "unpack $program: nothing where the $side tool ran" test -z "$(ls -A "$side-run-$program")"
  done
  check "unpack $program: both folders alike" diff -r "native-$program" "windows-$program"
done

## A damaged payload: refused naming the file, nothing written, an older
## file in the folder left as it was.
cp setup32.exe damaged.exe
payload=$(python3 -c 'import sys
d = open(sys.argv[1], "rb").read()
print(d.rindex(b"\x01\0\0\0\x12\0\0\0GlintframeInst.exe"))' damaged.exe)
flip_byte damaged.exe $((payload + 5000))
mkdir kept && echo "the older installer" >kept/GlintframeInst.exe
both "unpack of a damaged payload" 1 unpack damaged.exe kept
both_say "unpack of a damaged payload names the file, the entry and where" \
  '"[^"]*damaged.exe": the data of entry 1 of 1 "GlintframeInst.exe" \(payload offset [0-9]+, file offset 0x[0-9a-f]+\) cannot be decoded'
check "unpack of a damaged payload writes nothing" test "$(ls kept)" = GlintframeInst.exe
check "... and leaves the older file" test "$(cat kept/GlintframeInst.exe)" = "the older installer"
both "list of a damaged payload" 1 list damaged.exe
check "list of a damaged payload prints nothing" test ! -s native.out

## Bytes after the payload's last entry.
cp c.dat appended.dat && printf 'junk' >>appended.dat
program64 appended64.exe appended.dat
both "list of a payload with bytes after its last entry" 1 list appended64.exe
both_say "... says it is the payload" \
  '"[^"]*appended64.exe": the payload is not a container: 4 bytes follow its last entry \(payload offset [0-9]+, file offset 0x[0-9a-f]+\)'

## A payload whose installer entry the setup program could not start,
## made elsewhere (wrap refuses such installers): verify fails naming the
## entry and saying why, and lists no entry.
printf 'setup notes' >notes.txt
printf '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1 a package' >package.msi
python3 - "$installer" library.dll <<'PY'
import struct, sys
d = bytearray(open(sys.argv[1], "rb").read())
at = struct.unpack_from("<I", d, 0x3c)[0] + 22  # Characteristics: IMAGE_FILE_DLL
struct.pack_into("<H", d, at, struct.unpack_from("<H", d, at)[0] | 0x2000)
open(sys.argv[2], "wb").write(d)
PY
for bad in 'notes.txt|is not a Windows program: it does not begin with "MZ"' \
           'package.msi|is a Windows Installer package \(\.msi\)' \
           'library.dll|is a DLL, not a program' \
           'setup32.exe|is a setup program made by wrap'; do
  file=${bad%%|*} fault=${bad#*|}
  "$host_tool" pack bad.dat "$file=GlintframeInst.exe" >/dev/null
  program64 bad64.exe bad.dat
  both "verify of a payload with $file as the installer" 1 verify bad64.exe
  both_say "... names the entry and says why" \
    "\"[^\"]*bad64.exe\": its installer entry \"GlintframeInst.exe\" $fault"
  check "... and lists no entry, only the signature line" test "$(cat native.out)" = "signature: none"
done

## Windows programs without a payload: the stub, a program without
## resources. Not a program at all: refused as before.
cp "$stub" stub.exe
program64 plain64.exe
for program in stub.exe plain64.exe; do
  mkdir -p "none-$program"
  both "unpack $program" 1 unpack $program "none-$program"
  both_say "unpack $program says it has no payload" \
    "$program\" is a Windows program that carries no payload \(resource \"dat\"/\"Marlune\" not found\)"
  check "unpack $program writes nothing" test -z "$(ls "none-$program")"
done

## A stub whose section table Windows' loader refuses: ".eh_frame" moved
## onto the resources' place. wrap refuses it (leaving an earlier output as
## it was) and so does verify, naming the section and the rule.
cp "$stub" overlapping.exe
python3 - overlapping.exe <<'PY'
import struct, sys
path = sys.argv[1]; d = bytearray(open(path, "rb").read())
pe = struct.unpack_from("<I", d, 0x3c)[0]
table = pe + 24 + struct.unpack_from("<H", d, pe + 20)[0]
for header in range(table, table + 40 * struct.unpack_from("<H", d, pe + 6)[0], 40):
    if d[header:header + 8].rstrip(b"\0") == b".eh_fram":
        struct.pack_into("<I", d, header + 12, 0x31000)
open(path, "wb").write(d)
PY
# Which of the two is told first depends on the stub's layout.
moved='section "\.eh_fram" \(0x31000 to 0x[0-9a-f]+\)'
other='section "[^"]+" \(0x[0-9a-f]+ to 0x[0-9a-f]+\)'
overlap="\"[^\"]*overlapping.exe\" is not a program Windows can load: "
overlap+="($moved overlaps $other|$other overlaps $moved) in memory"
echo "an earlier setup program" >earlier.exe
both "wrap of a stub whose sections overlap" 1 wrap overlapping.exe "$installer" earlier.exe
both_say "... names the sections and the rule" "$overlap"
check "... leaves the earlier output as it was" test "$(cat earlier.exe)" = "an earlier setup program"
check "... and no temporary file" test -z "$(ls | grep -E '\.(part|container)[0-9]+$')"
both "verify of a stub whose sections overlap" 1 verify overlapping.exe
both_say "... names the sections and the rule" "$overlap"

## verify and the signature.
for program in setup32.exe setup64.exe; do
  both "verify of the unsigned $program" 0 verify $program
  check "... says so first" test "$(head -1 native.out)" = "signature: none"
  check "... then lists the entries" grep -q "^GlintframeInst.exe	" native.out
done

openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 2 \
  -subj "/O=Kelvo tests/CN=Kelvo test publisher" >openssl.log 2>&1
sign() {  # DIGEST IN OUT [OPTIONS...]
  local digest=$1 in=$2 out=$3; shift 3
  osslsigncode sign -certs cert.pem -key key.pem -h "$digest" "$@" -in "$in" -out "$out" >sign.log 2>&1
}
sign sha256 setup32.exe signed.exe
check "osslsigncode signs" test -s signed.exe
signed_line='signature: present, digest matches (SHA-256), signed by O=Kelvo tests, CN=Kelvo test publisher'
both "verify of a signed program" 0 verify signed.exe
check "... says the digest matches and who signed" test "$(head -1 native.out)" = "$signed_line"
check "... then lists the entries" grep -q "^GlintframeInst.exe	" native.out

# crypt32, which reads the signature on Windows, is no KnownDLL: the tool
# loads it from System32, never a copy planted beside it. Nor are the DLLs
# that the system's DLLs load in turn once the tool runs (Wine's user32
# loads imm32 so) taken from beside it: the tool restricts the search to
# System32 at its start. Wine is told to take such DLL files before its
# own, as Windows would.
mkdir planted && cp "$windows_tool" planted/kelvo-pack.exe
for dll in crypt32 imm32; do cp "$planted_dll" planted/$dll.dll; done
WINEDLLOVERRIDES="mscoree,mshtml=;crypt32,imm32=n,b" "$root/scripts/wine-run" planted/kelvo-pack.exe \
  verify signed.exe 2>&1 | tr -d '\r' >planted.out
check "verify beside a planted crypt32.dll and imm32.dll exits 0" test "${PIPESTATUS[0]}" -eq 0
check "... and tells the signature" test "$(head -1 planted.out)" = "$signed_line"
# The marker takes the name the DLL was loaded by (CRYPT32.dll for an import).
check "... without loading the planted crypt32.dll" test -z "$(ls planted | grep -i '^crypt32\.dll\.loaded$')"
check "... nor the planted imm32.dll" test -z "$(ls planted | grep -i '^imm32\.dll\.loaded$')"

sign sha1 setup32.exe sha1.exe
sign sha1 signed.exe nested.exe -nest
both "verify of a program signed with SHA-1" 0 verify sha1.exe
check "... names SHA-1" grep -qx 'signature: present, digest matches (SHA-1), signed by O=Kelvo tests, CN=Kelvo test publisher' native.out
both "verify of a program with a nested signature" 0 verify nested.exe
check "... has a line for each signature" test "$(grep -c '^signature: present, digest matches' native.out)" -eq 2
check "... and no SHA-1 warning: its outer signature uses SHA-256" \
  test -z "$(grep -h 'SHA-1' native.err windows.err)"

# One byte outside the payload (the DOS stub's text) changed after signing,
# the PE checksum made right again: only the signature tells.
cp signed.exe changed.exe
flip_byte changed.exe 80
authenticode checksum changed.exe
both "verify of a program changed after signing" 1 verify changed.exe
check "... says the digest does not match" test "$(cat native.out)" = "signature: present, digest does not match the file"
# The same without the checksum made right: both are told.
cp signed.exe changed-checksum.exe
flip_byte changed-checksum.exe 80
both "verify of a program changed after signing, checksum left" 1 verify changed-checksum.exe
check "... says the digest does not match" test "$(cat native.out)" = "signature: present, digest does not match the file"
both_say "... and that the PE checksum does not match" '"[^"]*changed-checksum.exe": the PE checksum 0x[0-9a-f]+ does not match'

# The changed file's image hash put where the signed one was: the digest
# matches the file, but the signer never signed it.
cp changed.exe forged.exe
authenticode forge forged.exe "$(authenticode hash signed.exe sha256)" sha256
both "verify of a forged digest" 1 verify forged.exe
check "... says the signature does not verify" test "$(cat native.out)" = "signature: present, signature does not verify"

# Bytes after the signature, which a signer never leaves: hashed with the
# file, as Windows hashes them, they break the digest.
cp signed.exe trailing.exe
printf 'appended after signing' >>trailing.exe
authenticode checksum trailing.exe
both "verify of bytes after the signature" 1 verify trailing.exe
check "... breaks the digest" test "$(head -1 native.out)" = \
  "signature: present, digest does not match the file"
both_say "... and the bytes are named" \
  'warning: 22 bytes follow the signature \(from file offset [0-9]+\): a signer leaves none, so they were added after signing'

# Bytes hidden inside the certificate table, after the signature's data:
# its entry and the table made longer to hold them.
cp signed.exe hidden.exe
python3 - hidden.exe <<'PY'
import struct, sys
path = sys.argv[1]; d = bytearray(open(path, "rb").read())
directory = struct.unpack_from("<I", d, 0x3c)[0] + 24 + 96 + 8 * 4
table, size = struct.unpack_from("<II", d, directory)
struct.pack_into("<I", d, directory + 4, size + 16)
struct.pack_into("<I", d, table, struct.unpack_from("<I", d, table)[0] + 16)
open(path, "wb").write(d + b"hidden behind it")
PY
authenticode checksum hidden.exe
both "verify of bytes hidden after the signature" 0 verify hidden.exe
check "... the signature still matches" test "$(head -1 native.out)" = "$signed_line"
both_say "... and the bytes are warned of" \
  'warning: [0-9]+ bytes follow signature 1 in the certificate table, which no signature covers'

# Malformed certificate tables.
security_directory() {  # FILE: offset of the security directory's entry
  python3 -c 'import struct, sys
d = open(sys.argv[1], "rb").read(); pe = struct.unpack_from("<I", d, 0x3c)[0]
print(pe + 24 + 96 + 8 * 4)' "$1"
}
set_u32() {  # FILE OFFSET VALUE
  python3 -c 'import struct, sys
f = open(sys.argv[1], "r+b"); f.seek(int(sys.argv[2])); f.write(struct.pack("<I", int(sys.argv[3])))' "$@"
}
directory=$(security_directory signed.exe)
table=$(od -An -tu4 -j"$directory" -N4 signed.exe | tr -d ' ')
cp signed.exe past-end.exe && set_u32 past-end.exe $((directory + 4)) 99999999
cp signed.exe short-entry.exe && set_u32 short-entry.exe "$table" 4
for bad in past-end.exe short-entry.exe; do
  authenticode checksum $bad
  case $bad in
    past-end.exe) why='malformed certificate table: it lies at 0x[0-9a-f]+ \(99999999 bytes\), past the end of the file' ;;
    short-entry.exe) why='malformed certificate table: entry 1 \(table offset 0\) is 4 bytes long, shorter than its header' ;;
  esac
  both "verify of $bad" 1 verify $bad
  both_say "verify of $bad says what is wrong" "\"[^\"]*$bad\": $why"
done
finish

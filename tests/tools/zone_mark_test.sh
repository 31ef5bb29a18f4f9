#!/usr/bin/env bash
# The Windows tool's unpack carries the input's mark of the web (its
# Zone.Identifier stream) to every file it writes, byte for byte, and only
# when the input has one; a stream too large to be a mark is refused before
# anything is written, and a mark that cannot be written is warned of while
# the file is still unpacked. The Linux tool carries nothing.
# Wine 8 keeps a stream as a file of its own, named "NAME:Zone.Identifier",
# beside NAME, and its rename leaves that file behind: the input gets its
# mark that way here, and the mark the tool wrote is found under the name of
# each entry's temporary file (ENTRY.partN), which Windows' rename takes
# along to ENTRY.
# usage: zone_mark_test.sh HOST-TOOL WINDOWS-TOOL BUILD-DIR
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/tool_test_inputs.sh"
source "$root/tests/support/checks.sh" kelvo-zone-mark-test
shopt -s nullglob  # a mark that is not there counts as none

printf 'readme\r\n' >readme.txt
head -c 200000 /dev/urandom >random.bin
"$host_tool" pack c.dat readme.txt=a.txt random.bin=b.bin >/dev/null
"$host_tool" wrap "$stub" "$installer" setup.exe >/dev/null
printf '[ZoneTransfer]\r\nZoneId=3\r\nHostUrl=https://example.com/setup.exe\r\n' >mark.txt
head -c 65536 /dev/urandom >mark-64k.bin  # the largest stream carried
head -c 65537 /dev/urandom >mark-over.bin

# Copies INPUT into in/, with MARK (a file of its bytes; - for none) as its
# stream; an empty out/ for the entries.
prepare() {  # INPUT MARK
  rm -rf in out && mkdir in out
  cp "$1" in/
  [ "$2" = - ] || cp "$2" "in/$(basename "$1"):Zone.Identifier"
}
marks_in() { ls -A "$1" | grep -F ':Zone.Identifier'; }

## Each entry whole; with the input's mark under its temporary's name
## exactly when the input has one.
while IFS='|' read -r label input mark entries; do
  prepare "$input" "$mark"
  "$root/scripts/wine-run" "$windows_tool" unpack "in/$(basename "$input")" out >out.txt 2>err.txt </dev/null
  check "$label: exits 0" test $? -eq 0
  check "$label: warns of nothing" test -z "$(grep -i warning err.txt)"
  for pair in $entries; do
    entry=${pair%%=*} source=${pair#*=}
    check "$label: $entry whole" cmp -s "$source" "out/$entry"
    if [ "$mark" != - ]; then
      written=(out/"$entry".part*:Zone.Identifier)
      check "$label: $entry was marked once, on its temporary" test ${#written[@]} -eq 1
      check "$label: $entry's mark is the input's, byte for byte" cmp -s "$mark" "${written[0]-}"
    fi
  done
  [ "$mark" != - ] || check "$label: no mark anywhere" test -z "$(marks_in out)"
done <<CASES
container with a mark|c.dat|mark.txt|a.txt=readme.txt b.bin=random.bin
container with a mark of 64 KiB|c.dat|mark-64k.bin|a.txt=readme.txt b.bin=random.bin
setup program with a mark|setup.exe|mark.txt|GlintframeInst.exe=$installer
container without a mark|c.dat|-|a.txt=readme.txt b.bin=random.bin
setup program without a mark|setup.exe|-|GlintframeInst.exe=$installer
CASES

## A stream too large to be a mark: refused, the folder left as it was.
prepare c.dat mark-over.bin
echo "the older file" >out/a.txt
"$root/scripts/wine-run" "$windows_tool" unpack in/c.dat out >out.txt 2>err.txt
check "a stream of 64 KiB and 1 byte: exits 1" test $? -eq 1
check "... says why" grep -Eq \
  '"[^"]*c.dat" carries a Zone.Identifier stream \(mark of the web\) larger than 65536 bytes' err.txt
check "... writes nothing" test "$(ls -A out)" = a.txt
check "... and leaves the older file" test "$(cat out/a.txt)" = "the older file"

## A mark that cannot be read (a folder in the way of the input's stream)
## is no "no mark": refused, saying why, nothing written.
prepare c.dat -
mkdir "in/c.dat:Zone.Identifier"
"$root/scripts/wine-run" "$windows_tool" unpack in/c.dat out >out.txt 2>err.txt
check "an unreadable mark: exits 1" test $? -eq 1
check "... says why" grep -Eq \
  'Cannot read the Zone.Identifier stream \(mark of the web\) of "[^"]*c.dat"\.' err.txt
check "... writes nothing" test -z "$(ls -A out)"

## A mark that cannot be written (a folder in the way of a.txt's stream):
## warned of naming the entry; every file unpacked, the others marked.
prepare c.dat mark.txt
mkdir "out/a.txt.part1:Zone.Identifier"
"$root/scripts/wine-run" "$windows_tool" unpack in/c.dat out >out.txt 2>err.txt
check "an unwritable mark: exits 0" test $? -eq 0
check "... warns, naming the entry" grep -Eq \
  'warning: Cannot write the Zone.Identifier stream \(mark of the web\) of "[^"]*a.txt"\..*the file is unpacked without the mark of the web' \
  err.txt
check "... a.txt unpacked all the same" cmp -s readme.txt out/a.txt
check "... b.bin marked" cmp -s mark.txt out/b.bin.part1:Zone.Identifier

## The Linux tool has no streams to carry.
prepare c.dat mark.txt
"$host_tool" unpack in/c.dat out >/dev/null 2>&1
check "the Linux tool: exits 0" test $? -eq 0
check "... and writes no mark" test "$(ls -A out | tr '\n' ' ')" = "a.txt b.bin "
finish

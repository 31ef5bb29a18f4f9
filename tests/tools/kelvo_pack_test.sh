#!/usr/bin/env bash
# kelvo-pack as a publisher uses it: pack, list, unpack, md5, and the exit
# codes and messages for bad input. Runs the native tool, or a Windows build
# of it through Wine.
# usage: kelvo_pack_test.sh TOOL
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=$(realpath "$1")
run() {
  case "$tool" in
    *.exe) "$root/scripts/wine-run" "$tool" "$@" ;;
    *) "$tool" "$@" ;;
  esac
}
source "$root/tests/support/checks.sh" kelvo-pack-test

head -c 200000 /dev/urandom >random.bin
seq 1 100000 >numbers.txt
: >empty.txt
mkdir -p out

run pack c.dat random.bin numbers.txt=n.txt empty.txt >/dev/null 2>err.txt
check "pack succeeds" test $? -eq 0
run list c.dat | tr -d '\r' >list.txt
check "list shows name, size, compressed size" \
  grep -qx "$(printf 'n.txt\t%s\t[0-9]*' "$(stat -c %s numbers.txt)")" list.txt
check "list has one line per entry" test "$(wc -l <list.txt)" -eq 3
run unpack c.dat out >/dev/null 2>&1
check "unpack succeeds" test $? -eq 0
check "random data round-trips" cmp -s random.bin out/random.bin
check "renamed entry round-trips" cmp -s numbers.txt out/n.txt
check "empty entry round-trips" cmp -s empty.txt out/empty.txt

check "md5 equals md5sum" test "$(run md5 random.bin | tr -d '\r')" = "$(md5sum <random.bin | cut -c1-32)"
run md5 missing.bin >/dev/null 2>err.txt
check "md5 of a missing file exits 1" test $? -eq 1
check "md5 names the missing file" grep -q 'Cannot open file ".*missing.bin"' err.txt

head -c 30000 c.dat >cut.dat
run unpack cut.dat cut >/dev/null 2>err.txt
check "truncated container exits 1" test $? -eq 1
check "truncated container says where" \
  grep -q '"[^"]*cut.dat": the data of entry 1 of 3 "random.bin" (offset 22) cannot be decoded: the container ends inside it' err.txt
run list cut.dat >/dev/null 2>&1
check "list of a truncated container exits 1" test $? -eq 1

cp c.dat keep.dat
run pack keep.dat random.bin missing.bin >/dev/null 2>err.txt
check "pack with a missing input exits 1" test $? -eq 1
check "pack leaves the existing output alone" cmp -s c.dat keep.dat
run pack evil.dat random.bin=..\\evil.bin >/dev/null 2>&1
check "pack refuses a climbing entry name" test $? -eq 1

# The unpacker creates no subdirectories, so such an entry could never be
# written: refused when packing, not found out when unpacking.
for name in 'sub\n.txt' 'sub/n.txt'; do
  run pack sub.dat numbers.txt="$name" >/dev/null 2>err.txt
  check "pack refuses the subdirectory name $name" test $? -eq 1
  check "pack says why it refuses $name" \
    grep -qF "Entry name \"$name\" names a subdirectory ('\\' or '/'), which unpacking does not create" err.txt
  check "no container for $name" test ! -e sub.dat
done

# The output is one of the inputs, however spelled: refused, and the
# file stays as it was.
cp c.dat self.dat
ln self.dat self-hard.dat
ln -s self.dat self-link.dat
for spelling in self.dat ./self.dat out/../self.dat self-hard.dat self-link.dat; do
  run pack self.dat random.bin "$spelling"=x.bin >/dev/null 2>err.txt
  check "pack into its own input $spelling exits 1" test $? -eq 1
  check "pack names the clash with $spelling" \
    grep -qF "Output \"self.dat\" is the input \"$spelling\"; packing would destroy that input" err.txt
  check "the input $spelling stays whole" cmp -s self.dat c.dat
done
check "no temporary file beside the input" test -z "$(ls self.dat.* 2>/dev/null)"

# A write that fails halfway (here: a file size limit) names the file and
# the reason, keeps the existing output and leaves no partial file.
cp c.dat full.dat
(trap '' XFSZ; ulimit -f 100; run pack full.dat random.bin numbers.txt >/dev/null 2>err.txt)
check "failed write exits 1" test $? -eq 1
check "failed write names the output and the reason" grep -q 'Cannot write file ".*full.dat"\. .' err.txt
check "failed write keeps the existing output" cmp -s full.dat c.dat
check "failed write leaves no partial file" test -z "$(ls full.dat.* 2>/dev/null)"

# Inputs that could make a container too large for the setup program are
# refused before any is read. Sparse files: no disk space, no read time.
truncate -s 1500000000 huge1.bin
truncate -s 1500000000 huge2.bin
truncate -s 2147483647 huge3.bin
for inputs in "huge1.bin huge2.bin" "huge3.bin"; do
  run pack huge.dat $inputs >/dev/null 2>err.txt
  check "pack of $inputs exits 1" test $? -eq 1
  check "pack of $inputs gives the limit" \
    grep -q 'The container could reach [0-9]* bytes, more than the [0-9]* bytes that a setup program can carry' err.txt
  check "no container for $inputs" test -z "$(ls huge.dat* 2>/dev/null)"
done
rm -f huge1.bin huge2.bin huge3.bin

# --- --version, --help ------------------------------------------------------

run --version | tr -d '\r' >out.txt
check "--version exits 0" test "${PIPESTATUS[0]}" -eq 0
check "--version is one line: the tool and its version" grep -qxE 'kelvo-pack [0-9]+(\.[0-9]+)+' out.txt
check "--version says nothing more" test "$(wc -l <out.txt)" -eq 1
run --help | tr -d '\r' >out.txt
check "--help exits 0" test "${PIPESTATUS[0]}" -eq 0
for command in pack list unpack md5 wrap verify; do
  check "--help lists $command on one line" test "$(grep -c "^  $command " out.txt)" -eq 1
  run $command --help | tr -d '\r' >help.txt
  check "$command --help exits 0" test "${PIPESTATUS[0]}" -eq 0
  check "$command --help shows its usage" grep -q "^usage: kelvo-pack $command " help.txt
done
run wrap --version | tr -d '\r' >version.txt
check "a command's --version is the tool's" cmp -s version.txt <(run --version | tr -d '\r')
run bogus --help >/dev/null 2>&1
check "help of an unknown command is a usage error" test $? -eq 2

# --- wrap without a stub argument -----------------------------------------------
# A copy of the tool in an installed layout finds the stub where a package
# (PREFIX/bin and PREFIX/share/kelvo) or the Windows archive (beside the
# .exe) puts it; without one, the error says where it looked. A text file
# stands in for the stub: the refusal to wrap it names the file taken.

case "$tool" in
  *.exe) installed_tool=installed/kelvo-pack.exe stub_dir=installed
         stub_shown='installed\\GlintframeSetup-nopayload.exe' ;;
  *) installed_tool=installed/bin/kelvo-pack stub_dir=installed/share/kelvo
     stub_shown="$work/installed/share/kelvo/GlintframeSetup-nopayload.exe" ;;
esac
mkdir -p "$(dirname "$installed_tool")"
cp "$tool" "$installed_tool"
installed() { tool=$work/$installed_tool run "$@"; }
installed wrap numbers.txt wrapped.exe >/dev/null 2>err.txt
check "wrap without a stub anywhere exits 1" test $? -eq 1
check "... naming where it looked" \
  grep -qE "No stub \(GlintframeSetup-nopayload.exe\) was found; looked for \"[^\"]*$stub_shown\"" err.txt
mkdir -p "$stub_dir"
echo "not a program" >"$stub_dir/GlintframeSetup-nopayload.exe"
installed wrap numbers.txt wrapped.exe >/dev/null 2>err.txt
check "wrap takes the installed stub" grep -qE "$stub_shown\" is not a PE file" err.txt
echo "not a program either" >other-stub.exe
installed wrap --stub other-stub.exe numbers.txt wrapped.exe >/dev/null 2>err.txt
check "--stub names another" grep -q 'other-stub.exe" is not a PE file' err.txt
check "no output from the failed wraps" test ! -e wrapped.exe
# The older form with OUTPUT left out ("wrap STUB INSTALLER") reads as
# "wrap INSTALLER OUTPUT": no program it names is overwritten, be it a file
# that only begins as one, a real program without resources (mingw-w64
# links none), or one with resources but no payload.
printf 'MZ a program without payload' >mz-text.exe
printf 'int main(void) { return 0; }\n' >prog.c
printf '1 RCDATA { "data" }\n' >prog.rc
i686-w64-mingw32-gcc -o bare.exe prog.c
i686-w64-mingw32-windres prog.rc -O coff -o prog.res.o &&
  i686-w64-mingw32-gcc -o resourced.exe prog.c prog.res.o
for program in mz-text.exe bare.exe resourced.exe; do
  cp $program before-$program
  installed wrap other-stub.exe $program >/dev/null 2>err.txt
  check "wrap refuses $program as OUTPUT" \
    grep -q "$program\" is a Windows program without a payload" err.txt
  check "... and leaves it whole" cmp -s $program before-$program
done

# The Linux tool run from its build folder takes the stub of the 32-bit
# Windows build of its source tree, or says it looked there.
tree_stub=${KELVO_BUILD_TREE_STUB:-}
if [ -n "$tree_stub" ]; then
  # A program, when the build beside the stub has made its demo installer.
  cp "$(dirname "$tree_stub")/tools/demo-installer/GlintframeInst.exe" installer.exe 2>/dev/null ||
    head -c 100000 /dev/urandom >installer.exe
  run wrap installer.exe tree.exe >/dev/null 2>err.txt
  if [ -f "$tree_stub" ]; then
    run wrap "$tree_stub" installer.exe named.exe >/dev/null 2>&1
    check "the tool in its build folder takes the build tree's stub" cmp -s tree.exe named.exe
  else
    check "the tool in its build folder looked for the build tree's stub" grep -qF "\"$tree_stub\"" err.txt
  fi
elif [[ $tool != *.exe ]]; then
  skip "the tool in its build folder takes the build tree's stub" "configured without KELVO_BUILD_TREE_STUB"
fi

# --- names beyond ASCII ---------------------------------------------------------
# The Windows tool takes its arguments in UTF-16 and opens files through
# the wide calls: such names reach it, and its output (here redirected)
# gives them in UTF-8.
echo omega >Ω.txt
head -c 70000 /dev/urandom >日本.exe
run pack Ω.dat Ω.txt 日本.exe >/dev/null 2>err.txt
check "pack of Ω.txt and 日本.exe" test $? -eq 0
run list Ω.dat | tr -d '\r' | cut -f1 >names.txt
check "list gives their names" test "$(tr '\n' ' ' <names.txt)" = "Ω.txt 日本.exe "
case "$tool" in
  *.exe)  # on a console (Wine's, of the terminal `script` makes) as UTF-16
    LANG=C.UTF-8 script -qec "$(printf '%q ' "$root/scripts/wine-run" "$tool" list Ω.dat)" \
      /dev/null </dev/null | sed 's/\x1b\[[0-9;?]*[a-zA-Z]//g' >console.txt
    check "list on a console shows their names" grep -q '^日本\.exe ' console.txt ;;
esac
run unpack Ω.dat 日本 >/dev/null 2>&1
check "they unpack into 日本" cmp -s 日本.exe 日本/日本.exe
check "md5 of 日本.exe" test "$(run md5 日本.exe | tr -d '\r')" = "$(md5sum <日本.exe | cut -c1-32)"
stub=${KELVO_BUILD_TREE_STUB:-}
case "$tool" in *.exe) stub=$(dirname "$tool")/GlintframeSetup-nopayload.exe ;; esac
demo_installer=$(dirname "$stub")/tools/demo-installer/GlintframeInst.exe
if [ -f "$stub" ] && [ -f "$demo_installer" ]; then
  cp "$demo_installer" 日本-inst.exe
  run wrap --stub "$stub" 日本-inst.exe 日本-setup.exe >/dev/null 2>&1
  check "wrap of 日本-inst.exe into 日本-setup.exe" test $? -eq 0
  run verify 日本-setup.exe 2>/dev/null | tr -d '\r' >verify.txt
  check "... which carries it" grep -q "^GlintframeInst.exe	$(stat -c %s 日本-inst.exe)	" verify.txt
fi
run pack ΩΩ.dat Ω.txt Ω.txt=ω.txt >/dev/null 2>err.txt
check "Ω.txt and ω.txt are one file on Windows" \
  grep -q 'on Windows "Ω.txt" and "ω.txt" are one file' err.txt

# --- what wrap refuses ------------------------------------------------------
# An installer that the setup program could not start on a user's machine,
# and a stub that is not the setup program: each refused naming the file
# and saying why, with no output written and an existing one left whole.
# The faulty programs are the demo installer with one header field changed.
if [ -f "$stub" ] && [ -f "$demo_installer" ]; then
  set_u16() {  # IN OUT FIELD(characteristics|subsystem) VALUE-OR-MASK
    python3 - "$@" <<'PY'
import struct, sys
source, out, field, value = sys.argv[1], sys.argv[2], sys.argv[3], int(sys.argv[4], 0)
d = bytearray(open(source, "rb").read())
pe = struct.unpack_from("<I", d, 0x3c)[0]
at = pe + 22 if field == "characteristics" else pe + 24 + 68
if field == "characteristics":
    value |= struct.unpack_from("<H", d, at)[0]
struct.pack_into("<H", d, at, value)
open(out, "wb").write(d)
PY
  }
  : >nothing.exe
  printf '\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1 a package' >package.msi
  set_u16 "$demo_installer" library.dll characteristics 0x2000
  set_u16 "$demo_installer" driver.sys subsystem 1
  run wrap --stub "$stub" "$demo_installer" nested.exe >/dev/null 2>&1
  refusals=(
    'nothing.exe|The installer "nothing.exe" is empty'
    'numbers.txt|The installer "numbers.txt" is not a Windows program: it does not begin with "MZ"'
    'package.msi|The installer "package.msi" is a Windows Installer package \(\.msi\)'
    'library.dll|The installer "library.dll" is a DLL, not a program'
    'driver.sys|The installer "driver.sys" is not a Windows program: its subsystem is native'
    'nested.exe|The installer "nested.exe" is a setup program made by wrap'
  )
  for refusal in "${refusals[@]}"; do
    input=${refusal%%|*} message=${refusal#*|}
    echo "an earlier setup program" >earlier.exe
    rm -f fresh.exe
    run wrap --stub "$stub" "$input" earlier.exe >/dev/null 2>err.txt
    check "wrap refuses the installer $input: exits 1" test $? -eq 1
    check "... saying why" grep -qE "$message" err.txt
    check "... leaving the output as it was" test "$(tr -d '\r' <earlier.exe)" = "an earlier setup program"
    run wrap --stub "$stub" "$input" fresh.exe >/dev/null 2>&1
    check "... and writing none" test ! -e fresh.exe
  done
  run wrap --stub "$demo_installer" numbers.txt fresh.exe >/dev/null 2>err.txt
  check "wrap refuses the demo installer as the stub" test $? -eq 1
  check "... saying it is not the setup program" \
    grep -q 'GlintframeInst.exe" is not the setup program: it carries none of its marks' err.txt
  check "no output and no temporary from the refusals" \
    test -z "$(ls | grep -E '^fresh\.exe|\.(part|container)[0-9]+$')"
else
  skip "what wrap refuses" "no stub and demo installer of a Windows build"
fi

run bogus >/dev/null 2>&1
check "unknown command is a usage error" test $? -eq 2
run unpack c.dat >/dev/null 2>&1
check "missing argument is a usage error" test $? -eq 2

# --- usage errors -----------------------------------------------------------------
# Exit status 2, the problem in one line, then where the help is; an
# argument that looks like an option is never taken for a file.
while IFS='|' read -r args message help; do
  run $args >out.txt 2>err.txt
  status=$?
  check "$args: exit status 2" test $status -eq 2
  check "$args: says \"$message\"" \
    test "$(tr -d '\r' <err.txt)" = "$(printf "kelvo-pack: %s\nTry 'kelvo-pack %s'." "$message" "$help")"
  check "$args: writes nothing on stdout" test ! -s out.txt
done <<'EOF'
frob|unknown command 'frob'|--help
frob --help|unknown command 'frob'|--help
-j 2 pack c.dat numbers.txt|unknown option -j (options come after the command)|--help
unpack c.dat|unpack: missing DIR|unpack --help
pack|pack: missing OUTPUT|pack --help
md5 random.bin numbers.txt|md5: unexpected argument 'numbers.txt'|md5 --help
wrap -x numbers.txt usage.exe|wrap: unknown option -x|wrap --help
pack -j 0 usage.dat numbers.txt|pack: -j 0: the number of threads is a whole number from 1 to 256|pack --help
unpack -j 2 c.dat out|unpack: -j is an option of pack and wrap only|unpack --help
list --quiet c.dat|list: --quiet is an option of pack, unpack, wrap and verify only|list --help
wrap --strict numbers.txt usage.exe|wrap: --strict is an option of verify only|wrap --help
verify c.dat --ca|verify: missing FILE after --ca|verify --help
wrap a.exe b.exe c.exe d.exe|wrap: unexpected argument 'd.exe'|wrap --help
EOF
check "no output from the refused commands" test -z "$(ls usage.* 2>/dev/null)"
# "--" ends the options: a file named like one can be given.
cp numbers.txt ./-x
run pack dash.dat -- -x >/dev/null 2>&1
check "after --, -x is a file" test "$(run list dash.dat | tr -d '\r' | cut -f1)" = "-x"
run md5 -- --help >out.txt 2>err.txt
check "after --, --help is a file too" grep -q 'Cannot open file ".*--help"' err.txt
# Without a command: the overview, on stderr.
run >out.txt 2>err.txt
check "no command: exit status 2" test $? -eq 2
check "no command: the overview on stderr" grep -q '^usage: kelvo-pack COMMAND' err.txt

finish

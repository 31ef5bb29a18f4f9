#!/usr/bin/env bash
# kelvo-pack against careless and hostile input: inputs that are no regular
# files or change while read, arguments that look alike, files that are not
# (only) containers, outputs that are devices, links in the target folder,
# names that collide on Windows, concurrent runs and interruptions. Every
# case either gives the right result or exits 1 naming the file and the
# reason; nothing outside the target is written and no existing file is
# damaged. Runs the native tool, or a Windows build of it through Wine (then
# the cases that need POSIX files, links or signals are left out).
# usage: kelvo_pack_hostile_test.sh TOOL [CTRL-SENDER.exe]
set -uo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
tool=$(realpath "$1")
ctrl_sender=${2:+$(realpath "$2")}
windows=false
case "$tool" in *.exe) windows=true ;; esac
run() {
  if $windows; then "$root/scripts/wine-run" "$tool" "$@"; else "$tool" "$@"; fi
}
source "$root/tests/support/checks.sh" kelvo-pack-hostile
on_exit 'jobs -p | xargs -r kill 2>/dev/null'
# expect_refusal LABEL PATTERN COMMAND...: exit 1 and PATTERN (grep -E) in stderr.
expect_refusal() {
  local label=$1 pattern=$2; shift 2
  "$@" >out.txt 2>err.txt </dev/null
  local status=$?
  check "$label: exits 1" test "$status" -eq 1
  check "$label: says why" grep -qE "$pattern" err.txt
  [ "$status" -eq 1 ] && grep -qE "$pattern" err.txt || { echo "  exit $status:"; cat err.txt; }
}
# container FILE NAME=TEXT...: a container made by hand, as another tool
# could make it (names kelvo-pack itself refuses).
container() {
  python3 - "$@" <<'EOF'
import struct, sys, zlib
out, entries = sys.argv[1], sys.argv[2:]
data = struct.pack('<i', len(entries))
for entry in entries:
    name, text = entry.split('=', 1)
    raw = name.encode()
    data += struct.pack('<i', len(raw)) + raw + struct.pack('<i', len(text)) + zlib.compress(text.encode(), 9)
open(out, 'wb').write(data)
EOF
}

echo readme >readme.txt
head -c 300000 /dev/urandom >random.bin
mkdir -p out

## Inputs whose size is not their length are refused, not stored short.
if ! $windows; then
  expect_refusal "a process substitution" 'is a pipe, not a regular file' \
    run pack o.dat <(echo readme)=readme.txt
  expect_refusal "standard input from a pipe" 'is a pipe, not a regular file' \
    sh -c 'echo hi | "$0" pack o.dat /dev/stdin=x.txt' "$tool"
  mkfifo fifo
  expect_refusal "a FIFO without a writer (does not hang)" 'is a pipe, not a regular file' \
    timeout 20 "$tool" pack o.dat fifo
  (exec 3<>fifo; sleep 30) &
  expect_refusal "a FIFO with a writer" 'is a pipe, not a regular file' timeout 20 "$tool" pack o.dat fifo
  kill $! 2>/dev/null
  expect_refusal "a device" 'is a device, not a regular file' run pack o.dat /dev/zero=z.bin
  expect_refusal "a file of /proc (size 0, yet data)" 'changed while packing: it grew past the 0 bytes' \
    run pack o.dat /proc/self/status=status.txt
  expect_refusal "md5 of a pipe" 'is a pipe, not a regular file' run md5 <(echo hi)
  expect_refusal "md5 of a file of /proc" 'changed while it was read: it holds more than the 0 bytes' \
    run md5 /proc/self/status
  expect_refusal "wrap of a pipe" 'is a pipe, not a regular file' \
    run wrap stub.exe <(echo hi) setup.exe
  check "no container was left for any of them" test -z "$(ls o.dat* setup.exe* 2>/dev/null)"

  # An input still being written while it is packed.
  head -c $((48 << 20)) /dev/urandom >growing.bin
  (while :; do head -c 65536 /dev/zero >>growing.bin; done) &
  grower=$!
  expect_refusal "an input that grows while read" '"[^"]*growing.bin" changed while packing: it grew' \
    run pack o.dat growing.bin
  kill $grower; wait $grower 2>/dev/null
  check "... leaves no container" test -z "$(ls o.dat* 2>/dev/null)"
fi
mkdir adir
expect_refusal "a directory as input" 'adir": it is a directory, not a regular file' run pack o.dat adir

## FILE=NAME: an argument that names an existing file is that file.
echo "plain a" >a
echo "the file a=b.txt" >'a=b.txt'
run pack eq.dat 'a=b.txt' 'a=c.txt' >/dev/null 2>err.txt
check "pack with '=' in file names succeeds" test $? -eq 0
run list eq.dat | tr -d '\r' | cut -f1,2 >list.txt
check "an existing file 'a=b.txt' keeps its whole name" grep -qx "$(printf 'a=b.txt\t17')" list.txt
check "'a=c.txt' (no such file) is a as c.txt" grep -qx "$(printf 'c.txt\t8')" list.txt

## Files that are not (only) containers: refused by list and unpack, and
## unpack then writes nothing.
run pack good.dat random.bin readme.txt >/dev/null 2>&1
cp good.dat appended.dat
printf 'trailing bytes' >>appended.dat
printf '\0\0\0\0' >empty-container.dat
: >empty.dat
printf 'MZ\x90\0 this is a Windows program' >program.exe
echo "just some text, long enough to hold a few headers" >text.txt
sparse=()
$windows || { truncate -s 4G sparse.dat; sparse=(sparse.dat); }
for bad in appended.dat "${sparse[@]}" empty.dat program.exe text.txt; do
  case $bad in
    appended.dat) why='not a container: 14 bytes follow its last entry \(offset [0-9]+\)' ;;
    sparse.dat) why='not a container: 4294967292 bytes follow its last entry \(offset 4\)' ;;
    empty.dat) why='empty, not a container' ;;
    program.exe) why='is a Windows program, not a container, and no payload can be read from it: .* is truncated' ;;
    text.txt) why='not a container: the header of entry 1 of [0-9]+ \(offset 4\) is bad' ;;
  esac
  expect_refusal "list $bad" "$why" run list "$bad"
  check "list $bad prints nothing" test ! -s out.txt
  expect_refusal "unpack $bad" "$why" run unpack "$bad" "notc"
  check "unpack $bad writes nothing" test -z "$(ls notc 2>/dev/null)"
done
rm -f sparse.dat
run list empty-container.dat >out.txt 2>&1
check "four zero bytes are an empty container" sh -c "[ $? -eq 0 ] && [ ! -s out.txt ]"

## Damage: a damaged container over existing files, an entry named like
## the container, a full disk.
mkdir -p app
echo "the good app" >app/app.exe
echo "the good readme" >app/readme.txt
cp random.bin app.exe
run pack damaged.dat readme.txt app.exe >/dev/null 2>&1
size=$(stat -c %s damaged.dat)
printf 'XXXX' | dd of=damaged.dat bs=1 seek=$((size - 100)) conv=notrunc status=none
expect_refusal "unpack of a damaged container" \
  '"[^"]*damaged.dat": the data of entry 2 of 2 "app.exe" \(offset [0-9]+\) cannot be decoded: its compressed data is corrupt' \
  run unpack damaged.dat app
check "the existing app.exe stays whole" test "$(cat app/app.exe)" = "the good app"
check "the entry before the fault is not placed either" test "$(cat app/readme.txt)" = "the good readme"
check "no temporary stays" test "$(ls app | tr '\n' ' ')" = "app.exe readme.txt "

mkdir -p d
container d/c.dat 'c.dat=would replace the container' 'x.txt=x'
expect_refusal "an entry named like the container" 'Entry "c.dat" would replace the container being unpacked' \
  run unpack d/c.dat d
check "the container stays whole" cmp -s d/c.dat <(container /dev/stdout 'c.dat=would replace the container' 'x.txt=x')

if ! $windows; then
  mkdir -p full
  echo "the good app" >full/random.bin
  (trap '' XFSZ; ulimit -f 100; "$tool" unpack good.dat full >/dev/null 2>err.txt)
  check "a full disk: exits 1 naming the entry's file" grep -q 'Cannot write file ".*full/random.bin"\. .' err.txt
  check "a full disk keeps the existing file" test "$(cat full/random.bin)" = "the good app"
  check "a full disk leaves no temporary" test "$(ls full)" = "random.bin"

  ## Devices and pipes as OUTPUT are refused, never replaced.
  mknod mynull c 1 3
  mkfifo outfifo
  for output in mynull outfifo; do
    expect_refusal "pack into $output" "Cannot replace \"[^\"]*$output\": it exists and is not a regular file" \
      run pack "$output" readme.txt
    expect_refusal "wrap into $output" "Cannot replace \"[^\"]*$output\": it exists and is not a regular file" \
      run wrap stub.exe readme.txt "$output"
  done
  check "the device is still a device" test -c mynull
  check "the pipe is still a pipe" test -p outfifo

  ## Links in the target folder are replaced or refused, never followed.
  mkdir -p tgt outside
  echo "precious" >precious.txt
  ln -s ../precious.txt tgt/readme.txt
  run unpack good.dat tgt >/dev/null 2>err.txt
  check "unpack over a link succeeds" test $? -eq 0
  check "... writes nothing through it" test "$(cat precious.txt)" = precious
  check "... and the entry is a plain file in the folder" sh -c 'test -f tgt/readme.txt && ! test -L tgt/readme.txt'
  ln -s ../outside tgt/sub
  container sub.dat 'sub\a.txt=escaped'
  expect_refusal "an entry through a linked subdirectory" 'Entry "sub\\a.txt" leads through the link "sub"' \
    run unpack sub.dat tgt
  check "... writes nothing outside" test -z "$(ls outside)"

  ## Two unpacks into one folder at once: each entry ends whole, from one
  ## container or the other.
  head -c $((12 << 20)) /dev/urandom >one.bin
  head -c $((12 << 20)) /dev/urandom >two.bin
  run pack one.dat one.bin=big.bin readme.txt >/dev/null
  run pack two.dat two.bin=big.bin random.bin=readme.txt >/dev/null
  whole=true succeeded=true
  for round in 1 2 3; do
    rm -rf race  # each round on its own: no file left by the round before
    "$tool" unpack one.dat race >/dev/null 2>&1 & first=$!
    "$tool" unpack two.dat race >/dev/null 2>&1 & second=$!
    wait $first || succeeded=false
    wait $second || succeeded=false
    { cmp -s race/big.bin one.bin || cmp -s race/big.bin two.bin; } || whole=false
    { cmp -s race/readme.txt readme.txt || cmp -s race/readme.txt random.bin; } || whole=false
  done
  check "concurrent unpacks both succeed" $succeeded
  check "concurrent unpacks leave whole entries" $whole
  check "... and no temporaries" test "$(ls race | tr '\n' ' ')" = "big.bin readme.txt "

  ## Interrupted runs leave no temporaries; a stale one is taken back.
  head -c $((192 << 20)) /dev/urandom >slow.bin
  # A background job of a script starts with SIGINT ignored; timeout's
  # child, in the foreground, gets it as from a terminal's Ctrl+C.
  for signal in INT TERM; do
    timeout --preserve-status -s $signal 1.5 "$tool" pack -j 1 slow.dat slow.bin 2>/dev/null
    check "SIGINT/SIGTERM: the run ends by the signal ($signal)" test $? -eq $((128 + $(kill -l $signal)))
    check "SIGINT/SIGTERM: no temporary stays ($signal)" test -z "$(ls slow.dat* 2>/dev/null)"
  done
  echo "left by a killed run" >stale.dat.part1
  run pack stale.dat readme.txt >/dev/null 2>&1
  check "a stale temporary is taken back, not piled up" test "$(ls stale.dat*)" = "stale.dat"
fi

## On Windows, Ctrl+C in the tool's console removes the temporaries, erases
## the progress line and ends the tool with the status of Windows' own
## Ctrl+C. The sender shares the console and the process group (a new group
## would switch Ctrl+C off); `script` gives Wine a terminal, whose console
## delivers the event.
if $windows && [ -n "$ctrl_sender" ]; then
  head -c $((64 << 20)) /dev/urandom >slow.bin
  commands=("pack -j 2 slow.dat slow.bin")
  # wrap takes the stub beside the tool when it is PE32 (optional header
  # magic 010b), as the 32-bit build's is; the installer is a program, the
  # build's demo installer with slow.bin after it.
  stub=$(dirname "$tool")/GlintframeSetup-nopayload.exe
  pe_header=$(od -An -tu4 -j60 -N4 "$stub" 2>/dev/null | tr -d ' ')
  if [ -n "$pe_header" ] && [ "$(od -An -tx2 -j$((pe_header + 24)) -N2 "$stub" | tr -d ' ')" = 010b ]; then
    cat "$(dirname "$tool")/tools/demo-installer/GlintframeInst.exe" slow.bin >slow.exe
    commands+=("wrap -j 2 slow.exe slow.dat")
  else
    skip "Ctrl+C in wrap" "no 32-bit stub beside the tool"
  fi
  for command in "${commands[@]}"; do
    rm -f status.txt
    script -qec "$(printf '%q ' "$root/scripts/wine-run" "$ctrl_sender" c 'slow.dat.*' status.txt \
                    "$tool" $command)" /dev/null </dev/null >/dev/null 2>&1
    check "Ctrl+C in ${command%% *}: the tool exits with STATUS_CONTROL_C_EXIT" \
      test "$(tr -d '\r\n' <status.txt 2>/dev/null)" = C000013A
    check "Ctrl+C in ${command%% *}: no temporary stays" test -z "$(ls slow.dat* 2>/dev/null)"
  done
  # Ctrl+C while the progress line shows erases it, as the end of the entry
  # does: the sender waits for the line on the console's cursor row and
  # reads that row again once the tool has ended.
  rm -f status.txt
  script -qec "$(printf '%q ' "$root/scripts/wine-run" "$ctrl_sender" c 'screen: left' status.txt \
                  "$tool" pack -j 2 slow.dat slow.bin)" /dev/null </dev/null >/dev/null 2>&1
  check "Ctrl+C during the progress line: the tool exits with STATUS_CONTROL_C_EXIT" \
    test "$(sed -n 1p status.txt 2>/dev/null | tr -d '\r')" = C000013A
  check "Ctrl+C during the progress line: the line is erased" \
    test "$(wc -l <status.txt)" -eq 2 -a -z "$(sed -n 2p status.txt | tr -d '\r')"
  check "Ctrl+C during the progress line: no temporary stays" test -z "$(ls slow.dat* 2>/dev/null)"
  echo "left by a killed run" >stale.dat.part1
  run pack stale.dat readme.txt >/dev/null 2>&1
  check "a stale temporary is taken back, not piled up" test "$(ls stale.dat*)" = "stale.dat"
elif $windows; then
  skip "Ctrl+C and stale temporaries" "no console_ctrl_sender was given"
fi

## Names that collide only on the user's machine are refused by pack and
## wrap; a container made elsewhere keeps "the later one wins".
for args in "readme.txt readme.txt" "readme.txt=A.txt random.bin=a.TXT" \
            "readme.txt=Ä.txt random.bin=ä.txt" "readme.txt=Σ random.bin=σ"; do
  set -- $args
  expect_refusal "pack $args" 'is given twice \(entries 1 and 2\): on Windows' run pack dup.dat "$@"
done
for own in install.dat GlintframeSetup.exe INSTALL.DAT; do
  expect_refusal "pack as $own" "Entry name \"$own\" is a file of the setup program itself" \
    run pack own.dat readme.txt="$own"
done
check "no container for any of them" test -z "$(ls dup.dat* own.dat* 2>/dev/null)"
container twice.dat 'a.txt=first' 'b.txt=b' 'a.txt=second'
run unpack twice.dat twice >/dev/null 2>&1
check "of two equal names, the later one is unpacked" test "$(cat twice/a.txt)" = second

## Windows' device and stream names are refused by pack and unpack.
for name in NUL com1.txt 'a.txt:x' 'a.txt.' 'a?b'; do
  expect_refusal "pack as $name" "Entry name \"[^\"]*\" (is a device name|holds|ends in)" \
    run pack dev.dat readme.txt="$name"
  container dev.dat "first.txt=1" "$name=data"
  expect_refusal "unpack of $name" "Entry name \"[^\"]*\" (is a device name|holds|ends in)" \
    run unpack dev.dat devout
  check "unpack of $name places nothing" test -z "$(ls devout 2>/dev/null)"
done

finish

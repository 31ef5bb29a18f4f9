#!/usr/bin/env bash
# kelvo-pack's progress line: on a terminal (a pseudo-terminal made by
# util-linux's script) pack, unpack, wrap and verify show one line that is
# rewritten in place, with percent, MiB/s and time left, and erase it when
# done or the tool is interrupted; through a pipe or with --quiet stderr
# gets nothing and the results are the same bytes. Also: the container does
# not depend on -j.
# usage: progress_test.sh TOOL
set -uo pipefail
tool=$(realpath "$1")
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
source "$root/tests/support/checks.sh" kelvo-progress-test
# Runs the tool on a pseudo-terminal; what it shows goes to the file OUT.
on_terminal() {  # OUT ARGS...
  local out=$1; shift
  script -qec "$(printf '%q ' "$tool" "$@")" /dev/null >"$out" </dev/null
}
# A progress line was drawn, and the last thing drawn is its erasure:
# "\r", spaces, "\r".
shows_progress() {  # FILE
  grep -aqE '[0-9]+%  +[0-9.]+ MiB/s  [0-9:-]+ left' <(tr '\r' '\n' <"$1") &&
    python3 -c 'import re, sys
d = open(sys.argv[1], "rb").read()
last = d.rfind(b" left")
sys.exit(0 if last >= 0 and re.search(rb"\r +\r", d[last:]) else 1)' "$1"
}

# Above the size from which a line is shown (16 MiB), and a few blocks.
head -c $((17 << 20)) /dev/urandom >big.bin
seq 1 2000 >small.txt

on_terminal pack.tty pack -j 2 c.dat big.bin small.txt
check "pack on a terminal succeeds" test $? -eq 0
check "pack on a terminal shows the line" shows_progress pack.tty
check "the line names the entry" grep -aq 'big.bin ' pack.tty
check "no line for an entry below 16 MiB" bash -c '! grep -aq small.txt "$0"' pack.tty

cp c.dat terminal.dat
"$tool" pack -j 2 c.dat big.bin small.txt 2>pack.err | cat >pack.out
check "pack through a pipe succeeds" test "${PIPESTATUS[0]}" -eq 0
check "pack through a pipe writes nothing" test ! -s pack.err -a ! -s pack.out
check "the same container either way" cmp -s c.dat terminal.dat

on_terminal quiet.tty pack --quiet -j 2 q.dat big.bin small.txt
check "pack --quiet succeeds" test $? -eq 0
check "pack --quiet shows nothing" test ! -s quiet.tty
check "pack --quiet makes the same container" cmp -s q.dat c.dat
"$tool" pack -j1 one.dat big.bin small.txt 2>/dev/null
check "one thread makes the same container" cmp -s one.dat c.dat

on_terminal unpack.tty unpack c.dat out
check "unpack on a terminal succeeds" test $? -eq 0
check "unpack on a terminal shows the line" shows_progress unpack.tty
check "unpack gives the file back" cmp -s out/big.bin big.bin
on_terminal unpack-quiet.tty unpack --quiet c.dat out2
check "unpack --quiet shows nothing" test ! -s unpack-quiet.tty
"$tool" unpack -j 2 c.dat out3 2>/dev/null
check "unpack refuses -j (it compresses nothing)" test $? -eq 2

# Interrupted while its line shows (SIGINT, as the terminal's Ctrl+C sends
# it): the line is erased as at a normal end, no temporary stays, and the
# tool dies of the signal. The run is stopped first and interrupted only
# once it is known to be inside the entry (less than half of it read), so
# that the erasure can only be the interruption's. The tool runs as a job of
# a shell on the terminal (`script` would stop itself with its child), with
# SIGINT's default action, as in the foreground of an interactive shell.
head -c $((64 << 20)) /dev/urandom >slow.bin
interrupted=(sh -c 'env --default-signal=INT "$@" & echo $! >tool.pid; wait $!' sh
             "$tool" pack -j 1 slow.dat slow.bin)
script -qfec "$(printf '%q ' "${interrupted[@]}")" /dev/null </dev/null >interrupted.tty &
terminal=$!
until grep -saq ' left' interrupted.tty || ! kill -0 $terminal 2>/dev/null; do sleep 0.05; done
pid=$(cat tool.pid)
kill -STOP "$pid"
state() { cut -d' ' -f3 "/proc/$pid/stat" 2>/dev/null; }
until [ "$(state)" = T ] || ! kill -0 "$pid" 2>/dev/null; do sleep 0.05; done
read_bytes=$(sed -n 's/^rchar: //p' "/proc/$pid/io" 2>/dev/null)
check "interrupted: the run is stopped inside the entry" \
  test "$(state)" = T -a "${read_bytes:-0}" -lt $((32 << 20))
kill -INT "$pid"
kill -CONT "$pid"
wait $terminal
check "interrupted: the tool dies of SIGINT" test $? -eq 130
check "interrupted: the last thing on the terminal erases the line" python3 -c 'import re, sys
d = open(sys.argv[1], "rb").read()
last = d.rfind(b" left")
sys.exit(0 if last >= 0 and re.fullmatch(rb"\r +\r", d[last + 5:]) else 1)' interrupted.tty
check "interrupted: no temporary stays" test -z "$(ls slow.dat* 2>/dev/null)"
rm -f slow.bin

# wrap and verify need a PE32 stub with a resource section that carries
# the setup program's marks (setup/setup_marks.h), and an installer that is
# a program: tiny ones, made with the mingw-w64 compiler when this machine
# has it; the installer carries big.bin after its sections, as many do.
if command -v i686-w64-mingw32-gcc >/dev/null && command -v i686-w64-mingw32-windres >/dev/null; then
  printf '#include "setup/resource_ids.h"\nKELVO_IDB_INSTALL RCDATA { "x" }\n' >stub.rc
  printf 'int main(void) { return 0; }\n' >stub.c
  i686-w64-mingw32-windres -I "$root" stub.rc -O coff -o stub-rc.o &&
    i686-w64-mingw32-gcc -s stub.c stub-rc.o -o stub.exe &&
    i686-w64-mingw32-gcc -s stub.c -o program.exe
  cat program.exe big.bin >big.exe
  on_terminal wrap.tty wrap stub.exe big.exe setup.exe
  check "wrap on a terminal succeeds" test $? -eq 0
  check "wrap on a terminal shows the line" shows_progress wrap.tty
  "$tool" wrap -j 1 stub.exe big.exe setup-1.exe 2>wrap.err
  check "wrap through a pipe writes nothing" test ! -s wrap.err
  check "wrap with one thread makes the same setup program" cmp -s setup.exe setup-1.exe

  on_terminal verify.tty verify setup.exe
  check "verify on a terminal succeeds" test $? -eq 0
  check "verify on a terminal shows the line" shows_progress verify.tty
  "$tool" verify setup.exe >verify.out 2>verify.err
  check "verify through a pipe writes nothing on stderr" test ! -s verify.err
  check "verify lists the entry" grep -q "^GlintframeInst.exe	$(stat -c %s big.exe)	" verify.out
  # On the terminal, what verify prints follows the erased line intact.
  check "verify's first line survives the line" grep -aqP "\r +\rsignature: none\r?$" verify.tty
  check "... and its listing follows" grep -aqP "^GlintframeInst.exe\t$(stat -c %s big.exe)\t" verify.tty
  on_terminal verify-quiet.tty verify --quiet setup.exe
  check "verify --quiet prints only the listing" \
    test "$(tr -d '\r' <verify-quiet.tty)" = "$(cat verify.out)"
else
  echo "no i686-w64-mingw32-gcc: wrap and verify not checked"
fi

finish

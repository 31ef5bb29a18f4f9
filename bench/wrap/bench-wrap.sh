#!/usr/bin/env bash
# Wrapping against a plain zlib deflate (level 9, one stream, one core) of
# the same installer, in one run: kelvo-pack wrap on one thread and on
# every core, each best of 3 (wall clock, and CPU, the steadier on a
# busy machine), the ratios to the deflate (goal on 2 cores: at most 0.60
# wall), the compressed sizes (goal: at most 0.05% above the one stream)
# the peak memory of each, and the cores in use during the fastest run
# (on a busy machine fewer than the threads: the times then tell less). Wrapping packs the installer in 1 MiB
# blocks on all threads into one zlib stream, then copies the stub and the
# container into the setup program.
# usage: bench/wrap/bench-wrap.sh [MiB] [STUB]
#   MiB: installer size (default 256). STUB: the stub of build/win32 by
#   default; without one, a tiny PE32 stub made with mingw-w64 (the stub's
#   size hardly matters next to the installer's). The installer is a
#   program, as wrap takes no other: the demo installer beside the stub (or
#   a tiny program made with mingw-w64) with the data after it.
# KELVO_NATIVE_BUILD names another native build folder (default build/native);
# KELVO_BENCH_ROUNDS the runs of each, the best counting (default 3).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mib=${1:-256}
stub=${2:-$root/build/win32/GlintframeSetup-nopayload.exe}
native=${KELVO_NATIVE_BUILD:-$root/build/native}
pack=$native/kelvo-pack
reference=$native/bench/deflate-reference
[ -x "$pack" ] && [ -x "$reference" ] || { echo "build the native preset first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || apt-get install -y -qq time >/dev/null
cores=$(nproc)

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
program=$(dirname "$stub")/tools/demo-installer/GlintframeInst.exe
if [ ! -f "$stub" ]; then
  [ $# -lt 2 ] || { echo "$stub is missing" >&2; exit 1; }
  # With the setup program's marks (setup/setup_marks.h), as wrap requires.
  printf '#include "setup/resource_ids.h"\nKELVO_IDB_INSTALL RCDATA { "x" }\n' >"$work/stub.rc"
  printf 'int main(void) { return 0; }\n' >"$work/stub.c"
  i686-w64-mingw32-windres -I "$root" "$work/stub.rc" -O coff -o "$work/stub-rc.o"
  i686-w64-mingw32-gcc -s "$work/stub.c" "$work/stub-rc.o" -o "$work/stub.exe"
  stub=$work/stub.exe
fi
if [ ! -f "$program" ]; then
  printf 'int main(void) { return 0; }\n' >"$work/program.c"
  i686-w64-mingw32-gcc -s "$work/program.c" -o "$work/program.exe"
  program=$work/program.exe
fi
# An installer-like mix in 1 MiB runs after the program: text-like
# (compresses well), random (does not) and zero-padded tables, in turn.
python3 - "$work/installer.exe" "$mib" "$program" <<'PY'
import random, sys
path, mib, program = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(1)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
text = (b" ".join(rng.choice(words) for _ in range(400000)) + b"\n")
run = 1 << 20
with open(path, "wb") as f:
    f.write(open(program, "rb").read())
    for i in range(mib):
        kind = i % 3
        if kind == 0:
            start = rng.randrange(len(text) - run)
            f.write(text[start:start + run])
        elif kind == 1:
            f.write(rng.randbytes(run))
        else:
            f.write(b"".join(rng.randbytes(16) + bytes(48) for _ in range(run // 64)))
PY
ls -l "$stub" "$work/installer.exe" | awk '{printf "%-12s %d bytes\n", $NF ~ /installer/ ? "installer:" : "stub:", $5}'
echo "cores: $cores"
uptime | sed 's/.*load/before: load/'  # how busy the machine was

once() {  # wall time and CPU time (user + system) in seconds, peak RSS in KiB
  sync  # the previous run's output is written back before, not during, this one
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null
  read -r wall user system rss <"$work/time"
  echo "$wall $(python3 -c "print($user + $system)") $rss"
}
min() { python3 -c "print(min($1, $2))"; }
cat "$work/installer.exe" "$stub" >/dev/null  # warm the page cache
# Best of the rounds each, the runs alternating so that none gets the
# quieter moments.
declare -A wall cpu rss cores_used
names=(deflate j1 jall)
for n in "${names[@]}"; do wall[$n]=999999 cpu[$n]=999999 rss[$n]=0; done
for _ in $(seq "${KELVO_BENCH_ROUNDS:-3}"); do
  for n in "${names[@]}"; do
    rm -f "$work/$n.out"
    case $n in
      deflate) cmd=("$reference" "$work/installer.exe" "$work/$n.out") ;;
      j1) cmd=("$pack" wrap -j 1 "$stub" "$work/installer.exe" "$work/$n.out") ;;
      jall) cmd=("$pack" wrap "$stub" "$work/installer.exe" "$work/$n.out") ;;
    esac
    read -r t c m < <(once "${cmd[@]}")
    # Cores in use during the fastest run: below the thread count when
    # others' work took the rest.
    if python3 -c "import sys; sys.exit(0 if $t < ${wall[$n]} else 1)"; then
      cores_used[$n]=$(python3 -c "print('%.2f' % ($c / max($t, 0.01)))")
    fi
    wall[$n]=$(min "${wall[$n]}" "$t") cpu[$n]=$(min "${cpu[$n]}" "$c") rss[$n]=$((m > rss[$n] ? m : rss[$n]))
  done
done
uptime | sed 's/.*load/after:  load/'
cmp -s "$work/j1.out" "$work/jall.out" || { echo "wrap -j 1 and wrap -j $cores differ" >&2; exit 1; }
# The entry's zlib stream, from verify's listing (after its signature line):
# name, size, stream bytes.
stream=$("$pack" verify --quiet "$work/jall.out" | awk -F'\t' '$1 == "GlintframeInst.exe" {print $3}')
single=$(stat -c %s "$work/deflate.out")
printf '%-28s %8s %8s %6s %6s %10s %6s\n' "" "wall s" "CPU s" "wall x" "CPU x" "peak KiB" "cores"
row() {  # LABEL NAME
  python3 -c "import sys; l, w, c, rw, rc, m, u = sys.argv[1:]
print('%-28s %8.2f %8.2f %6.3f %6.3f %10d %6s' % (l, float(w), float(c), float(w) / float(rw), float(c) / float(rc), int(m), u))" \
    "$1" "${wall[$2]}" "${cpu[$2]}" "${wall[deflate]}" "${cpu[deflate]}" "${rss[$2]}" "${cores_used[$2]}"
}
row "zlib deflate -9, one stream" deflate
row "kelvo-pack wrap -j 1" j1
row "kelvo-pack wrap -j $cores" jall
python3 -c "import sys; s, d, setup = map(int, sys.argv[1:])
print('one zlib stream: %d bytes; wrap\'s stream: %d bytes (%+.4f%%); setup program: %d bytes' % (d, s, (s - d) * 100.0 / d, setup))" \
  "$stream" "$single" "$(stat -c %s "$work/jall.out")"
python3 -c "import sys; w, r = float(sys.argv[1]), float(sys.argv[2])
print('goal on 2 cores: wrap at most 0.60x the deflate\'s wall time; here %.3fx on %s cores' % (w / r, sys.argv[3]))" \
  "${wall[jall]}" "${wall[deflate]}" "$cores"

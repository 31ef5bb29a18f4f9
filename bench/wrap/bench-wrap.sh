#!/usr/bin/env bash
# Wrapping cost against a plain zlib deflate (level 9) of the same
# installer, in one run: prints both times (best of 3; wall clock and CPU,
# the latter steadier on a busy machine), the ratios (goal: within 1.10)
# and peak memory of each. Wrapping packs the installer into a
# temporary container, then copies the stub and the container into the
# setup program; the deflate is the floor.
# usage: bench/wrap/bench-wrap.sh [MiB] [STUB]   (default 256, the stub of build/win32)
# KELVO_NATIVE_BUILD names another native build folder (default build/native).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mib=${1:-256}
stub=${2:-$root/build/win32/GlintframeSetup-nopayload.exe}
native=${KELVO_NATIVE_BUILD:-$root/build/native}
pack=$native/kelvo-pack
reference=$native/bench/deflate-reference
[ -x "$pack" ] && [ -x "$reference" ] || { echo "build the native preset first" >&2; exit 1; }
[ -f "$stub" ] || { echo "$stub is missing: build the win32 preset or name a stub" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || apt-get install -y -qq time >/dev/null

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# An installer-like mix in 1 MiB runs: text-like (compresses well), random
# (does not) and zero-padded tables, in turn.
python3 - "$work/installer.exe" "$mib" <<'PY'
import random, sys
path, mib = sys.argv[1], int(sys.argv[2])
rng = random.Random(1)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
text = (b" ".join(rng.choice(words) for _ in range(400000)) + b"\n")
run = 1 << 20
with open(path, "wb") as f:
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

once() {  # wall time and CPU time (user + system) in seconds, peak RSS in KiB
  sync  # the previous run's output is written back before, not during, this one
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" >/dev/null
  read -r wall user system rss <"$work/time"
  echo "$wall $(python3 -c "print($user + $system)") $rss"
}
min() { python3 -c "print(min($1, $2))"; }
cat "$work/installer.exe" "$stub" >/dev/null  # warm the page cache
# Best of 3 each, the two alternating so that neither gets the quieter moments.
ours=999999 ours_cpu=999999 ref=999999 ref_cpu=999999 ours_rss=0 ref_rss=0
for _ in 1 2 3; do
  rm -f "$work/setup.exe" "$work/reference.z"
  read -r t c m < <(once "$pack" wrap "$stub" "$work/installer.exe" "$work/setup.exe")
  ours=$(min "$ours" "$t") ours_cpu=$(min "$ours_cpu" "$c") ours_rss=$((m > ours_rss ? m : ours_rss))
  read -r t c m < <(once "$reference" "$work/installer.exe" "$work/reference.z")
  ref=$(min "$ref" "$t") ref_cpu=$(min "$ref_cpu" "$c") ref_rss=$((m > ref_rss ? m : ref_rss))
done
"$pack" verify "$work/setup.exe" >/dev/null
ls -l "$work/setup.exe" "$work/reference.z" | awk '{printf "%-12s %d bytes\n", $NF ~ /setup/ ? "setup:" : "deflated:", $5}'
printf 'kelvo-pack wrap        : %6.2f s wall  %6.2f s CPU  peak %6d KiB\n' "$ours" "$ours_cpu" "$ours_rss"
printf 'plain zlib deflate -9  : %6.2f s wall  %6.2f s CPU  peak %6d KiB\n' "$ref" "$ref_cpu" "$ref_rss"
python3 -c "print('ratio wrap/deflate: %.3f wall, %.3f CPU (goal: at most 1.10)' % ($ours / $ref, $ours_cpu / $ref_cpu))"
uptime | sed 's/.*load/load/'  # how busy the machine was

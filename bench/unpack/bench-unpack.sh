#!/usr/bin/env bash
# Unpacking cost against a plain zlib inflate of the same streams, in one
# run: prints both times (best of 3), the ratio and peak memory of each.
# usage: bench/unpack/bench-unpack.sh [MiB]   (default 256)
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
mib=${1:-256}
pack=$root/build/native/kelvo-pack
reference=$root/build/native/bench/inflate-reference
[ -x "$pack" ] && [ -x "$reference" ] || { echo "build the native preset first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "$(basename "$0"): /usr/bin/time is missing; run scripts/setup-machine" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
# Half text-like (compresses well), half random (does not): two entries.
python3 - "$work" "$mib" <<'PY'
import os, random, sys
work, mib = sys.argv[1], int(sys.argv[2])
half = mib * 1024 * 1024 // 2
rng = random.Random(1)
words = [bytes(rng.choice(b"abcdefghijklmnopqrstuvwxyz") for _ in range(rng.randint(2, 9))) for _ in range(4000)]
with open(os.path.join(work, "text.bin"), "wb") as f:
    line = b" ".join(rng.choice(words) for _ in range(200000)) + b"\n"
    for i in range(half // len(line) + 1):
        f.write(line[: half - i * len(line)] if (i + 1) * len(line) > half else line)
with open(os.path.join(work, "random.bin"), "wb") as f:
    f.write(rng.randbytes(half))
PY
echo "packing $mib MiB at level 9 ..."
"$pack" pack "$work/container.dat" "$work/text.bin" "$work/random.bin"
rm -f "$work/text.bin" "$work/random.bin"
ls -l "$work/container.dat" | awk '{printf "container: %d bytes\n", $5}'

once() {  # one run into an empty output folder: wall time in seconds, peak RSS in KiB
  rm -rf "$work/out" && mkdir "$work/out"
  sync  # the previous run's output is written back before, not during, this one
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" >/dev/null
  cat "$work/time"
}
cat "$work/container.dat" >/dev/null  # warm the page cache
# Best of 3 each, the two alternating so that neither gets the quieter moments.
ours=999999 ref=999999 ours_rss=0 ref_rss=0
for _ in 1 2 3; do
  read -r t m < <(once "$pack" unpack "$work/container.dat" "$work/out")
  ours=$(python3 -c "print(min($ours, $t))") ours_rss=$((m > ours_rss ? m : ours_rss))
  read -r t m < <(once "$reference" "$work/container.dat" "$work/out/reference.bin")
  ref=$(python3 -c "print(min($ref, $t))") ref_rss=$((m > ref_rss ? m : ref_rss))
done
printf 'kelvo-pack unpack : %6.2f s  peak %6d KiB\n' "$ours" "$ours_rss"
printf 'plain zlib inflate: %6.2f s  peak %6d KiB\n' "$ref" "$ref_rss"
python3 -c "print('ratio unpack/inflate: %.3f' % ($ours / $ref))"

#!/usr/bin/env bash
# File fingerprinting against md5sum on the same file, in one run: prints
# both times (best of 3 after a warm-up read), the ratio ours/md5sum and the
# peak memory of each, and fails when the two digests differ. Times are
# reported, never asserted.
# usage: bench/md5/bench-md5.sh [--wine] [MiB]   (default 1024)
#   --wine  runs build/win32/kelvo-pack.exe (the shipped 32-bit build) through
#           scripts/wine-run instead of build/native/kelvo-pack (the time and
#           the peak memory then include starting Wine).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
wine=0
if [ "${1:-}" = --wine ]; then wine=1; shift; fi
mib=${1:-1024}
if [ $wine = 1 ]; then
  pack=$root/build/win32/kelvo-pack.exe
  run_pack=("$root/scripts/wine-run" "$pack")
  label="kelvo-pack.exe md5 (Wine)"
  # Keep one wineserver for the prefix across the runs (it leaves by itself
  # 30 s after the last one), so the times hold no server start-up.
  WINEPREFIX="${WINEPREFIX:-$root/build/wineprefix}" /usr/lib/wine/wineserver -p 30 || true
else
  pack=$root/build/native/kelvo-pack
  run_pack=("$pack")
  label="kelvo-pack md5"
fi
[ -f "$pack" ] || { echo "build $pack first" >&2; exit 1; }
command -v /usr/bin/time >/dev/null || { echo "$(basename "$0"): /usr/bin/time is missing; run scripts/setup-machine" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-bench.XXXXXX")
trap 'rm -rf "$work"' EXIT
echo "writing $mib MiB of random bytes ..."
head -c $((mib * 1024 * 1024)) /dev/urandom >"$work/data.bin"

best() {  # best wall time of 3 runs in seconds, the peak RSS in KiB, the output
  local best_time=999999 rss=0
  for _ in 1 2 3; do
    /usr/bin/time -f '%e %M' -o "$work/time" "$@" >"$work/output"
    read -r t m <"$work/time"
    best_time=$(python3 -c "print(min($best_time, $t))")
    rss=$((m > rss ? m : rss))
  done
  echo "$best_time $rss $(head -c 32 "$work/output")"
}
# A relative name from the file's own directory: no path conversion for Wine.
cd "$work"
cat data.bin >/dev/null  # warm the page cache
read -r ours ours_rss ours_digest < <(best "${run_pack[@]}" md5 data.bin)
read -r ref ref_rss ref_digest < <(best md5sum data.bin)
printf '%-26s: %6.2f s  peak %7d KiB  %s\n' "$label" "$ours" "$ours_rss" "$ours_digest"
printf '%-26s: %6.2f s  peak %7d KiB  %s\n' "md5sum" "$ref" "$ref_rss" "$ref_digest"
python3 -c "print('ratio ours/md5sum: %.3f' % ($ours / max($ref, 0.01)))"
if [ "$ours_digest" != "$ref_digest" ]; then
  echo "digests differ" >&2
  exit 1
fi
echo "digests agree"

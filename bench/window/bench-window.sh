#!/usr/bin/env bash
# The setup window with small and large payloads, under Xvfb and Wine:
#   window     from starting the program until its window is mapped on the
#              display, split into Wine's own start (kelvo-plain-window, a
#              GUI program that only shows a window, timed the same way) and
#              the program's own part;
#   ready      until the Install button shows;
#   unanswered the longest round trip of a WM_NULL sent to the window from
#              the moment it exists until it is ready (kelvo-window-probe
#              latency);
#   reference  md5sum of the setup program + cp of its container + a plain
#              zlib inflate of that container: the work the program does,
#              without window, bar or Wine, timed in the same run with the
#              same clock. The ratio ready/reference includes Wine's
#              start and the bar's least 1.9 s (the ready state comes no
#              earlier than its 19th tick, however fast the work), so it
#              shrinks as the payload grows;
#   whole      until install.dat and the installer are whole on disk (the
#              work without the bar's least 1.9 s; Wine's start included),
#              watched from outside;
#   serial     the like-for-like reference: kelvo-work-reference, a plain
#              Windows program of the setup program's bitness under the same
#              Wine, doing its work one piece after another (MD5 of the
#              setup program through CryptoAPI, copy of the container, zlib
#              inflate of its entries; 1 MiB buffers), each piece timed
#              inside it. The program runs the three at once, so its work
#              should take about as long as the slowest piece, the unpacking:
#              work/serial and work/unpack compare them, where work runs
#              from the window shown to the files whole (the reference's
#              own clock starts after Wine's start and its own; the
#              program's start has its own goal above; a small payload is
#              whole before the window shows, and its work is negative);
#              whole/serial and whole/unpack leave both starts in.
# Each payload is an installer of random and repeated 1 MiB blocks in turn
# (about half compressible), wrapped once. Each run times the program and
# both references one after another; times are medians of the runs, the
# work's ratios medians of each run's ratios, the longest unanswered wait
# the worst of them.
#
# usage: bench/window/bench-window.sh [MiB...]   (default: 2 256 1024)
# KELVO_NATIVE_BUILD / KELVO_WINDOWS_BUILD name the build folders (default
# build/native and build/win32, or build/win64 where 32-bit code runs only
# under qemu-user, whose timings are the emulator's, not the program's; a
# 64-bit Windows build gets its payloads through tests/e2e/repayload.py, as
# wrap takes 32-bit stubs only), KELVO_BENCH_RUNS the runs per payload
# (default 3). Wine runs in $WINEPREFIX (default build/wineprefix).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(2 256 1024)
runs=${KELVO_BENCH_RUNS:-3}
native=${KELVO_NATIVE_BUILD:-$root/build/native}
source "$root/scripts/wine-session"
if [ -n "${KELVO_WINDOWS_BUILD:-}" ]; then
  windows=$KELVO_WINDOWS_BUILD
elif wine32_is_native; then
  windows=$root/build/win32
else
  windows=$root/build/win64
  echo "bench-window: 32-bit code runs only under qemu-user here; measuring the 64-bit build ($windows)"
fi
pack=$native/kelvo-pack
inflate=$native/bench/inflate-reference
stub=$windows/GlintframeSetup-nopayload.exe
linked=$windows/GlintframeSetup.exe
probe_exe=$windows/tests/e2e/kelvo-window-probe.exe
plain_exe=$windows/tests/e2e/kelvo-plain-window.exe
demo_installer=$windows/tools/demo-installer/GlintframeInst.exe
work_exe=$windows/bench/kelvo-work-reference.exe
for f in "$pack" "$inflate" "$stub" "$linked" "$probe_exe" "$plain_exe" "$demo_installer" "$work_exe"; do
  [ -f "$f" ] || { echo "bench-window: $f is missing; build the native and Windows presets" >&2; exit 1; }
done
for tool in xdotool Xvfb; do
  command -v $tool >/dev/null || { echo "bench-window: $tool is missing; run scripts/setup-machine" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/kelvo-bench-window.XXXXXX")
largest=$(printf '%s\n' "${sizes[@]}" | sort -n | tail -1)
warm_mib=$((largest * 3 + 512))  # a run's files, its program's image, room
# At most: installer, setup program and container, a run's install.dat and
# installer (or a reference's), with room to spare.
need_kib=$(( (largest * 6 + 512) * 1024 ))
free_kib=$(df -Pk "$work" | awk 'NR == 2 {print $4}')
if [ "$free_kib" -lt "$need_kib" ]; then
  rmdir "$work"
  echo "bench-window: $((need_kib / 1024)) MiB of free disk needed in ${TMPDIR:-/tmp}, $((free_kib / 1024)) MiB there" >&2
  exit 1
fi

source "$root/scripts/xvfb-session"
background=()
cleanup() {
  for pid in "${background[@]}"; do kill "$pid" 2>/dev/null || true; done
  wine_session_end
  xvfb_stop
  rm -rf "$work"
}
trap cleanup EXIT
xvfb_start "$work/xvfb.log"
wine_session_start

# --- helpers ---------------------------------------------------------------

source "$root/scripts/setup-window"  # probe
seconds_between() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.3f", b - a}'; }
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
largest_of() { printf '%s\n' "$@" | sort -g | tail -1; }

# Polls the display until a window captioned NAME is mapped; prints when.
wait_mapped() {  # NAME SECONDS
  local deadline=$((SECONDS + $2))
  while [ $SECONDS -lt $deadline ]; do
    if xdotool search --onlyvisible --name "^$1\$" >/dev/null 2>&1; then
      echo "$EPOCHREALTIME"
      return 0
    fi
    sleep 0.01
  done
  echo "bench-window: no window \"$1\" within $2 s" >&2
  return 1
}

# Waits for a process started here; false (and ends it) after SECONDS.
wait_for_end() {  # PID SECONDS
  local deadline=$((SECONDS + $2))
  while kill -0 "$1" 2>/dev/null && [ $SECONDS -lt $deadline ]; do sleep 0.05; done
  if kill -0 "$1" 2>/dev/null; then
    kill "$1" 2>/dev/null
    wait "$1" 2>/dev/null || true
    return 1
  fi
  wait "$1"
}

# An installer of MIB MiB after the demo installer (wrap takes only a
# program): random 1 MiB blocks and 1 MiB of a repeated 4 KiB block in
# turn, so that about half of it compresses.
make_installer() {  # PATH MIB
  python3 - "$1" "$2" "$demo_installer" <<'PY'
import random, sys
path, mib, program = sys.argv[1], int(sys.argv[2]), sys.argv[3]
rng = random.Random(mib)
block = 1 << 20
with open(path, "wb") as f:
    f.write(open(program, "rb").read())
    for i in range(mib):
        f.write(rng.randbytes(block) if i % 2 == 0 else rng.randbytes(4096) * (block // 4096))
PY
}

# The setup program SETUP around INSTALLER: wrapped around a 32-bit stub, or
# a 64-bit build's program with its payload replaced. Leaves the container
# in $container, the very one wrap embeds, and its size in container_bytes.
make_setup() {  # INSTALLER SETUP
  container=$work/container.dat
  "$pack" pack "$container" "$1=GlintframeInst.exe" >/dev/null
  container_bytes=$(stat -c %s "$container")
  if [ "$(od -An -tx1 -j$(( $(od -An -tu4 -j60 -N4 "$stub") + 24 )) -N2 "$stub" | tr -d ' ')" = 0b01 ]; then
    "$pack" wrap "$stub" "$1" "$2" >/dev/null
  else
    python3 "$root/tests/e2e/repayload.py" "$linked" "$container" "$2"
  fi
}

# Prints when the files in DIR are whole: install.dat and the installer
# at their full sizes (container_bytes, installer_bytes). Polls with bash's
# own read timeout, so the watching forks nothing until the installer has
# its name.
print_when_whole() {  # DIR
  local tick whole
  whole=$(printf '%s\n%s' "$container_bytes" "$installer_bytes")
  exec {tick}<> <(:)
  until [ -e "$1/GlintframeInst.exe" ] &&
    [ "$(stat -c %s "$1/install.dat" "$1/GlintframeInst.exe" 2>/dev/null)" = "$whole" ]; do
    read -r -t 0.005 -u "$tick" || true
  done
  exec {tick}<&-
  echo "$EPOCHREALTIME"
}

# On a virtual machine that hands freed memory back to its host (free page
# reporting), a page's first touch after that costs a round through the
# host, and how much of the memory freed lately is still backed depends on
# what ran just before: the program's work took 1.0 to 1.5 s right after
# another run of it, 1.6 to 2.5 s right after the references. Writing and freeing as much memory
# as a run needs right before it gives every contender the same start.
warm_memory() {
  local file=/dev/shm/kelvo-bench-warm.$$
  [ -d /dev/shm ] || return 0
  dd if=/dev/zero of="$file" bs=1M count="$warm_mib" status=none 2>/dev/null || true
  rm -f "$file"
}

# Wine's own start: a GUI program that only shows a window, from start to
# mapped. The first start of the session is not counted (cold caches).
wine_start_once() {
  local t0 shown pid
  warm_memory
  t0=$EPOCHREALTIME
  "$root/scripts/wine-run" "$plain_exe" >/dev/null 2>&1 &
  pid=$!
  background+=("$pid")
  shown=$(wait_mapped "Kelvo Plain Window" 60)
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null || true
  seconds_between "$t0" "$shown"
}

# One run of the setup program in the folder DIR: sets run_window,
# run_ready, run_whole (seconds from start, to the ready state and to whole
# files) and run_latency, run_latency_at (ms).
run_setup() {  # DIR MIB
  local dir=$1 mib=$2 latency=$work/latency.txt t0 shown probe_pid setup_pid
  local limit_s=$((60 + mib / 10))
  : >"$latency"
  "$root/scripts/wine-run" "$probe_exe" latency $((limit_s * 1000)) >"$latency" 2>/dev/null &
  probe_pid=$!
  background+=("$probe_pid")
  for _ in $(seq 600); do grep -q '^waiting=1' "$latency" && break; sleep 0.05; done
  sync  # earlier runs' writes go to disk now, not during this one
  warm_memory
  print_when_whole "$dir" >"$work/whole.txt" &
  local watcher=$!
  background+=("$watcher")
  t0=$EPOCHREALTIME
  (cd "$dir" && exec "$root/scripts/wine-run" GlintframeSetup.exe) >"$work/setup.log" 2>&1 &
  setup_pid=$!
  background+=("$setup_pid")
  if ! shown=$(wait_mapped "Kelvo Setup" 60); then
    echo "bench-window: the $mib MiB setup program shows no window; its state:" >&2
    probe state >&2 || true
    kill -0 "$xvfb_pid" 2>/dev/null || echo "(Xvfb has ended)" >&2
    kill -0 "$setup_pid" 2>/dev/null || echo "(the program has ended)" >&2
    cat "$work/setup.log" >&2
    return 1
  fi
  wait_for_end "$probe_pid" $((limit_s + 10)) || true
  local ready_at
  ready_at=$(tr -d '\r' <"$latency" | sed -n 's/^ready_at=//p')
  if ! tr -d '\r' <"$latency" | grep -qx 'ready=1'; then
    echo "bench-window: the $mib MiB setup program did not reach its ready state:" >&2
    tr -d '\r' <"$latency" >&2
    return 1
  fi
  run_window=$(seconds_between "$t0" "$shown")
  run_ready=$(seconds_between "$t0" "$ready_at")
  if wait_for_end "$watcher" 10; then
    run_whole=$(seconds_between "$t0" "$(cat "$work/whole.txt")")
  else
    echo "bench-window: the $mib MiB setup program's files were not whole at its ready state" >&2
    return 1
  fi
  run_latency=$(tr -d '\r' <"$latency" | sed -n 's/^max_latency_ms=//p')
  run_latency_at=$(tr -d '\r' <"$latency" | sed -n 's/^max_latency_at_ms=//p')
  run_samples=$(tr -d '\r' <"$latency" | sed -n 's/^samples=//p')
  probe close >/dev/null
  wait_for_end "$setup_pid" 60 ||
    { echo "bench-window: the setup program did not end within 60 s, or not with exit code 0" >&2; return 1; }
}

# The reference: the program's work done by plain tools on the same files.
# Prints the total and its three parts.
reference_once() {  # SETUP CONTAINER OUT-DIR
  local t0 t1 t2 t3
  rm -rf "$3" && mkdir "$3"
  sync
  warm_memory
  t0=$EPOCHREALTIME
  md5sum "$1" >/dev/null
  t1=$EPOCHREALTIME
  cp "$2" "$3/install.dat"
  t2=$EPOCHREALTIME
  "$inflate" "$2" "$3/GlintframeInst.exe"
  t3=$EPOCHREALTIME
  echo "$(seconds_between "$t0" "$t3") $(seconds_between "$t0" "$t1")" \
    "$(seconds_between "$t1" "$t2") $(seconds_between "$t2" "$t3")"
}

# The like-for-like reference: the same work by a plain Windows program
# under the same Wine, timed inside it. Prints the total and its three
# parts.
work_reference_once() {  # SETUP CONTAINER OUT-DIR
  local times
  rm -rf "$3" && mkdir "$3"
  sync
  warm_memory
  times=$("$root/scripts/wine-run" "$work_exe" "Z:$1" "Z:$2" "Z:$3/install.dat" \
    "Z:$3/GlintframeInst.exe" | tr -d '\r') ||
    { echo "bench-window: kelvo-work-reference failed" >&2; return 1; }
  awk '{t[$1] = $2} END {print t["total"], t["md5"], t["copy"], t["unpack"]}' <<<"$times"
}

# --- the runs ----------------------------------------------------------------

wine_start_once >/dev/null
wine_starts=()
for _ in 1 2 3 4 5; do wine_starts+=("$(wine_start_once)"); done
wine_start=$(median "${wine_starts[@]}")
echo "Wine's start (plain window, median of 5): $wine_start s  [${wine_starts[*]}]"

rows=() like_rows=()
worst_latency=0
worst_own_start=0
for mib in "${sizes[@]}"; do
  installer=$work/installer.exe setup=$work/setup.exe
  make_installer "$installer" "$mib"
  installer_bytes=$(stat -c %s "$installer")
  make_setup "$installer" "$setup"
  setup_bytes=$(stat -c %s "$setup")
  windows_s=() readies=() wholes=() works=() latencies=() references=()
  serials=() md5s=() copies=() unpacks=() work_serials=() work_unpacks=()
  # Each round runs the program and then both references, so that all
  # three meet the disk and the machine in the same state; the ratios are
  # taken round by round. Every writer writes after a delete and a sync: on
  # some disks writing into space never freed since the last sync is
  # several times slower (1 GiB by cp: 0.2 s after a delete, 1.9 s without
  # one).
  for run in $(seq "$runs"); do
    rm -rf "$work/reference"
    dir=$work/run-$mib-$run
    mkdir "$dir"
    ln "$setup" "$dir/GlintframeSetup.exe"
    run_setup "$dir" "$mib"
    windows_s+=("$run_window") readies+=("$run_ready") wholes+=("$run_whole")
    works+=("$(seconds_between "$run_window" "$run_whole")")
    latencies+=("$run_latency")
    printf '%5d MiB run %d: window %s s, files whole %s s (work %s s), ready %s s, longest unanswered %s ms (at %s ms, %s queries)\n' \
      "$mib" "$run" "$run_window" "$run_whole" "${works[-1]}" "$run_ready" "$run_latency" "$run_latency_at" "$run_samples"
    if [ "$run" -eq 1 ]; then
      cmp -s "$dir/GlintframeInst.exe" "$installer" && cmp -s "$dir/install.dat" "$container" ||
        { echo "bench-window: the program's files differ from the wrapped ones" >&2; exit 1; }
    fi
    rm -rf "$dir"

    read -r total md5 copy inflated < <(reference_once "$setup" "$container" "$work/reference")
    references+=("$total")
    printf '%5d MiB reference %d: %s s (md5sum %s, cp %s, inflate %s)\n' \
      "$mib" "$run" "$total" "$md5" "$copy" "$inflated"

    read -r total md5 copy unpacked < <(work_reference_once "$setup" "$container" "$work/reference")
    [ -n "$unpacked" ] && cmp -s "$work/reference/install.dat" "$container" &&
      [ "$(stat -c %s "$work/reference/GlintframeInst.exe")" = "$installer_bytes" ] ||
      { echo "bench-window: kelvo-work-reference failed, or its files differ" >&2; exit 1; }
    serials+=("$total") md5s+=("$md5") copies+=("$copy") unpacks+=("$unpacked")
    work_serials+=("$(awk -v w="${works[-1]}" -v s="$total" 'BEGIN {printf "%.3f", w / s}')")
    work_unpacks+=("$(awk -v w="${works[-1]}" -v u="$unpacked" 'BEGIN {printf "%.3f", w / u}')")
    printf '%5d MiB serial reference %d: %s s (md5 %s, copy %s, unpack %s); work/serial %s, work/unpack %s\n' \
      "$mib" "$run" "$total" "$md5" "$copy" "$unpacked" "${work_serials[-1]}" "${work_unpacks[-1]}"
  done
  rm -rf "$work/reference" "$setup" "$installer" "$container"

  window=$(median "${windows_s[@]}") ready=$(median "${readies[@]}") whole=$(median "${wholes[@]}")
  work_s=$(median "${works[@]}")
  latency=$(largest_of "${latencies[@]}") reference=$(median "${references[@]}")
  serial=$(median "${serials[@]}") md5=$(median "${md5s[@]}") copy=$(median "${copies[@]}")
  unpacked=$(median "${unpacks[@]}")
  own_start=$(seconds_between "$wine_start" "$window")
  worst_latency=$(largest_of "$worst_latency" "$latency")
  worst_own_start=$(largest_of "$worst_own_start" "$own_start")
  rows+=("$(awk -v mib="$mib" -v bytes="$setup_bytes" -v w="$window" -v wine="$wine_start" \
    -v own="$own_start" -v r="$ready" -v f="$whole" -v l="$latency" -v ref="$reference" 'BEGIN {
      printf "%7d MiB  %7.1f MiB  %6.2f s = %.2f + %5.2f  %6.2f s  %6.2f s  %8d ms  %7.2f s  %9.2f  %9.2f",
             mib, bytes / 1048576, w, wine, own, f, r, l, ref, f / ref, r / ref }')")
  work_serial=$(median "${work_serials[@]}") work_unpack=$(median "${work_unpacks[@]}")
  [ "$mib" -ne "$largest" ] || largest_work_ratios="$work_serial $work_unpack"
  like_rows+=("$(awk -v mib="$mib" -v f="$whole" -v w="$work_s" -v s="$serial" -v m="$md5" \
    -v c="$copy" -v u="$unpacked" -v ws="$work_serial" -v wu="$work_unpack" 'BEGIN {
      printf "%7d MiB  %6.2f s = %5.2f + %5.2f + %5.2f  %6.2f s  %6.2f s  %11.2f  %11.2f  %12.2f  %12.2f",
             mib, s, m, c, u, f, w, ws, wu, f / s, f / u }')")
done

echo
echo "payload      setup.exe    window = Wine + program  whole     ready     unanswered  reference  whole/ref  ready/ref"
printf '%s\n' "${rows[@]}"
echo
echo "payload      serial = md5 + copy + unpack      whole     work      work/serial  work/unpack  whole/serial  whole/unpack"
printf '%s\n' "${like_rows[@]}"
echo
awk -v own="$worst_own_start" -v l="$worst_latency" 'BEGIN {
  printf "goal: window within 0.50 s of Wine'"'"'s start: %s (worst %.2f s)\n", own <= 0.5 ? "met" : "missed", own
  printf "goal: every query answered within 250 ms: %s (worst %d ms)\n", l <= 250 ? "met" : "missed", l }'
read -r work_serial work_unpack <<<"$largest_work_ratios"
awk -v mib="$largest" -v s="$work_serial" -v u="$work_unpack" 'BEGIN {
  printf "goal (%d MiB): work at most 0.85x the serial reference: %s (%.2f)\n", mib, s <= 0.85 ? "met" : "missed", s
  printf "goal (%d MiB): work at most 1.15x the unpacking alone: %s (%.2f)\n", mib, u <= 1.15 ? "met" : "missed", u }'

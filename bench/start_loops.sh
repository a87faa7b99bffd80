#!/usr/bin/env bash
# Many starts of the release program under Xvfb against a daemon of demo torrents: --starts
# starts of the window (shown, then closed as the window manager's close button does) and as
# many of the benchmark mode, spread over --parallel virtual displays at once. Every start must
# end with status 0; the figures are the starts and the failures of each kind, and each failure
# is told with the end of its standard error and, where the program left a core dump, the
# stacks of its threads (the build is run.sh's: optimised, with debug information).
#
#   bash bench/start_loops.sh [--starts 500] [--parallel 3] [--no-build]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

out="$root/build/release"
build=1
starts=500
parallel=3
while [ $# -gt 0 ]; do
  case "$1" in
    --starts) starts="$2"; shift 2 ;;
    --parallel) parallel="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: bash bench/start_loops.sh [--starts N] [--parallel N] [--no-build]" >&2; exit 2 ;;
  esac
done

if [ "$build" = 1 ]; then
  bash scripts/setup.sh >/dev/null
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_BUILD_TESTS=ON \
    -DQUILLET_BUILD_BENCH=ON >/dev/null
  cmake --build "$out" -j "$(nproc)" --target start_loops quillet >/dev/null
fi

logs="$(mktemp -d "${TMPDIR:-/tmp}/quillet-start-loops.XXXXXX")"
ulimit -c unlimited 2>/dev/null || true
status=0
for mode in window measure; do
  flag=()
  [ "$mode" = measure ] && flag=(--measure)
  pids=()
  for ((i = 0; i < parallel; i++)); do
    share=$(((starts + i) / parallel))
    # Each in a folder of its own, where a crashed program's core dump lands.
    mkdir -p "$logs/$mode-$i"
    (cd "$logs/$mode-$i" && exec "$out/bench/view/start_loops" --starts "$share" "${flag[@]}") \
      > "$logs/$mode-$i.log" 2>&1 &
    pids+=($!)
  done
  for pid in "${pids[@]}"; do
    wait "$pid" || status=1
  done
  cat "$logs/$mode"-*.log | grep -v '^\(window\|measure\) starts=' || true
  for core in "$logs/$mode"-*/core*; do
    [ -f "$core" ] || continue
    echo "== $core"
    gdb -batch -ex "thread apply all bt 20" "$out/gui/quillet" "$core" 2>/dev/null | grep -v '^\[New LWP' | head -200
  done
  awk -v mode="$mode" '/ starts=/ { split($2, s, "="); split($3, f, "="); n += s[2]; bad += f[2] }
    END { printf "%s: %d starts, %d failed\n", mode, n, bad }' "$logs/$mode"-*.log
done
if [ "$status" = 0 ]; then rm -rf "$logs"; else echo "logs kept in $logs"; fi
exit "$status"

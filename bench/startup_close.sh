#!/usr/bin/env bash
# Start-up and closing of the release program under Xvfb against daemons that never answer:
# "window built" to "window shown" over --launches launches against an address that drops
# packets (aim: under 200 ms every time), and the close request to the end of the process with a
# connection attempt, a TLS handshake, a stalled call or the Servers dialog's probes in flight
# (aim: under 500 ms every time). The tests do not time closing, they check that it ends the
# program: how long it takes is measured here and printed beside its aim.
#
#   bash bench/startup_close.sh [--launches 20] [--closes 5] [--no-build]
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

out="$root/build/bench"
build=1
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --launches|--closes) args+=("$1" "$2"); shift 2 ;;
    --no-build) build=0; shift ;;
    *) echo "usage: bash bench/startup_close.sh [--launches N] [--closes N] [--no-build]" >&2; exit 2 ;;
  esac
done

if [ "$build" = 1 ]; then
  bash scripts/setup.sh >/dev/null
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=ON \
    -DQUILLET_BUILD_BENCH=ON >/dev/null
  cmake --build "$out" -j "$(nproc)" --target bench_startup_close quillet >/dev/null
fi
"$out/bench/view/bench_startup_close" "${args[@]}"

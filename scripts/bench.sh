#!/usr/bin/env bash
# Builds the benchmarks in release mode and runs each of them (or those named as arguments).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh
build="$root/build/bench"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUILLET_BUILD_TESTS=ON -DQUILLET_BUILD_BENCH=ON
cmake --build "$build" -j "$(nproc)"
if [ $# -gt 0 ]; then
  benches=("$@")
else
  mapfile -t benches < <(find "$build/bench" -maxdepth 3 -type f -executable -name 'bench_*' | sort)
fi
for b in "${benches[@]}"; do
  echo "== $(basename "$b")"
  "$b"
done

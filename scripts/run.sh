#!/usr/bin/env bash
# Sets the machine up, builds the program and starts it against a demo daemon on loopback.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"
bash scripts/setup.sh

build="$root/build/release"
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUILLET_BUILD_TESTS=ON
cmake --build "$build" -j "$(nproc)" --target quillet quillet-demo-daemon

demo="$(mktemp -d "${TMPDIR:-/tmp}/quillet-demo.XXXXXX")"
cleanup() { [ -n "${daemon_pid:-}" ] && kill "$daemon_pid" 2>/dev/null; rm -rf "$demo"; }
trap cleanup EXIT
"$build/tests/support/quillet-demo-daemon" --torrents "${QUILLET_DEMO_TORRENTS:-3000}" \
  --dir "$demo" --write-gui-config "$demo/config/quillet/gui.toml" > "$demo/daemon.out" &
daemon_pid=$!
for _ in $(seq 1 100); do
  [ -s "$demo/config/quillet/gui.toml" ] && break
  sleep 0.1
done
if [ ! -s "$demo/config/quillet/gui.toml" ]; then
  echo "run: the demo daemon did not start" >&2
  cat "$demo/daemon.out" >&2
  exit 1
fi
cat "$demo/daemon.out"
# The window reads the demo's gui.toml from the temporary folder, never the user's own.
XDG_CONFIG_HOME="$demo/config" "$build/gui/quillet" "$@"

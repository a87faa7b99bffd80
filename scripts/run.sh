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
# The demo's gui.toml lives in the user's state folder, never beside the user's own: the demo
# daemon writes its server into it at each run, and the theme, accent and language chosen in an
# earlier run stay.
state_home="${XDG_STATE_HOME:-}"
[[ "$state_home" == /* ]] || state_home="${HOME:?HOME is not set}/.local/state"
state="$state_home/quillet-demo"
"$build/tests/support/quillet-demo-daemon" --torrents "${QUILLET_DEMO_TORRENTS:-3000}" \
  --dir "$demo" --write-gui-config "$state/quillet/gui.toml" > "$demo/daemon.out" &
daemon_pid=$!
# Its last line comes once its gui.toml is written.
for _ in $(seq 1 100); do
  grep -q '^CA file: ' "$demo/daemon.out" 2>/dev/null && break
  kill -0 "$daemon_pid" 2>/dev/null || break
  sleep 0.1
done
if ! grep -q '^CA file: ' "$demo/daemon.out" 2>/dev/null; then
  echo "run: the demo daemon did not start" >&2
  cat "$demo/daemon.out" >&2
  exit 1
fi
cat "$demo/daemon.out"
XDG_CONFIG_HOME="$state" "$build/gui/quillet" "$@"

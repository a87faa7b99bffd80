#!/usr/bin/env bash
# Installs what the build, the tests and the program need on a Debian 12 machine; safe to run again.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake ninja-build pkg-config git ca-certificates openssl
  qt6-base-dev qt6-wayland libgtk-3-dev
  libgrpc++-dev libprotobuf-dev protobuf-compiler protobuf-compiler-grpc
  libssl-dev libcurl4-openssl-dev libtomlplusplus-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xauth libx11-dev libxtst-dev
  clang-format
)
# Node.js and npm fetch the fonts; a machine that already has them (from any source) keeps its own.
command -v npm >/dev/null 2>&1 || packages+=(nodejs npm)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing Debian packages: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
else
  echo "setup: Debian packages already installed"
fi

# Fonts: IBM Plex Sans and Font Awesome 6 Free Solid, from the npm registry into the build tree.
fonts="$root/build/fonts"
plex_version=1.1.0
fa_version=6.7.2
stamp="$fonts/.versions"
want="plex-sans@$plex_version (ttf) fontawesome-free@$fa_version"
if [ -f "$stamp" ] && [ "$(cat "$stamp")" = "$want" ]; then
  echo "setup: fonts already in $fonts"
else
  echo "setup: fetching fonts ($want) into $fonts"
  work="$root/build/fonts-npm"
  rm -rf "$work"
  mkdir -p "$work" "$fonts"
  (cd "$work" && npm install --silent --no-audit --no-fund --no-save --ignore-scripts \
      "@ibm/plex-sans@$plex_version" "@fortawesome/fontawesome-free@$fa_version" >/dev/null)
  plex="$work/node_modules/@ibm/plex-sans"
  fa="$work/node_modules/@fortawesome/fontawesome-free"
  # The WOFF fonts are unpacked once here, so the program never unpacks a font at run time.
  for weight in Regular Medium SemiBold; do
    src=$(find "$plex" -type f -path "*/complete/woff/*" -name "IBMPlexSans-$weight.woff" | head -n 1)
    [ -n "$src" ] || { echo "setup: IBMPlexSans-$weight.woff not found in @ibm/plex-sans" >&2; exit 1; }
    node "$root/scripts/woff-to-ttf.js" "$src" "$fonts/IBMPlexSans-$weight.ttf"
  done
  cp "$fa/webfonts/fa-solid-900.ttf" "$fonts/fa-solid-900.ttf"
  find "$plex" -maxdepth 1 -iname 'LICENSE*' -exec cp {} "$fonts/LICENSE-IBM-Plex.txt" \;
  find "$fa" -maxdepth 1 -iname 'LICENSE*' -exec cp {} "$fonts/LICENSE-Font-Awesome.txt" \;
  rm -rf "$work"
  echo "$want" > "$stamp"
fi
echo "setup: done"

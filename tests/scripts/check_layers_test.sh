#!/usr/bin/env bash
# The layer check on a small tree of its own: a settings file that includes the app layer is
# refused however the include is written, and a file that keeps to its layer passes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/docs" "$tree/gui/src/app" "$tree/gui/src/settings" "$tree/gui/src/types"
cp "$root/docs/ARCHITECTURE.md" "$tree/docs/"
echo '#pragma once' > "$tree/gui/src/app/app.hpp"
echo '#pragma once' > "$tree/gui/src/types/records.hpp"
git -C "$tree" init -q

failed=0
# check NAME EXPECTED TEXT LINE...: the probe file holds the lines; EXPECTED is "pass", or a
# text the refusal must contain.
check() {
  local name=$1 expected=$2
  shift 2
  printf '%s\n' "$@" > "$tree/gui/src/settings/probe.cpp"
  git -C "$tree" add -A
  local out status=0
  out=$(bash "$root/scripts/check-layers.sh" "$tree" 2>&1) || status=$?
  if [ "$expected" = pass ]; then
    [ "$status" -eq 0 ] || { echo "FAIL $name: refused: $out"; failed=1; }
  elif [ "$status" -eq 0 ]; then
    echo "FAIL $name: passed"; failed=1
  elif [[ "$out" != *"$expected"* ]]; then
    echo "FAIL $name: says \"$out\", not \"$expected\""; failed=1
  fi
}

app="app/app.hpp (app), which gui/src/settings/ may not use"
check "its own layer" pass '#include "types/records.hpp"' '#include <vector>' '#include <unistd.h>'
check "indented" "$app" '  #include "app/app.hpp"'
check "blanks after #" "$app" '#  include "app/app.hpp"'
check "angled" "$app" '#include <app/app.hpp>'
check "through a macro" "through a macro" '#define APP "app/app.hpp"' '#include APP'
check "a .. part" '".."' '#include "types/../app/app.hpp"'
check "a Qt header by its file name" "(Qt)" '#include <qstring.h>'
check "a header of gRPC's own libraries" "(grpc++)" '#include <absl/strings/str_cat.h>'
check "an unknown library" "no library" '#include <zlib.h>'
[ "$failed" -eq 0 ] && echo "check-layers: every way around it is refused"
exit "$failed"

#!/usr/bin/env bash
# Fails when a source file includes from a folder or library its layer may not use, as the table
# "Folders as layers" in docs/ARCHITECTURE.md states it.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."

folders=(base protocol client i18n telemetry tomledit gui/src)
gui_units=$(cd gui/src && find . -mindepth 1 -maxdepth 2 -type d | sed 's|^\./||' | tr '\n' ' ')

# The table's rows: "prefix<TAB>allowed units", one line per folder named in its first column.
rows=$(awk -F'|' '
  /^## Folders as layers/ { on = 1; next }
  on && /^## / { exit }
  on && /^\| `/ {
    allowed = ""
    n = split($4, parts, "`")
    for (i = 2; i <= n; i += 2) allowed = allowed " " parts[i]
    m = split($2, names, "`")
    for (i = 2; i <= m; i += 2) print names[i] "\t" allowed
  }' docs/ARCHITECTURE.md)
[ -n "$rows" ] || { echo "check-layers: no table under \"Folders as layers\" in docs/ARCHITECTURE.md" >&2; exit 1; }

git ls-files "${folders[@]}" | grep -E '\.(cpp|hpp|h)$' | xargs grep -Hn '^#include' |
awk -v rows="$rows" -v gui_units="$gui_units" '
  BEGIN {
    nrows = split(rows, lines, "\n")
    for (i = 1; i <= nrows; i++) { split(lines[i], f, "\t"); prefix[i] = f[1]; allowed[i] = " " f[2] " " }
    n = split(gui_units, g, " ")
    for (i = 1; i <= n; i++) is_gui[g[i]] = 1
    bad = 0
  }
  function row_of(file,   i, best, len) {
    best = 0; len = 0
    for (i = 1; i <= nrows; i++) {
      p = prefix[i]; sub(/\/$/, "", p)
      if ((file == p || index(file, p "/") == 1) && length(p) > len) { best = i; len = length(p) }
    }
    return best
  }
  function own_unit(file,   parts) {
    if (index(file, "gui/src/") != 1) { split(file, parts, "/"); return parts[1] }
    split(substr(file, 9), parts, "/")
    if (parts[1] == "screens" && parts[2] == "settings" && parts[3] != "") return "screens/settings"
    return parts[3] == "" && parts[2] == "" ? "main" : parts[1]
  }
  function unit_of(target, quoted,   parts) {
    if (!quoted) {
      if (target ~ /^Q[A-Za-z]+($|\/)/) return "Qt"
      if (target ~ /^toml\+\+\//) return "toml++"
      if (target ~ /^grpc(pp)?\//) return "grpc++"
      if (target ~ /^openssl\//) return "OpenSSL"
      if (target ~ /^curl\//) return "libcurl"
      if (target ~ /^(gtk|gdk|glib|gio)/) return "GTK"
      if (target ~ /^google\/protobuf\//) return "protobuf"
      return ""
    }
    if (target ~ /^quillet\/[a-z0-9_]+\//) { split(target, parts, "/"); return parts[2] }
    if (target !~ /\//) return "."
    split(target, parts, "/")
    if (parts[1] == "screens" && parts[2] == "settings" && parts[3] != "") return "screens/settings"
    return (parts[1] in is_gui) ? parts[1] : "?" target
  }
  {
    colon = index($0, ":"); file = substr($0, 1, colon - 1)
    rest = substr($0, colon + 1); colon = index(rest, ":"); line = substr(rest, 1, colon - 1)
    text = substr(rest, colon + 1)
    if (!match(text, /[<"][^>"]+[>"]/)) next
    quoted = substr(text, RSTART, 1) == "\""
    target = substr(text, RSTART + 1, RLENGTH - 2)
    unit = unit_of(target, quoted)
    if (unit == "" || unit == ".") next
    r = row_of(file)
    if (r == 0) { print file ": no row of the layer table holds this file"; bad = 1; next }
    if (unit == own_unit(file) || index(allowed[r], " " unit " ") > 0) next
    print file ":" line ": includes " target " (" unit "), which " prefix[r] " may not use"
    bad = 1
  }
  END { exit bad }'

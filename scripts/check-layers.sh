#!/usr/bin/env bash
# Fails when a source file includes from a folder or library its layer may not use, as the table
# "Folders as layers" in docs/ARCHITECTURE.md states it.
#
#   check-layers.sh [TREE]    (default: this repository)
#
# Includes are read as the preprocessor reads them: "#" and "include" may have blanks before and
# between them, a backslash at a line's end continues it, a quoted name is looked up beside the
# including file first and then on the include path, an angled one on the include path alone.
# An include through a macro and a name with a ".." part are refused, since the check cannot
# tell where they lead; so is a header of a library the check does not know.
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"

folders=(base protocol client i18n telemetry tomledit gui/src)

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

# Every file of the tree, so that a name can be looked up where the compiler would find it.
tree_files=$(git ls-files)
git ls-files "${folders[@]}" | grep -E '\.(cpp|hpp|h)$' |
awk -v rows="$rows" -v tree_files="$tree_files" '
  BEGIN {
    nrows = split(rows, lines, "\n")
    for (i = 1; i <= nrows; i++) { split(lines[i], f, "\t"); prefix[i] = f[1]; allowed[i] = " " f[2] " " }
    n = split(tree_files, t, "\n")
    for (i = 1; i <= n; i++) in_tree[t[i]] = 1
    # The include path of the project own code, in the order the targets give it.
    nsearch = split("gui/src base/include protocol/include client/include i18n/include " \
                    "telemetry/include tomledit/include", search, " ")
    # Headers of the C library and the operating system, which every layer may use.
    nsys = split("assert complex ctype errno fenv float inttypes iso646 limits locale math " \
                 "setjmp signal stdalign stdarg stdatomic stdbool stddef stdint stdio stdlib " \
                 "stdnoreturn string tgmath threads time uchar wchar wctype aio alloca argp " \
                 "byteswap cpio dirent dlfcn elf endian err error execinfo features fnmatch ftw " \
                 "fcntl getopt glob grp iconv ifaddrs langinfo libgen link malloc mntent mqueue netdb " \
                 "nl_types paths poll pthread pty pwd regex sched search semaphore shadow spawn " \
                 "strings sysexits syslog termios ucontext ulimit unistd utime utmp utmpx " \
                 "wordexp cxxabi unwind", sys, " ")
    for (i = 1; i <= nsys; i++) is_system[sys[i] ".h"] = 1
    bad = 0
  }
  function row_of(file,   i, best, len, p) {
    best = 0; len = 0
    for (i = 1; i <= nrows; i++) {
      p = prefix[i]; sub(/\/$/, "", p)
      if ((file == p || index(file, p "/") == 1) && length(p) > len) { best = i; len = length(p) }
    }
    return best
  }
  # The unit a file of the tree belongs to: its library, or its folder under gui/src.
  function unit_of_path(path,   parts, n) {
    n = split(path, parts, "/")
    if (path == "gui/src/main.cpp") return "main"
    if (parts[1] == "gui" && parts[2] == "src" && n > 3) {
      if (parts[3] == "screens" && parts[4] == "settings" && n > 4) return "screens/settings"
      return parts[3]
    }
    if (n > 1 && (parts[1] == "base" || parts[1] == "protocol" || parts[1] == "client" ||
                  parts[1] == "i18n" || parts[1] == "telemetry" || parts[1] == "tomledit"))
      return parts[1]
    return "?" path
  }
  # The library a header outside the tree belongs to; "" for the standard library and the
  # operating system; "?" for a library this check does not know.
  function library_of(target) {
    if (target ~ /^Q[A-Za-z0-9]*$/ || target ~ /^Qt[A-Za-z0-9]*\// || target ~ /^q[a-z0-9_]*\.h$/)
      return "Qt"
    if (target ~ /^toml\+\+\//) return "toml++"
    if (target ~ /^(grpc|grpcpp|grpc\+\+|absl|upb|re2)\//) return "grpc++"
    if (target ~ /^openssl\//) return "OpenSSL"
    if (target ~ /^curl\//) return "libcurl"
    if (target ~ /^(gtk|gdk|gdk-pixbuf|glib|gio|gobject|gmodule|pango|cairo|atk)\// ||
        target ~ /^(glib|glib-object|gmodule|cairo|gdk-pixbuf)\.h$/) return "GTK"
    if (target ~ /^google\/protobuf\//) return "protobuf"
    if (target ~ /^quillet\/[a-z0-9_]+\//) { split(target, parts, "/"); return parts[2] }
    if (target ~ /^[a-z_0-9]+$/ || is_system[target]) return ""
    if (target ~ /^(sys|bits|netinet|netinet6|arpa|net|linux|asm|asm-generic|scsi)\//) return ""
    return "?"
  }
  function report(file, line, text) {
    print file ":" line ": " text
    bad = 1
  }
  # One directive: where the name leads and whether the file layer may use it.
  function check(file, line, rest,   quoted, end_at, target, dir, path, unit, i, r) {
    sub(/^[ \t]+/, "", rest)
    quoted = substr(rest, 1, 1) == "\""
    end_at = index(substr(rest, 2), quoted ? "\"" : ">")
    if ((!quoted && substr(rest, 1, 1) != "<") || end_at == 0) {
      report(file, line, "includes through a macro or an unreadable name (" rest \
             "), which the layer check cannot follow")
      return
    }
    target = substr(rest, 2, end_at - 1)
    while (substr(target, 1, 2) == "./") target = substr(target, 3)
    gsub(/\/(\.\/)+/, "/", target)
    if (target == ".." || target ~ /^\.\.\// || target ~ /\/\.\.\// || target ~ /\/\.\.$/) {
      report(file, line, "includes " target ", whose \"..\" the layer check refuses")
      return
    }
    unit = ""
    path = ""
    if (quoted) {
      dir = file; sub(/\/[^\/]*$/, "", dir)
      if (in_tree[dir "/" target]) path = dir "/" target
    }
    for (i = 1; i <= nsearch && path == ""; i++) {
      if (in_tree[search[i] "/" target]) path = search[i] "/" target
    }
    if (path != "") {
      unit = unit_of_path(path)
    } else {
      unit = library_of(target)
      if (unit == "?" && quoted && target !~ /\//) return  # a header generated beside it
      if (unit == "?") {
        report(file, line, "includes " target ", a header of no library the layer table knows")
        return
      }
    }
    if (unit == "") return
    r = row_of(file)
    if (r == 0) { report(file, line, "no row of the layer table holds this file"); return }
    if (unit == unit_of_path(file) || index(allowed[r], " " unit " ") > 0) return
    report(file, line, "includes " target " (" unit "), which " prefix[r] " may not use")
  }
  {
    file = $0
    number = 0
    text = ""
    while ((getline part < file) > 0) {
      number++
      # A backslash at the end joins the next line, before the directive is read.
      if (part ~ /\\$/) { if (text == "") start = number; text = text substr(part, 1, length(part) - 1); continue }
      if (text != "") { part = text part; text = "" } else start = number
      if (part !~ /^[ \t]*#[ \t]*(include|include_next|import)([^A-Za-z0-9_]|$)/) continue
      sub(/^[ \t]*#[ \t]*(include_next|include|import)/, "", part)
      check(file, start, part)
    }
    close(file)
  }
  END { exit bad }'

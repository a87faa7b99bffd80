#!/usr/bin/env bash
# Fails when a source file includes from a folder or library its layer may not use, as the table
# "Folders as layers" in docs/ARCHITECTURE.md states it.
#
#   check-layers.sh [TREE]    (default: this repository)
#
# Includes are read as the compiler reads them. A backslash at a line's end, blanks after it
# included, joins the next line first. Comments count as blanks, also where they span lines, and
# what lies in a comment, a string or a character literal (raw strings too) is no directive. A
# directive starts with "#" or its digraph "%:" as the first thing on its line, and blanks and
# comments may stand before it, after it and before the header's name; a UTF-8 byte-order mark at
# the start of a file is skipped. A quoted name is looked up beside the including file first, then
# on the include path, then as an angled one, which is looked up on the include path and else
# names a library's header. An include through a macro and a name with a ".." part are refused,
# since the check cannot tell where they lead; so is a header of a library the check does not
# know, and a symbolic link in the folders, through which the compiler reads another file.
#
# Every text file of the layers' folders is read, whatever its ending, except the files of other
# tools (CMake, TOML, Markdown); those too once a file read includes them.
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
# The symbolic links in the layers' folders.
links=$(git ls-files -s -- "${folders[@]}" | awk '$1 == "120000" { sub(/^[^\t]*\t/, ""); print }')
{ git grep -I -l -e '' -- "${folders[@]}" || true; } |
  { grep -vE '(^|/)CMakeLists\.txt$|\.(cmake|toml|md)$' || true; } |
awk -v rows="$rows" -v tree_files="$tree_files" -v links="$links" '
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
    # A symbolic link makes the compiler read another file under its own name, which could
    # be one of a folder the layer may not use: the folders keep none.
    n = split(links, t, "\n")
    for (i = 1; i <= n; i++) report(t[i], 0, "is a symbolic link, which the layer check refuses")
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
    print file (line > 0 ? ":" line : "") ": " text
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
      # What a layer includes is read as well, whatever kind of file it is.
      if (!(path in listed) && row_of(path) > 0) { queue[++queued] = path; listed[path] = 1 }
    } else {
      # A quoted name found nowhere in the tree is looked up as an angled one, so it names a
      # header of a library; what AUTOMOC writes for a file belongs to Qt.
      unit = library_of(target)
      if (quoted && (target ~ /^[A-Za-z0-9_]+\.moc$/ || target ~ /^moc_[A-Za-z0-9_]+\.cpp$/)) unit = "Qt"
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
  # Reads one file and checks each of its include directives.
  function read_file(file,   part, number, line, start, state, at_start, directive, at, delimiter,
                     n, i, c, j, run, name, header) {
    number = 0
    state = "code"      # or "comment" (a block comment), "raw" (a raw string)
    at_start = 1        # nothing but blanks and comments since the last new line
    directive = 0       # 1: after "#", before its name; 2: after "include", before the header
    while ((getline part < file) > 0) {
      number++
      start = number
      # The compiler skips a UTF-8 byte-order mark at the start of a file.
      if (number == 1) sub(/^\357\273\277/, "", part)
      # A backslash at the end, blanks after it too, joins the next line.
      while (match(part, /\\[ \t\f\v\r]*$/) && (getline line < file) > 0) {
        number++
        part = substr(part, 1, RSTART - 1) line
      }
      n = length(part)
      i = 1
      while (i <= n) {
        if (state == "comment") {
          j = index(substr(part, i), "*/")
          if (j == 0) { i = n + 1; break }
          i += j + 1; state = "code"; continue
        }
        if (state == "raw") {
          j = index(substr(part, i), ")" delimiter "\"")
          if (j == 0) { i = n + 1; break }
          i += j + length(delimiter) + 1; state = "code"; at_start = 0; continue
        }
        c = substr(part, i, 1)
        if (c ~ /[ \t\f\v\r]/) { i++; continue }
        if (c == "/" && substr(part, i + 1, 1) == "*") { state = "comment"; i += 2; continue }
        if (c == "/" && substr(part, i + 1, 1) == "/") break
        if (directive == 1) {
          directive = 0
          if (match(substr(part, i), /^[A-Za-z_][A-Za-z0-9_]*/)) {
            name = substr(part, i, RLENGTH)
            i += RLENGTH
            if (name == "include" || name == "include_next" || name == "import") directive = 2
            continue
          }
        } else if (directive == 2) {
          directive = 0
          # The header name as the directive holds it: up to its closing mark, else the rest.
          if (c == "<" || c == "\"") {
            j = index(substr(part, i + 1), c == "<" ? ">" : "\"")
            header = j > 0 ? substr(part, i, j + 1) : substr(part, i)
          } else {
            header = substr(part, i)
          }
          check(file, at, header)
          i += length(header)
          continue
        }
        if (at_start) {
          at_start = 0
          if ((c == "#" && substr(part, i + 1, 1) != "#") ||
              (c == "%" && substr(part, i + 1, 1) == ":" && substr(part, i + 2, 2) != "%:")) {
            directive = 1; at = start
            i += c == "#" ? 1 : 2
            continue
          }
        }
        # Code: go to the next mark that may begin a comment, a string or a character.
        if (c !~ /[\/"'\'']/) {
          if (!match(substr(part, i + 1), /[\/"'\'']/)) { i = n + 1; break }
          i += RSTART
          continue
        }
        if (c == "/") { i++; continue }
        run = ""
        if (match(substr(part, 1, i - 1), /[A-Za-z0-9_]+$/)) run = substr(part, RSTART, RLENGTH)
        if (c == "'\''" && run != "" && run !~ /^(u8|u|U|L)$/) { i++; continue }  # 1'\''000
        if (c == "\"" && run ~ /^(u8|u|U|L)?R$/ && match(substr(part, i + 1), /^[^ ()\\\t\f\v]*\(/)) {
          delimiter = substr(part, i + 1, RLENGTH - 1)
          i += RLENGTH + 1; state = "raw"; continue
        }
        # A string or a character literal, to its closing mark or the end of the line.
        for (i++; i <= n; i++) {
          if (substr(part, i, 1) == "\\") { i++; continue }
          if (substr(part, i, 1) == c) { i++; break }
        }
      }
      # A new line outside a comment or a raw string ends the directive.
      if (state == "code") {
        if (directive == 2) check(file, at, "")
        directive = 0
        at_start = 1
      }
    }
    close(file)
  }
  { queue[++queued] = $0; listed[$0] = 1 }
  END {
    for (q = 1; q <= queued; q++) read_file(queue[q])
    exit bad
  }'

#!/usr/bin/env bash
# The layer check on a small tree of its own: a settings file that includes the app layer is
# refused however the include is written, whatever the file's ending and through a symbolic link,
# and a file that keeps to its layer passes, also with the app layer's name in comments and
# strings.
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
app="app/app.hpp (app), which gui/src/settings/ may not use"
compiler=$(command -v g++ || command -v c++ || true)
# Whether the compiler's preprocessor reads gui/src/app/app.hpp for the file: every spelling the
# check refuses as an include of the app layer is one the compiler takes as such, and every text
# the check lets pass is one it does not.
# The files the compiler reads for a file, each as its real path where it exists.
compiler_reads() {
  local name
  for name in $("$compiler" -x c++ -std=c++20 -M -MG -I "$tree/gui/src" "$1" 2>/dev/null); do
    case $name in *: | \\) continue ;; esac
    if [ -e "$name" ]; then realpath "$name"; else echo "$name"; fi
  done
}
compiler_includes_app() {
  compiler_reads "$1" | grep -q 'gui/src/app/app\.hpp$'
}

# check NAME EXPECTED LINE...: the probe file (gui/src/settings/$probe) holds the lines, where a
# "\n" is a new line; EXPECTED is "pass", or a text the refusal must contain.
probe=probe.cpp
check() {
  local name=$1 expected=$2 file="$tree/gui/src/settings/$probe"
  shift 2
  rm -f "$tree"/gui/src/settings/probe*
  printf '%b\n' "$@" > "$file"
  git -C "$tree" add -A
  if [ -n "$compiler" ] && [ "$probe" != CMakeLists.txt ]; then
    if [ "$expected" = "$app" ] && ! compiler_includes_app "$file"; then
      echo "FAIL $name: the compiler does not include app/app.hpp there"; failed=1
    elif [ "$expected" = pass ] && compiler_includes_app "$file"; then
      echo "FAIL $name: the compiler includes app/app.hpp there"; failed=1
    fi
  fi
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

check "its own layer" pass '#include "types/records.hpp"' '#include <vector>' '#include <unistd.h>'
check "indented" "$app" '  #include "app/app.hpp"'
check "blanks after #" "$app" '#  include "app/app.hpp"'
check "form feed and tab" "$app" '\f#\tinclude\t"app/app.hpp"'
check "angled" "$app" '#include <app/app.hpp>'
check "include_next" "$app" '#include_next <app/app.hpp>'
check "import" "$app" '#import "app/app.hpp"'
check "through a macro" "through a macro" '#define APP "app/app.hpp"' '#include APP'
check "no header name" "through a macro" '#include // app/app.hpp'
check "a .. part" '".."' '#include "types/../app/app.hpp"'
check "a Qt header by its file name" "(Qt)" '#include <qstring.h>'
check "a header of gRPC's own libraries" "(grpc++)" '#include <absl/strings/str_cat.h>'
check "an unknown library" "no library" '#include <zlib.h>'
# Quoted, a name found nowhere in the tree is the library's header the angled name reads.
check "an unknown library, quoted" "no library" '#include "zlib.h"'
if [ -n "$compiler" ]; then
  printf '#include "zlib.h"\n' > "$tree/gui/src/settings/probe.cpp"
  quoted=$(compiler_reads "$tree/gui/src/settings/probe.cpp")
  printf '#include <zlib.h>\n' > "$tree/gui/src/settings/probe.cpp"
  [ "$quoted" = "$(compiler_reads "$tree/gui/src/settings/probe.cpp")" ] ||
    { echo "FAIL an unknown library, quoted: the compiler reads another header for it"; failed=1; }
fi
check "a byte-order mark" "$app" '\xEF\xBB\xBF#include "app/app.hpp"'

# The digraph of "#".
check "digraph" "$app" '%:include "app/app.hpp"'
check "digraph with blanks" "$app" '  %:  include <app/app.hpp>'
# Comments are blanks, before "#", after it, before the name, and over more than one line.
check "comments around the directive" "$app" '/* x */ # /* y */ include <app/app.hpp>'
check "comments around the digraph" "$app" '/* x */ %: /* y */ include /* z */ "app/app.hpp" // w'
check "a comment over lines before #" "$app" '/* a\nb */ #include "app/app.hpp"'
check "a comment over lines in the directive" "$app" '# /* a\nb */ include /* c\nd */ <app/app.hpp>'
# A backslash at a line's end joins the next line, also with blanks after it.
check "continued after #" "$app" '#\\\ninclude "app/app.hpp"'
check "continued in the name" "$app" '#inc\\ \t\nlude <app/app.hpp>'
check "continued digraph" "$app" '%\\\n:include <app/app.hpp>'
check "continued comment" "$app" '/\\\n* x *\\\n/ #include <app/app.hpp>'
check "CRLF lines" "$app" '#include <vector>\r\n#include "app/app.hpp"\r'
# Marks of comments in strings and characters begin no comment that could hide an include.
check "a comment mark in a string" "$app" 'auto s = "/*";' '#include "app/app.hpp"' 'auto t = "*/";'
check "a quote in a character" "$app" "char c = '\"';" '#include "app/app.hpp"' 'auto t = "";'
check "a raw string with a quote" "$app" 'auto s = R"(")"; auto t = "/*";' '#include "app/app.hpp"' \
  'auto u = "*/";'
check "a raw string with a comment mark" "$app" 'auto s = u8R"x(/*)x";' '#include "app/app.hpp"' '//*/'
check "digit separators" "$app" "int n = 1'000; auto s = \"'/*\";" '#include "app/app.hpp"' \
  'auto t = "*/";'
# No directive: in a comment, a string or a raw string, or after code on its line.
check "in comments and strings" pass '/*' '#include "app/app.hpp"' '*/' '// #include "app/app.hpp"' \
  'auto s = R"x(' '#include "app/app.hpp"' ')x";' '#define S "a\\' '#include "app/app.hpp"' \
  'int x; /* a\nb */ #include "app/app.hpp"' '##include "app/app.hpp"' '%:%:include "app/app.hpp"'

# Files of every ending are read, and so is any file a layer includes.
for ending in .inc .ipp .tpp .cc .cxx .h .hh "" .cpp.in; do
  probe="probe$ending" check "a file ending in \"$ending\"" "$app" '#include "app/app.hpp"'
done
probe=CMakeLists.txt check "a CMake comment" pass '# include "app/app.hpp"'
rm "$tree/gui/src/settings/CMakeLists.txt"
# A TOML file included from a source is read as the compiler reads it.
rm -f "$tree"/gui/src/settings/probe*
echo '#include "probe.toml"' > "$tree/gui/src/settings/probe.cpp"
echo '#include "app/app.hpp"' > "$tree/gui/src/settings/probe.toml"
git -C "$tree" add -A
if [ -n "$compiler" ] && ! compiler_includes_app "$tree/gui/src/settings/probe.cpp"; then
  echo "FAIL an included TOML file: the compiler does not include app/app.hpp there"; failed=1
fi
status=0
out=$(bash "$root/scripts/check-layers.sh" "$tree" 2>&1) || status=$?
if [ "$status" -eq 0 ] || [[ "$out" != *"gui/src/settings/probe.toml:1: includes $app"* ]]; then
  echo "FAIL an included TOML file: says \"$out\""; failed=1
fi
# A header tracked as a symbolic link into the app layer, and a folder linked there.
for link in probe.hpp:../app/app.hpp probe_dir/app.hpp:../app; do
  name=${link%%:*} name=${name%%/*} target=${link#*:}
  rm -rf "$tree"/gui/src/settings/probe*
  ln -s "$target" "$tree/gui/src/settings/$name"
  echo "#include \"${link%%:*}\"" > "$tree/gui/src/settings/probe.cpp"
  git -C "$tree" add -A
  if [ -n "$compiler" ] && ! compiler_includes_app "$tree/gui/src/settings/probe.cpp"; then
    echo "FAIL a link $name: the compiler does not include app/app.hpp there"; failed=1
  fi
  status=0
  out=$(bash "$root/scripts/check-layers.sh" "$tree" 2>&1) || status=$?
  if [ "$status" -eq 0 ] || [[ "$out" != *"gui/src/settings/$name: is a symbolic link"* ]]; then
    echo "FAIL a link $name: says \"$out\""; failed=1
  fi
done
rm -rf "$tree"/gui/src/settings/probe*
git -C "$tree" add -A

[ "$failed" -eq 0 ] && echo "check-layers: every way around it is refused"
exit "$failed"

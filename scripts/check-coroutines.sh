#!/usr/bin/env bash
# Fails when a co_await expression makes a temporary that GCC 12 destroys twice, as
# client/include/quillet/client/async.hpp states the rule:
#
#   check-coroutines.sh [TREE]    (default: this repository)
#
# From each co_await to the end of its expression (a ";" or a bracket it does not open, outside
# comments, strings and characters), and outside the bodies of the lambdas in it, it refuses
#   - a lambda that copies anything into its captures (the check cannot see what a capture owns;
#     by reference, "this" and nothing pass);
#   - a braced list with no type before it (the check cannot see what it initialises);
#   - a conditional expression (the check cannot see whether it makes a temporary);
#   - `Type{...}`, and `Type(...)` where the name is a type's (capitalised), when the compiler
#     says the type is an aggregate that is not trivially destructible, or cannot say (a type it
#     cannot find from the tree's headers and the standard library).
set -euo pipefail
cd "${1:-$(dirname "${BASH_SOURCE[0]}")/..}"
compiler=$(command -v g++ || command -v c++)

# "file:line: kind: text" for each form found; "type" lines name a type for the compiler.
found=$({ git grep -l -I -w -e co_await -- '*.cpp' '*.hpp' '*.h' '*.cc' '*.ipp' '*.inc' ||
  true; } | awk '
  function report(line, what) { print file ":" line ": " what }
  function keep_lines(s) { gsub(/[^\n]/, " ", s); return s }
  # One line with comments, strings and characters as blanks; `state` carries a block comment
  # ("comment") or a raw string ("raw", ending in `delimiter`) over to the next line.
  function blank(s,   out, i, n, c, j) {
    out = ""; n = length(s); i = 1
    while (i <= n) {
      if (state == "comment") {
        j = index(substr(s, i), "*/")
        if (j == 0) return out keep_lines(substr(s, i))
        out = out keep_lines(substr(s, i, j + 1)); i += j + 1; state = "code"; continue
      }
      if (state == "raw") {
        j = index(substr(s, i), ")" delimiter "\"")
        if (j == 0) return out keep_lines(substr(s, i))
        out = out keep_lines(substr(s, i, j + length(delimiter) + 1))
        i += j + length(delimiter) + 1; state = "code"; continue
      }
      if (!match(substr(s, i), /[\/"\047]/)) return out substr(s, i)
      out = out substr(s, i, RSTART - 1); i += RSTART - 1
      c = substr(s, i, 1)
      if (c == "/" && substr(s, i + 1, 1) == "/") return out keep_lines(substr(s, i))
      if (c == "/" && substr(s, i + 1, 1) == "*") { out = out "  "; i += 2; state = "comment"; continue }
      if (c == "/") { out = out c; i++; continue }
      if (c == "\"" && substr(s, i - 1, 1) == "R" && match(substr(s, i + 1), /^[^ ()\\\t]*\(/)) {
        delimiter = substr(s, i + 1, RLENGTH - 1)
        out = out keep_lines(substr(s, i, RLENGTH + 1)); i += RLENGTH + 1; state = "raw"; continue
      }
      if (c == "\047" && substr(s, i - 1, 1) ~ /[A-Za-z0-9_]/ &&
          substr(s, i - 2, 2) !~ /(^|[^A-Za-z0-9_])(u8|u|U|L)$/) { out = out " "; i++; continue }  # 1\047000
      for (j = i + 1; j <= n; j++) {
        if (substr(s, j, 1) == "\\") { j++; continue }
        if (substr(s, j, 1) == c) break
      }
      out = out keep_lines(substr(s, i, j - i + 1)); i = j + 1
    }
    return out
  }
  function line_at(i,   p) { p = substr(text, 1, i); return 1 + gsub(/\n/, "", p) }
  # The position of the last character at or before i that is not blank.
  function before(i) {
    while (i > 0 && substr(text, i, 1) ~ /[ \t\r\n]/) i--
    return i
  }
  # The position of the bracket that closes the one at i (the end of the text if none).
  function closing(i,   depth, c, n) {
    depth = 0; n = length(text)
    for (; i <= n; i++) {
      c = substr(text, i, 1)
      if (c ~ /[\(\[\{]/) depth++
      else if (c ~ /[\)\]\}]/ && --depth == 0) return i
    }
    return n
  }
  # The type name that ends at position i: identifiers, "::" and template arguments.
  function type_before(i,   end, depth, c) {
    end = i
    while (i > 0) {
      c = substr(text, i, 1)
      if (c == ">") {
        depth = 0
        for (; i > 0; i--) {
          c = substr(text, i, 1)
          if (c == ">") depth++
          else if (c == "<" && --depth == 0) break
        }
        i--; continue
      }
      if (c ~ /[A-Za-z0-9_:]/) { i--; continue }
      break
    }
    return substr(text, i + 1, end - i)
  }
  # Checks the co_await expression that starts at position i; returns where it ends.
  function check_from(i,   n, c, depth, p, q, captures, k, parts, cap, name, line) {
    n = length(text); depth = 0
    for (; i <= n; i++) {
      c = substr(text, i, 1)
      if (c == ";" && depth == 0) return i
      if (c == "?") {
        report(line_at(i), "form: a conditional expression inside a co_await expression; name its result first")
        continue
      }
      if (c ~ /[\)\]\}]/) { if (depth == 0) return i; depth--; continue }
      if (c == "(") {
        p = before(i - 1)
        name = type_before(p)
        if (p == i - 1 && name ~ /(^|::)[A-Z][A-Za-z0-9_]*(<.*>)?$/ &&
            substr(text, p - length(name), 1) !~ /[.>]/) {
          print "type\t" file ":" line_at(i) "\t" name
        }
        depth++; continue
      }
      if (c == "{") {
        p = before(i - 1)
        q = substr(text, p, 1)
        if (q ~ /[A-Za-z0-9_>]/) {
          print "type\t" file ":" line_at(i) "\t" type_before(p)
        } else {
          report(line_at(i), "form: a braced list inside a co_await expression; name it first")
        }
        depth++; continue
      }
      if (c == "[") {
        p = before(i - 1)
        q = substr(text, p, 1)
        if (q ~ /[A-Za-z0-9_\)\]]/ && substr(text, p - 7, 8) != "co_await" &&
            substr(text, p - 5, 6) != "return") { depth++; continue }  # a subscript
        # A lambda: its captures, then its body, which is not part of the expression.
        k = closing(i)
        captures = substr(text, i + 1, k - i - 1)
        split(captures, parts, ",")
        for (cap in parts) {
          name = parts[cap]; gsub(/[ \t\r\n]/, "", name)
          if (name != "" && name !~ /^&/ && name != "this") {
            if (name != "=") sub(/=.*/, "", name)
            report(line_at(i), "form: a lambda that copies " name \
                   " into its captures inside a co_await expression; capture by reference or name it first")
            break
          }
        }
        i = k
        while (i <= n && substr(text, i, 1) != "{") {
          if (substr(text, i, 1) == "(") i = closing(i)
          i++
        }
        i = closing(i)
        continue
      }
    }
    return n
  }
  {
    file = $0; text = ""; state = "code"
    while ((getline whole < file) > 0) text = text blank(whole) "\n"
    close(file)
    offset = 0
    while (match(substr(text, offset + 1), /(^|[^A-Za-z0-9_])co_await[^A-Za-z0-9_]/)) {
      at = offset + RSTART + (substr(text, offset + RSTART, 1) == "c" ? 0 : 1)
      offset = at + 7
      check_from(at + 8)
    }
  }
  ' | sort -u)

bad=0
while IFS= read -r entry; do
  [ -n "$entry" ] || continue
  case $entry in
    type$'\t'*) ;;
    *) echo "$entry"; bad=1; continue ;;
  esac
done <<< "$found"

# Each type made inside a co_await expression, asked of the compiler once.
declare -A verdict
while IFS=$'\t' read -r kind where type; do
  [ "$kind" = type ] || continue
  if [ -z "${verdict[$type]+set}" ]; then
    last=${type%%<*}; last=${last##*::}
    headers=$({ git grep -l -E "\\b(struct|class)[[:space:]]+$last\\b" -- '*.hpp' '*.h' || true; } |
      { grep -v '^tests/scripts/' || true; })
    probe=$(mktemp --suffix=.cpp)
    {
      echo '#include <type_traits>'
      [[ $type != std::* ]] || echo '#include <bits/stdc++.h>'
      for h in $headers; do echo "#include \"$PWD/$h\""; done
      echo 'namespace quillet {}'
      echo 'using namespace quillet;'
      echo "static_assert(!std::is_aggregate_v<$type> || std::is_trivially_destructible_v<$type>, \"owns\");"
    } > "$probe"
    includes=()
    for d in gui/src base/include protocol/include client/include i18n/include telemetry/include \
             tomledit/include; do includes+=(-I "$d"); done
    if out=$("$compiler" -std=c++20 -fsyntax-only "${includes[@]}" "$probe" 2>&1); then
      verdict[$type]=ok
    elif grep -q 'static assertion failed' <<< "$out"; then
      verdict[$type]=owns
    else
      verdict[$type]=unknown
    fi
    rm -f "$probe"
  fi
  case ${verdict[$type]} in
    owns) echo "$where: form: $type is an aggregate that owns memory, made inside a co_await expression; name it first"; bad=1 ;;
    unknown) echo "$where: form: $type is made inside a co_await expression and the check cannot tell whether it is an aggregate that owns memory; name it first"; bad=1 ;;
  esac
done <<< "$found"
exit "$bad"

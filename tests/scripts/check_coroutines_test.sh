#!/usr/bin/env bash
# The coroutine check on a small tree of its own, against what GCC 12 does: each form below is
# awaited in one program built with AddressSanitizer, and the check refuses a form exactly where
# the table says, while the program frees the form's memory twice exactly where the table says.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
git -C "$tree" init -q

# name<TAB>the check (refused, passes)<TAB>the program (twice, once)<TAB>the awaited expression
forms="$(cat <<'EOF'
braced aggregate	refused	twice	co_await take_owning(Owning{s})
aggregate by parentheses	refused	twice	co_await take_owning(Owning(s))
braced list	refused	twice	co_await take_owning({s})
aggregate for a member	refused	twice	co_await take_text(Owning{s}.text)
lambda to a template	refused	twice	co_await take_any([s] { return s.size(); })
lambda to std::function	refused	twice	co_await take_function([s] { return s.size(); })
lambda with an init-capture	refused	twice	co_await take_any([t = s + "t"] { return t.size(); })
lambda to completion	refused	twice	co_await completion<std::size_t>([s](std::function<void(std::size_t)> done) { done(s.size()); })
lambda copying a number	refused	once	co_await take_any([n] { return n; })
lambda copying all it uses	refused	twice	co_await take_any([=] { return s.size(); })
conditional that copies	refused	twice	co_await take_text(n == 1 ? s : std::string())
conditional of two names	refused	once	co_await take_text(n == 1 ? s : s)
aggregate that owns nothing	passes	once	co_await take_plain(Plain{n})
class with a constructor	passes	once	co_await take_constructed(Constructed{s})
string temporary	passes	once	co_await take_text(s + "t")
named lambda	passes	once	co_await take_any(named)
std::function from a named lambda	passes	once	co_await take_function(named)
lambda by reference	passes	once	co_await take_any([&s] { return s.size(); })
owning capture in a lambda body	passes	once	co_await take_any([] { auto l = [t = std::string(100, 'x')] { return t.size(); }; return l(); })
named aggregate	passes	once	co_await take_owning(std::move(named_owning))
EOF
)"

cat > "$tree/probe_types.hpp" <<'EOF'
#pragma once
#include <string>
namespace quillet {
struct Owning {
    std::string text;
};
struct Plain {
    std::size_t n;
};
struct Constructed {
    explicit Constructed(std::string t) : text(std::move(t)) {}
    std::string text;
};
}  // namespace quillet
EOF
{
  cat <<'EOF'
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include "quillet/client/async.hpp"
#include "probe_types.hpp"
using namespace quillet;
Async<std::size_t> take_owning(Owning o) { co_return o.text.size(); }
Async<std::size_t> take_plain(Plain p) { co_return p.n; }
Async<std::size_t> take_constructed(Constructed c) { co_return c.text.size(); }
Async<std::size_t> take_text(std::string t) { co_return t.size(); }
template <class F>
Async<std::size_t> take_any(F f) { co_return f(); }
Async<std::size_t> take_function(std::function<std::size_t()> f) { co_return f(); }
Async<std::size_t> run(int form) {
    std::string s(100, 'x');
    std::size_t n = 1;
    auto named = [s] { return s.size(); };
    Owning named_owning{s};
    std::size_t result = 0;
    switch (form) {
EOF
  i=0
  while IFS=$'\t' read -r _ _ _ expression; do
    echo "    case $i: result = $expression; break;"
    i=$((i + 1))
  done <<< "$forms"
  cat <<'EOF'
    }
    co_return result;
}
int main(int, char** argv) { std::printf("%zu\n", wait_for(run(std::atoi(argv[1])))); }
EOF
} > "$tree/probe.cpp"
git -C "$tree" add -A

failed=0
status=0
out=$(bash "$root/scripts/check-coroutines.sh" "$tree" 2>&1) || status=$?
compiler=$(command -v g++ || command -v c++)
"$compiler" -std=c++20 -O1 -g -fsanitize=address -I "$root/client/include" "$tree/probe.cpp" \
  -o "$tree/probe"
# The line of form i in probe.cpp.
first=$(grep -n 'case 0:' "$tree/probe.cpp" | cut -d: -f1)
i=0
while IFS=$'\t' read -r name verdict frees _; do
  line=$((first + i))
  if grep -q "^probe.cpp:$line: " <<< "$out"; then said=refused; else said=passes; fi
  [ "$said" = "$verdict" ] || { echo "FAIL $name: the check $said it"; failed=1; }
  if ASAN_OPTIONS=detect_leaks=0 "$tree/probe" "$i" > /dev/null 2> "$tree/asan.txt"; then
    did=once
  elif grep -q 'attempting double-free' "$tree/asan.txt"; then
    did=twice
  else
    did="neither: $(head -3 "$tree/asan.txt")"
  fi
  [ "$did" = "$frees" ] || { echo "FAIL $name: the program frees it $did"; failed=1; }
  i=$((i + 1))
done <<< "$forms"
if [ "$status" -eq 0 ] || [[ "$out" != *"Owning is an aggregate that owns memory"* ]]; then
  echo "FAIL the check says \"$out\" (status $status)"; failed=1
fi
[ "$failed" -eq 0 ] && echo "check-coroutines: every form GCC 12 destroys twice is refused"
exit "$failed"

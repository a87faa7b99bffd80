#!/usr/bin/env bash
# Fails when a C++ source differs from the repository's .clang-format.
#
#   check-format.sh          the change: every commit since the branch left main (origin/main, else
#                            main), with what is not committed yet; on a commit that main already
#                            holds, as on a clean clone of main, every tracked source
#   check-format.sh REV      every commit since the branch left REV, with what is not committed
#   check-format.sh --all    every tracked source
#
# A change is read as a whole: each source that any of its commits touched is checked as it now
# stands, so a misformatted commit is caught whatever commits follow it. A clean clone of main
# cannot tell which of its commits are new, so there the whole tree is checked.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v clang-format >/dev/null 2>&1 || { echo "check-format: clang-format is not installed" >&2; exit 1; }

sources='\.(c|cc|cpp|cxx|c\+\+|h|hh|hpp|hxx|h\+\+|ipp|tpp|inc|inl)$'
mode="${1:-}"
base=""
if [ "$mode" != "--all" ]; then
  upstream="$mode"
  if [ -z "$upstream" ]; then
    upstream=$(git rev-parse --verify -q origin/main || git rev-parse --verify -q main || true)
  elif ! git rev-parse --verify -q "$upstream^{commit}" >/dev/null; then
    echo "check-format: no such revision: $upstream" >&2
    exit 1
  fi
  if [ -n "$upstream" ]; then
    base=$(git merge-base "$upstream" HEAD || true)
  fi
  # On main itself (no commit of its own since the fork), the change is unknown: all of it.
  if [ -z "$mode" ] && [ "$base" = "$(git rev-parse HEAD)" ]; then
    base=""
  fi
  # No common history with REV: everything since the first commit.
  if [ -n "$mode" ] && [ -z "$base" ]; then
    base=$(git hash-object -t tree /dev/null)
  fi
fi
if [ -z "$base" ]; then
  scope="every tracked source"
  files=$(git ls-files | grep -E "$sources" || true)
else
  scope="since $(git rev-parse --short "$base")"
  files=$( { git diff --name-only --diff-filter=ACMR "$base" HEAD; git diff --name-only --diff-filter=ACMR HEAD; } |
    sort -u | grep -E "$sources" || true)
fi

files=$(printf '%s\n' "$files" | while IFS= read -r f; do [ -n "$f" ] && [ -f "$f" ] && echo "$f"; done || true)
checked=$(printf '%s\n' "$files" | grep -c . || true)
# One clang-format per file, as many at once as there are cores.
bad=$(printf '%s\n' "$files" | grep . |
  xargs -r -d '\n' -P "$(nproc)" -I{} sh -c 'clang-format --dry-run --Werror "$1" >/dev/null 2>&1 || echo "$1"' _ {} |
  sort || true)
if [ -n "$bad" ]; then
  echo "check-format: these files differ from .clang-format (clang-format -i <file> fixes them):" >&2
  printf '%s\n' "$bad" | sed 's/^/  /' >&2
  exit 1
fi
echo "check-format: $checked source(s) checked ($scope), all formatted"

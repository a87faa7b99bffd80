#!/usr/bin/env bash
# Fails when a C++ source that a change touches differs from the repository's .clang-format.
# The change is everything since the named revision (bash scripts/check-format.sh origin/main),
# else what the last commit brought (against its first parent, so a merge counts as one change),
# together with what is not committed yet. --all checks every tracked source.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
command -v clang-format >/dev/null 2>&1 || { echo "check-format: clang-format is not installed" >&2; exit 1; }

sources='\.(cpp|hpp|h)$'
if [ "${1:-}" = "--all" ]; then
  files=$(git ls-files | grep -E "$sources" || true)
else
  base="${1:-}"
  if [ -z "$base" ]; then
    base=$(git rev-parse --verify -q HEAD^1 || git hash-object -t tree /dev/null)
  fi
  files=$( { git diff --name-only --diff-filter=ACMR "$base" HEAD; git diff --name-only --diff-filter=ACMR HEAD; } |
    sort -u | grep -E "$sources" || true)
fi

bad=()
for f in $files; do
  [ -f "$f" ] || continue
  clang-format --dry-run --Werror "$f" >/dev/null 2>&1 || bad+=("$f")
done
if [ ${#bad[@]} -gt 0 ]; then
  echo "check-format: these files differ from .clang-format (clang-format -i <file> fixes them):" >&2
  printf '  %s\n' "${bad[@]}" >&2
  exit 1
fi
echo "check-format: $(printf '%s\n' $files | grep -c . || true) source(s) checked, all formatted"

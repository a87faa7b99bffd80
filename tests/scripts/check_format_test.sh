#!/usr/bin/env bash
# The format check on repositories of its own: a misformatted commit fails the check whatever
# commits follow it, on the branch that holds it, on main after it landed (a clean clone, as CI
# has) and however it landed; a change that is formatted passes.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

export GIT_AUTHOR_NAME=test GIT_AUTHOR_EMAIL=test@example.org
export GIT_COMMITTER_NAME=test GIT_COMMITTER_EMAIL=test@example.org
well='int main() {\n    return 0;\n}'
badly='int  main( ) { return 0 ; }'

# The repository everything starts from: main with the check, the style and one formatted source.
origin="$work/origin"
mkdir -p "$origin/scripts"
cp "$root/scripts/check-format.sh" "$origin/scripts/"
cp "$root/.clang-format" "$origin/"
git -C "$origin" init -q -b main
printf '%b\n' "$well" > "$origin/a.cpp"
git -C "$origin" add -A
git -C "$origin" commit -qm start

# commit REPO FILE TEXT: one commit that writes the file.
commit() {
  printf '%b\n' "$3" > "$1/$2"
  git -C "$1" add -A
  git -C "$1" commit -qm "$2"
}

failed=0
# expect NAME pass|fail REPO [ARG]: runs the check in REPO; a failure must name the misformatted
# file bad.cpp and no other.
expect() {
  local name=$1 expected=$2 repo=$3
  shift 3
  local out status=0
  out=$(bash "$repo/scripts/check-format.sh" "$@" 2>&1) || status=$?
  if [ "$expected" = pass ] && [ "$status" -ne 0 ]; then
    echo "FAIL $name: refused: $out"; failed=1
  elif [ "$expected" = fail ] && { [ "$status" -eq 0 ] || [[ "$out" != *"  bad.cpp"* ]] ||
                                    [[ "$out" == *"  a.cpp"* ]]; }; then
    echo "FAIL $name: says \"$out\" (status $status)"; failed=1
  fi
}

expect "a formatted main" pass "$origin"

# A branch whose first commit is misformatted and whose last is not.
git clone -q "$origin" "$work/branch"
git -C "$work/branch" checkout -q -b topic
commit "$work/branch" bad.cpp "$badly"
commit "$work/branch" good.cpp "$well"
expect "a misformatted commit followed by another" fail "$work/branch"
expect "since a named revision" fail "$work/branch" origin/main
expect "against an old main" fail "$work/branch" main
# Mended by a later commit of the same change: the change as it stands is formatted.
git clone -q "$work/branch" "$work/mended"
git -C "$work/mended" checkout -q topic
commit "$work/mended" bad.cpp "$well"
expect "a misformatted commit mended later" pass "$work/mended" origin/main
# What is not committed yet counts too.
git clone -q "$origin" "$work/uncommitted"
printf '%b\n' "$badly" > "$work/uncommitted/bad.cpp"
git -C "$work/uncommitted" add bad.cpp
expect "a misformatted file not committed yet" fail "$work/uncommitted"

# The branch lands on main, merged or fast-forwarded, and main moves on by one more commit: a
# clean clone of main, which is what CI checks, still fails.
for landing in --no-ff --ff-only; do
  git clone -q "$origin" "$work/main$landing"
  git -C "$work/main$landing" pull -q --no-rebase "$landing" "$work/branch" topic
  commit "$work/main$landing" later.cpp "$well"
  git clone -q "$work/main$landing" "$work/clone$landing"
  expect "a clean clone of main after landing with $landing" fail "$work/clone$landing"
done
expect "the whole tree" fail "$work/clone--ff-only" --all

[ "$failed" -eq 0 ] && echo "check-format: a misformatted commit is caught whatever follows it"
exit "$failed"

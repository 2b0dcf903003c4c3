#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what .clang-format
# makes of it, and names the files. With --fix, formats them in place.
#   scripts/check-format.sh          check (CI)
#   scripts/check-format.sh --fix    reformat the tree
set -euo pipefail
cd "$(dirname "$0")/.."
clang_format=${CLANG_FORMAT:-clang-format}

mapfile -t files < <(git ls-files -- '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi

# One run over every file takes a second; only when it finds something is
# each file checked alone, to name them.
if "$clang_format" --dry-run --Werror "${files[@]}" >/dev/null 2>&1; then
  echo "Formatting: ${#files[@]} files match .clang-format"
  exit 0
fi
differing=()
for f in "${files[@]}"; do
  if ! "$clang_format" --dry-run --Werror "$f" >/dev/null 2>&1; then differing+=("$f"); fi
done
if [ ${#differing[@]} -ne 0 ]; then
  printf 'Not formatted as .clang-format says (%d files):\n' "${#differing[@]}" >&2
  printf '  %s\n' "${differing[@]}" >&2
  echo "Run scripts/check-format.sh --fix, or see the difference with: clang-format FILE | diff FILE -" >&2
  exit 1
fi
echo "Formatting: ${#files[@]} files match .clang-format"

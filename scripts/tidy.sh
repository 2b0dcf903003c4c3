#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy, warnings as errors) over the project's own
# sources, using the default build's compile_commands.json. Fails when it
# finds anything; a finding is fixed, or carries a NOLINT(check) with its
# reason.
#   scripts/tidy.sh                   every file under src/, tests/, tools/, bench/
#   scripts/tidy.sh src               the files under the folders named (the
#                                     README's test command runs src)
#   scripts/tidy.sh src/packs/x.cpp   only the files named
#   scripts/tidy.sh --changed [BASE]  the .cpp files changed since BASE
#                                     (default main), committed or not
# A header is checked through the .cpp files that include it.
# JOBS (default 2) runs that many at once; BUILD_DIR picks another build.
# A file clang-tidy passed before is skipped while nothing it is checked with
# has changed (scripts/tidy-files.py says what that is); TRIVORA_TIDY_CACHE
# moves the stamps, and deleting them checks everything again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
clang_tidy=${CLANG_TIDY:-clang-tidy}
[ -f "$build/compile_commands.json" ] || cmake --preset default >/dev/null
# The Qt meta-object sources are generated on the first build.
[ -d "$build/src/trivora_lib_autogen" ] || cmake --build "$build" --target trivora_lib_autogen >/dev/null

# platform_win.cpp only compiles for Windows (scripts/check-windows.sh).
sources() { git ls-files -- "$@" | grep -E '\.cpp$' | grep -v '/platform_win\.cpp$' || true; }

if [ "${1:-}" = "--changed" ]; then
  base=${2:-main}
  mapfile -t files < <({ git diff --name-only --diff-filter=d "$(git merge-base "$base" HEAD)" -- 'src' 'tests' 'tools' 'bench'
                         git ls-files --others --exclude-standard -- 'src' 'tests' 'tools' 'bench'; } |
                       grep -E '\.cpp$' | grep -v '/platform_win\.cpp$' | sort -u || true)
  if [ ${#files[@]} -eq 0 ]; then
    echo "clang-tidy: no changed .cpp files since $base"
    exit 0
  fi
elif [ $# -eq 0 ]; then
  mapfile -t files < <(sources src tests tools bench)
else
  files=()
  for arg in "$@"; do
    if [ -d "$arg" ]; then
      mapfile -t -O ${#files[@]} files < <(sources "$arg")
    else
      files+=("$arg")
    fi
  done
fi

# A file that passed before with the same inputs (its compile command and
# every file it reads) is not checked again (scripts/tidy-files.py).
said=$(mktemp)
trap 'rm -f "$said"' EXIT
printf '%s\n' "${files[@]}" | python3 scripts/tidy-files.py "$build" "$clang_tidy" "${JOBS:-2}" >"$said"
found=$(grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' "$said" | sort -u || true)
if [ -n "$found" ]; then
  echo "$found"
  echo "clang-tidy: $(echo "$found" | wc -l) findings in ${#files[@]} files" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"

#!/usr/bin/env bash
# Runs clang-tidy (.clang-tidy) over the project's own sources, using the
# default build's compile_commands.json. Fails when it finds anything.
#   scripts/tidy.sh                 every file under src/, tests/, tools/, bench/
#   scripts/tidy.sh src/packs/...   only the files named
# JOBS (default 2) runs that many at once; BUILD_DIR picks another build.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${BUILD_DIR:-build}
clang_tidy=${CLANG_TIDY:-clang-tidy}
[ -f "$build/compile_commands.json" ] || cmake --preset default >/dev/null
# The Qt meta-object sources are generated on the first build.
[ -d "$build/src/trivora_lib_autogen" ] || cmake --build "$build" --target trivora_lib_autogen >/dev/null

if [ $# -gt 0 ]; then
  files=("$@")
else
  # platform_win.cpp only compiles for Windows (scripts/check-windows.sh).
  mapfile -t files < <(git ls-files -- 'src/*.cpp' 'tests/*.cpp' 'tools/*.cpp' 'bench/*.cpp' |
                       grep -v '/platform_win\.cpp$')
fi

found=$(printf '%s\0' "${files[@]}" |
        xargs -0 -n 1 -P "${JOBS:-2}" "$clang_tidy" -p "$build" --quiet --use-color=false 2>/dev/null |
        grep -E '^[^ ].*:[0-9]+:[0-9]+: (warning|error):' | sort -u || true)
if [ -n "$found" ]; then
  echo "$found"
  echo "clang-tidy: $(echo "$found" | wc -l) findings in ${#files[@]} files" >&2
  exit 1
fi
echo "clang-tidy: no findings in ${#files[@]} files"

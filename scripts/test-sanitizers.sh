#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (the "asan"
# presets: a debug build in build-asan/, without benchmarks and tools) and
# runs the tests under them, offscreen and silent. Any report fails the run.
#   scripts/test-sanitizers.sh            the whole suite
#   scripts/test-sanitizers.sh --core     the pure tests only: trivora_core
#                                         and the <area>_core_tests programs
#                                         (the README's test command runs this)
# --build-only and --run-only split either into its two halves.
set -euo pipefail
cd "$(dirname "$0")/.."

core=0 build=1 run=1
for arg in "$@"; do
  case "$arg" in
    --core) core=1 ;;
    --build-only) run=0 ;;
    --run-only) build=0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done

if [ $build -eq 1 ]; then
  scripts/install-deps.sh
  cmake --preset asan >/dev/null
  if [ $core -eq 1 ]; then
    cmake --build --preset asan --target core_tests
  else
    cmake --build --preset asan
  fi
fi
[ $run -eq 1 ] || exit 0

if [ $core -eq 0 ]; then
  exec ctest --preset asan
fi
# The core programs run directly: ctest would first look for every test
# program of the suite. The environment is the asan test preset's.
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
programs=(build-asan/bin/*_core_tests)
[ -x "${programs[0]}" ] || { echo "No core test programs in build-asan/bin: build them first" >&2; exit 1; }
failed=()
for program in "${programs[@]}"; do
  echo "-- $program"
  (cd build-asan/bin && "./$(basename "$program")" --gtest_brief=1) || failed+=("$(basename "$program")")
done
if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed under ASan/UBSan: ${failed[*]}" >&2
  exit 1
fi
echo "Core tests passed under ASan and UBSan: ${#programs[@]} programs"

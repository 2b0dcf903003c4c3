#!/usr/bin/env bash
# Builds with AddressSanitizer and UndefinedBehaviorSanitizer (the "asan"
# presets: a debug build in build-asan/, without benchmarks and tools) and
# runs the tests under them, offscreen and silent. Any report fails the run.
#   scripts/test-sanitizers.sh            the whole suite
#   scripts/test-sanitizers.sh --core     the pure tests: trivora_core and
#                                         the <area>_core_tests programs
#   scripts/test-sanitizers.sh --phones   the phones: phones_tests (the guest
#                                         server, the card desk and the show
#                                         on real sockets on 127.0.0.1) and
#                                         the browser test, whose driver
#                                         (phone_show_driver) is built with
#                                         the sanitizers
# --core and --phones together run both (the README's test command does).
#   scripts/test-sanitizers.sh --threads  phones_tests under ThreadSanitizer
#                                         instead (the "tsan" presets, in
#                                         build-tsan/): the guest server's and
#                                         the TV mirror's threads with the
#                                         GUI thread, on real sockets
# --build-only and --run-only split any of these into its two halves.
set -euo pipefail
cd "$(dirname "$0")/.."

core=0 phones=0 threads=0 build=1 run=1
for arg in "$@"; do
  case "$arg" in
    --core) core=1 ;;
    --phones) phones=1 ;;
    --threads) threads=1 ;;
    --build-only) run=0 ;;
    --run-only) build=0 ;;
    *) echo "unknown option: $arg" >&2; exit 2 ;;
  esac
done
whole=$(( core == 0 && phones == 0 ))

if [ $threads -eq 1 ]; then
  if [ $build -eq 1 ]; then
    scripts/install-deps.sh --tests
    cmake --preset tsan >/dev/null
    cmake --build --preset tsan --target phones_tests
  fi
  [ $run -eq 1 ] || exit 0
  [ -x build-tsan/bin/phones_tests ] || { echo "No build-tsan/bin/phones_tests: build it first" >&2; exit 1; }
  # Debian's Qt is built without the sanitizer: accesses its own code makes
  # through the sanitizer's interceptors are not ours to judge
  # (ignore_noninstrumented_modules), and what it cannot see of Qt's event
  # queue our hand-offs say themselves (server/thread_mailbox.h). The kill
  # test forks a child that starts threads (die_after_fork=0). Any report
  # fails the run: the sanitizer's exit code is 66.
  echo "-- build-tsan/bin/phones_tests"
  (cd build-tsan/bin &&
    QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
    TSAN_OPTIONS="ignore_noninstrumented_modules=1 die_after_fork=0 second_deadlock_stack=1 exitcode=66" \
    ./phones_tests --gtest_brief=1) || { echo "Failed under ThreadSanitizer: phones_tests" >&2; exit 1; }
  echo "Passed under ThreadSanitizer: phones_tests"
  exit 0
fi

if [ $build -eq 1 ]; then
  scripts/install-deps.sh --tests
  cmake --preset asan >/dev/null
  if [ $whole -eq 1 ]; then
    cmake --build --preset asan
  else
    targets=()
    [ $core -eq 0 ] || targets+=(core_tests)
    [ $phones -eq 0 ] || targets+=(phones_tests phone_show_driver)
    cmake --build --preset asan --target "${targets[@]}"
  fi
fi
[ $run -eq 1 ] || exit 0

if [ $whole -eq 1 ]; then
  exec ctest --preset asan
fi
# The programs run directly: ctest would first look for every test program
# of the suite. The environment is the asan test preset's.
export QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS=suppressions=$PWD/scripts/lsan.supp:print_suppressions=0
programs=()
if [ $core -eq 1 ]; then
  programs+=(build-asan/bin/*_core_tests)
  [ -x "${programs[0]}" ] || { echo "No core test programs in build-asan/bin: build them first" >&2; exit 1; }
fi
if [ $phones -eq 1 ]; then
  for program in build-asan/bin/phones_tests build-asan/bin/phone_show_driver; do
    [ -x "$program" ] || { echo "No $program: build it first" >&2; exit 1; }
  done
  programs+=(build-asan/bin/phones_tests)
fi
failed=()
for program in "${programs[@]}"; do
  echo "-- $program"
  (cd build-asan/bin && "./$(basename "$program")" --gtest_brief=1) || failed+=("$(basename "$program")")
done
if [ $phones -eq 1 ]; then
  # The test does not look at how the driver ended, so its sanitizers write
  # their reports to files (a leak is reported only at its exit): any file
  # there fails the run.
  echo "-- phones_browser (build-asan/bin/phone_show_driver)"
  reports=$(mktemp -d)
  trap 'rm -rf "$reports"' EXIT
  ASAN_OPTIONS=$ASAN_OPTIONS:log_path=$reports/asan UBSAN_OPTIONS=$UBSAN_OPTIONS:log_path=$reports/ubsan \
    /usr/bin/python3 tests/phones_browser/phone_page_test.py build-asan/bin/phone_show_driver || failed+=(phones_browser)
  if compgen -G "$reports/*" >/dev/null; then
    cat "$reports"/* >&2
    failed+=("phone_show_driver (sanitizer report)")
  fi
fi
if [ ${#failed[@]} -ne 0 ]; then
  echo "Failed under ASan/UBSan: ${failed[*]}" >&2
  exit 1
fi
echo "Passed under ASan and UBSan: ${programs[*]##*/}$([ $phones -eq 0 ] || echo " phones_browser")"

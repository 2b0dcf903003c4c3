#!/usr/bin/env bash
# The README's test command (CI runs it through .ci/run): installs what is
# missing, checks style and static analysis, builds everything and the Debian
# package, runs the whole test suite offscreen and silent, then the pure
# (core) tests and the phones' tests under ASan and UBSan, the phones' tests
# under ThreadSanitizer, each fuzz target for a bounded time from its seeds,
# and last the Windows build and its tests under Wine. Any finding fails the
# run. Each step's time is printed at the end.
#   TRIVORA_FUZZ_SECONDS   seconds per fuzz target (default 10)
set -euo pipefail
cd "$(dirname "$0")/.."
# Every clone shares the compiler cache: paths inside the clone reach ccache
# relative to it, and the build folder's own path stays out of the hash
# (the debug information may then name another clone's folder).
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1

times=()
step() {
  local name=$1
  shift
  local start=$SECONDS
  echo "== $name"
  "$@"
  times+=("$(printf '%-26s %4d s' "$name" $((SECONDS - start)))")
}
summary() {
  echo "== step times"
  printf '  %s\n' "${times[@]}"
}
libraries_pid=
finish() {
  # A run that fails early stops the libraries' build; the next run resumes it.
  [ -z "$libraries_pid" ] || kill -- "-$libraries_pid" 2>/dev/null || true
  summary
}
trap finish EXIT

step install scripts/install-deps.sh --tests
# The Windows libraries are built once per machine (about an hour of two
# cores, at the lowest priority). Where they are missing, their build starts
# now in the background and takes the time the Linux steps leave idle; the
# windows step waits for it. A failure there shows again in that step.
mkdir -p build
set -m
scripts/windows-deps.sh >build/windows-libraries.log 2>&1 &
libraries_pid=$!
set +m
# Style first: it takes seconds and names every file that differs.
step format scripts/check-format.sh
step configure cmake --preset default
step tidy scripts/tidy.sh src
step build cmake --build --preset default
# After the full build only the packaging itself runs.
step package cmake --build --preset default --target package
step tests env QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ctest --preset default
# The pure tests and the phones' (the guest server, the card desk, the show
# on real sockets, the browser test's driver) under the sanitizers, in
# build-asan/ (scripts/test-sanitizers.sh runs the whole suite there).
step sanitizer-build scripts/test-sanitizers.sh --core --phones --build-only
step sanitizer-tests scripts/test-sanitizers.sh --core --phones --run-only
# The phones' threads (the guest server, the TV mirror, the GUI) under
# ThreadSanitizer, in build-tsan/.
step thread-sanitizer scripts/test-sanitizers.sh --threads
step fuzz env TRIVORA_FUZZ_SECONDS="${TRIVORA_FUZZ_SECONDS:-10}" fuzz/run.sh
# The Windows build: its libraries from Debian's sources (built once per
# machine, then kept outside the clone), trivora.exe, the setup file and the
# zip, the suite under Wine, the setup installed and removed, and the browser
# test against the Windows build (scripts/test-windows.sh).
wait_for_libraries() {
  wait "$libraries_pid" || echo "the libraries' build failed (build/windows-libraries.log); trying again"
  libraries_pid=
}
step windows-libraries wait_for_libraries
step windows scripts/test-windows.sh

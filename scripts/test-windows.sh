#!/usr/bin/env bash
# The Windows build, made and tested here under Wine:
#  1. the Windows libraries (scripts/windows-deps.sh; built only when the
#     cache folder of their key is missing or incomplete),
#  2. trivora.exe and the test programs (CMake preset "windows"),
#  3. the setup file and the portable zip (scripts/windows-package.sh),
#  4. the test suite under Wine, but for the tests that need Linux itself
#     and the few that Wine itself trips up (listed below, with the reason
#     for each),
#  5. the setup file installed, started and removed (tests/windows/setup_test.sh),
#  6. the phone page in headless Chromium against the Windows build's show,
#  7. the real trivora.exe on a virtual display (tests/windows/e2e_test.sh):
#     packs through its file dialog, a card sheet read back, a question
#     followed on a phone and a TV mirror, the window closed.
#
#   scripts/test-windows.sh [--no-deps]    --no-deps: use the cache as it is
set -euo pipefail
cd "$(dirname "$0")/.."

[ "${1:-}" = "--no-deps" ] || scripts/windows-deps.sh
TRIVORA_WINDOWS_PREFIX=$(scripts/windows-deps.sh --print-prefix)
export TRIVORA_WINDOWS_PREFIX
# One Wine prefix for every run, the browser test's too (it changes HOME).
export TRIVORA_WINEPREFIX=${TRIVORA_WINEPREFIX:-${TRIVORA_WINDOWS_CACHE:-$HOME/.cache/trivora-windows}/wineprefix}
[ -d "$TRIVORA_WINDOWS_PREFIX/lib/cmake/Qt6" ] || {
  echo "test-windows: the Windows libraries are not built in $TRIVORA_WINDOWS_PREFIX" >&2
  exit 1
}

# Tests that need Linux itself; HACKING.md ("The Windows build") says the same.
linux_only=(
  package                 # the Debian package: dpkg, desktop-file-validate, appstream
  phones_browser          # run below with the Windows driver (Chromium is a Linux program)
  server_socket_client    # likewise, the second client is Linux's python3-websockets
  'FullDisk'              # a small tmpfs mounted as root
)
# Tests whose checks pass but which Wine itself trips up; HACKING.md says more.
wine_faults=(
  # The test program passes, then hangs in its DLL teardown after a TV
  # mirror thread ran: libstdc++'s PROCESS_DETACH waits in winpthreads.
  'PhoneServerTest\.(ALockedRoomTurnsNewScreensAwayAndLetsItsOwnTvBack|TheTvMirrorSendsFramesOfTheAskedSize)'
  # Wine does not always tell Qt's sockets that a killed program's
  # connections closed (2 runs in 13), so the phones wait for ever.
  'PhoneCrashTest'
)
exclude=$(
  IFS='|'
  echo "${linux_only[*]}|${wine_faults[*]}"
)

cmake --preset windows
cmake --build --preset windows
scripts/windows-package.sh build-windows
# The override folder is the machine's own C:\Orvane_bingo_zorp on Windows:
# the tests that make it run alone, after the rest.
machine_wide='Startup\.(OverrideFolderRedirectsTheRootButNotPrintedCards|FoldersThatCannotBeMadeAreReportedNotCrashedOn)'
# Under Wine a test that fails is run once more, and fails the run only if
# it fails again: on a loaded machine a test program sometimes dies before
# its first line, and Windows lets a socket's news pass the calls queued to
# a thread, so a test may look one step early. HACKING.md names the cases.
ctest --preset windows -E "$exclude|$machine_wide" --repeat until-pass:2
ctest --preset windows -R "$machine_wide" --parallel 1 --repeat until-pass:2
# The runs beyond the suite get the same second chance under Wine: once a
# browser's socket to the Windows build failed to open on a loaded machine.
once_more() {
  "$@" && return 0
  echo "test-windows: $1 failed under Wine; running it once more" >&2
  "$@"
}
once_more tests/windows/setup_test.sh build-windows
once_more /usr/bin/python3 tests/phones_browser/phone_page_test.py --windows-file-names tests/windows/driver_under_wine.sh
once_more tests/windows/e2e_test.sh build-windows

#!/usr/bin/env bash
# The browser tests' show driver from the Windows build, run under Wine: the
# browser tests take it where they take the Linux driver. The driver makes
# its own fresh profile, as the Linux one makes its own HOME.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${TRIVORA_WINDOWS_BUILD:-$repo/build-windows}
exec "$repo/scripts/wine-run.sh" "$build/bin/phone_show_driver.exe" "$@"

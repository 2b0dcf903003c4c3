#!/usr/bin/env bash
# The browser test's show driver from the Windows build, run under Wine: the
# browser tests take it where they take the Linux driver. The profile is the
# HOME the test gives the driver.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
build=${TRIVORA_WINDOWS_BUILD:-$repo/build-windows}
USERPROFILE="Z:${HOME//\//\\}"
export USERPROFILE
exec "$repo/scripts/wine-run.sh" "$build/bin/phone_show_driver.exe" "$@"

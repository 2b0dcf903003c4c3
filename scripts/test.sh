#!/usr/bin/env bash
# Builds everything and the Debian package, and runs the whole test suite,
# offscreen and silent.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# Style first: it takes seconds and names every file that differs.
scripts/check-format.sh
cmake --preset default
cmake --build --preset default
# After the full build only the packaging itself runs.
cmake --build --preset default --target package
scripts/check-windows.sh
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ctest --preset default

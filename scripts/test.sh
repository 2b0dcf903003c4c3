#!/usr/bin/env bash
# Builds everything and runs the whole test suite, offscreen and silent.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake --preset default
cmake --build --preset default
scripts/check-windows.sh
QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy ctest --preset default

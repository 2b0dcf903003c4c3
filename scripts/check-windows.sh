#!/usr/bin/env bash
# Compile-checks the Windows platform calls with the MinGW-w64 cross compiler.
set -euo pipefail
cd "$(dirname "$0")/.."
x86_64-w64-mingw32-g++ -std=c++20 -fsyntax-only -Wall -Wextra -Isrc -DWINVER=0x0A00 -D_WIN32_WINNT=0x0A00 \
  src/app/platform_win.cpp

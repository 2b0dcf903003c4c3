#!/usr/bin/env bash
# Installs the Debian packages the project needs, and only those missing.
# Works as root or through sudo. Safe to run again.
#   scripts/install-deps.sh --tests   also what only the tests need from the
#                                     npm registry (tests/phones_browser/
#                                     package.json, its versions locked)
set -euo pipefail
cd "$(dirname "$0")/.."

# The browser test's accessibility check: axe-core at the version the lock
# file names, installed with the machine's own npm.
install_test_packages() {
  local dir=tests/phones_browser
  local wanted have
  wanted=$(sed -n 's/.*"axe-core": "\(.*\)".*/\1/p' "$dir/package.json")
  have=$(sed -n 's/^  "version": "\(.*\)".*/\1/p' "$dir/node_modules/axe-core/package.json" 2>/dev/null || true)
  [ "$have" != "$wanted" ] || return 0
  if ! command -v npm >/dev/null; then
    echo "The browser test needs npm (Node.js) for axe-core $wanted." >&2
    exit 1
  fi
  echo "Installing axe-core $wanted for the browser test"
  npm ci --prefix "$dir" --no-audit --no-fund --ignore-scripts --loglevel=error
}
[ "${1:-}" != "--tests" ] || install_test_packages

packages=(
  cmake ninja-build g++ pkg-config ccache
  qt6-base-dev qt6-base-private-dev libqrencode-dev libsdl2-mixer-dev libhpdf-dev libzip-dev nlohmann-json3-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  fontconfig fonts-dejavu-core fonts-liberation2 fonts-noto-color-emoji
  poppler-utils xvfb xauth zbar-tools xdotool imagemagick python3-pil
  chromium chromium-driver python3-selenium python3-websockets
  python3-reportlab python3-openpyxl python3-xlsxwriter
  g++-mingw-w64-x86-64 wine64 nsis
  dpkg-dev file desktop-file-utils appstream
  clang-format clang-tidy
  clang-14 libclang-rt-14-dev
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -qq
"${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

#!/usr/bin/env bash
# The Windows setup file under Wine, as a host meets it, in a Wine prefix
# of its own:
#  - installs silently (/S) into Program Files, with the Start-menu entry and
#    the entry in the list of installed apps;
#  - the installed trivora.exe starts for a user whose profile's path is not
#    ASCII (C:\users\Zoë), writes its data folder on that desktop, and
#    serves the phone page on 127.0.0.1;
#  - a second run of the setup replaces the program in place and keeps the
#    host's data;
#  - the uninstaller removes the program, the entry and the shortcut, and
#    leaves the data folder.
# Prints the time from start to the data folder's settings (the console is
# up by then).
#
#   tests/windows/setup_test.sh BUILD_DIR
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
setup=$build/trivora-$version-setup.exe
[ -f "$setup" ] || {
  echo "FAIL: no $setup (scripts/windows-package.sh makes it)" >&2
  exit 1
}

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

scratch=$(mktemp -d)
export TRIVORA_WINEPREFIX=$scratch/wine
export TRIVORA_WINE_USER=Zoë
export LANG=C.UTF-8 # Wine hands the environment on as UTF-8
wineserver=${TRIVORA_WINESERVER:-/usr/lib/wine/wineserver}
run() { "$repo/scripts/wine-run.sh" "$@"; }
cleanup() {
  WINEPREFIX=$TRIVORA_WINEPREFIX "$wineserver" -k 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT

drive=$TRIVORA_WINEPREFIX/drive_c
program_dir="$drive/Program Files/Trivora Bingo"
# The profile's desktop is a link to this folder (scripts/wine-run.sh).
data="$TRIVORA_WINEPREFIX.home/Trivora/Trivora_Data"
uninstall_key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\TrivoraBingo'

install() {
  run "$setup" /S || fail "the setup ended with status $?"
  for f in trivora.exe uninstall.exe qt.conf Qt6Core.dll Qt6Widgets.dll SDL2.dll SDL2_mixer.dll \
    platforms/qwindows.dll assets/logo.ico assets/sound_effect/win.wav; do
    [ -e "$program_dir/$f" ] || fail "the setup did not install $f"
  done
  [ -e "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Trivora Bingo.lnk" ] ||
    fail "no Start-menu entry"
  run reg query "$uninstall_key" /v DisplayName >/dev/null 2>&1 || fail "no entry in the installed apps"
}

# Starts the installed program with the phones on 127.0.0.1:PORT and waits
# for its data folder and its join address; stops it again.
start_program() {
  local port=$1 output=$scratch/output started
  started=$(date +%s%N)
  QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy \
    "$repo/scripts/wine-run.sh" "C:\\Program Files\\Trivora Bingo\\trivora.exe" --phones="127.0.0.1:$port" >"$output" 2>&1 &
  local pid=$!
  # The join address is printed once the console is on screen.
  for _ in $(seq 600); do
    grep -q "Phones join at http://127.0.0.1:$port" "$output" && break
    kill -0 "$pid" 2>/dev/null || fail "trivora.exe ended at start: $(cat "$output")"
    sleep 0.05
  done
  grep -q "Phones join at http://127.0.0.1:$port" "$output" || fail "no join address after 30 s: $(cat "$output")"
  echo "setup_test: trivora.exe start to its console: $((($(date +%s%N) - started) / 1000000)) ms"
  [ -f "$data/settings.json" ] || fail "no settings in $data"
  local url
  url=$(grep -o "http://127.0.0.1:$port/[^[:space:]]*" "$output" | head -n 1)
  python3 - "$url" <<'EOF' || fail "the phone page did not load from $url"
import sys, urllib.request
with urllib.request.urlopen(sys.argv[1], timeout=20) as response:
    page = response.read().decode('utf-8')
assert response.status == 200 and '<html' in page.lower(), page[:200]
EOF
  # Wine runs the Windows process as the very process started here (the
  # script execs Wine).
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

free_port() { python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'; }

install
[ -d "$drive/users/Zoë" ] || fail "the Wine profile is not C:\users\Zoë: $(ls "$drive/users")"
start_program "$(free_port)"

# Again over the installed program: the host's data stays.
echo "kept" >"$data/host_file.txt"
install
start_program "$(free_port)"
[ "$(cat "$data/host_file.txt")" = kept ] || fail "a second setup touched the data folder"

# The uninstaller as Windows' list of apps runs it: it copies itself out of
# the folder and carries on from there, so the folder is watched.
run "$program_dir/uninstall.exe" /S || fail "the uninstaller ended with status $?"
for _ in $(seq 600); do
  [ -e "$program_dir" ] || break
  sleep 0.1
done
[ ! -e "$program_dir" ] || fail "the uninstaller left $(find "$program_dir" | head -5)"
[ ! -e "$drive/ProgramData/Microsoft/Windows/Start Menu/Programs/Trivora Bingo.lnk" ] || fail "the shortcut is still there"
! run reg query "$uninstall_key" >/dev/null 2>&1 || fail "the installed apps still list Trivora"
[ -f "$data/settings.json" ] && [ -f "$data/host_file.txt" ] || fail "the uninstaller took the data folder"
echo "setup_test: passed"

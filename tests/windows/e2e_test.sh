#!/usr/bin/env bash
# The Windows program as a host meets it, once, end to end: the real
# trivora.exe of a build under Wine, with Qt's Windows platform on Wine's X11
# driver and a virtual display (Xvfb) of its own, in a Wine prefix of its own
# (the host's data folder starts empty), for a user whose profile's path is
# not ASCII (C:\users\Zoë). e2e_host.py plays the host with real clicks and
# key presses: imports a CSV pack and a workbook through LOAD PACK and the
# file dialog, prints cards and reads the sheet back, starts a question from
# the console (its own clock plays it on) while a headless Chromium follows
# it on the phone page, then on a TV mirror, and closes the window; the
# program must end by itself.
#
#   tests/windows/e2e_test.sh BUILD_DIR [--screenshots DIR]
#
# Everything talks to 127.0.0.1 only. The run stops by itself within five
# minutes; whatever it started (Xvfb, the prefix's wineserver, Chromium) is
# stopped at the end. Needs xvfb, xdotool, imagemagick (import), poppler-utils,
# chromium, chromium-driver, python3-selenium, python3-pil and python3-openpyxl.
set -euo pipefail

repo=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "$1" && pwd)
shift
screenshots=
while [ $# -gt 0 ]; do
  case $1 in
    --screenshots)
      screenshots=$(mkdir -p "$2" && cd "$2" && pwd)
      shift 2
      ;;
    *)
      echo "usage: $0 BUILD_DIR [--screenshots DIR]" >&2
      exit 2
      ;;
  esac
done
program=$build/bin/trivora.exe
[ -f "$program" ] || {
  echo "FAIL: no $program" >&2
  exit 1
}
for tool in Xvfb xdotool import pdftotext; do
  command -v "$tool" >/dev/null || {
    echo "FAIL: $tool is missing (scripts/install-deps.sh)" >&2
    exit 1
  }
done

started=$(date +%s)
# The Windows libraries' prefix is found before HOME is moved below.
export TRIVORA_WINDOWS_PREFIX=${TRIVORA_WINDOWS_PREFIX:-$("$repo/scripts/windows-deps.sh" --print-prefix)}
scratch=$(mktemp -d /tmp/trivora-e2e.XXXXXX)
export TRIVORA_WINEPREFIX=$scratch/wine
export TRIVORA_WINE_USER=Zoë
export LANG=C.UTF-8 # Wine hands the environment on as UTF-8
export SDL_AUDIODRIVER=dummy
# Wine opens a file it has no program for with the Linux desktop's
# (winebrowser, then xdg-open): here nothing outside the prefix is started,
# so the program tells the host where the sheet is, as on a Windows machine
# without a PDF viewer. winemenubuilder would write Linux menu entries.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe,winebrowser.exe="
# What the program loads and unloads: the evidence if it hangs at exit.
export WINEDEBUG=${WINEDEBUG:-+module}
# Nothing of the run reaches the real home (Wine, Chromium, fonts' caches).
export HOME=$scratch/home
mkdir -p "$HOME"
wineserver=${TRIVORA_WINESERVER:-/usr/lib/wine/wineserver}

xvfb_pid=
program_pid=
cleanup() {
  local status=$?
  [ -z "$program_pid" ] || kill -KILL "$program_pid" 2>/dev/null || true
  WINEPREFIX=$TRIVORA_WINEPREFIX "$wineserver" -k 2>/dev/null || true
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  [ -z "$xvfb_pid" ] || wait "$xvfb_pid" 2>/dev/null || true
  rm -rf "$scratch"
  echo "e2e_test: $(($(date +%s) - started)) s in all"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# A display number no other X server holds.
display=
for n in $(seq 90 140); do
  if [ ! -e "/tmp/.X$n-lock" ] && [ ! -e "/tmp/.X11-unix/X$n" ]; then
    display=$n
    break
  fi
done
[ -n "$display" ] || {
  echo "FAIL: no free X display number" >&2
  exit 1
}
Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb_pid=$!
export DISPLAY=:$display
for _ in $(seq 100); do
  xdotool getdisplaygeometry >/dev/null 2>&1 && break
  kill -0 "$xvfb_pid" 2>/dev/null || {
    echo "FAIL: Xvfb ended: $(cat "$scratch/xvfb.log")" >&2
    exit 1
  }
  sleep 0.1
done

# The prefix is made first, on its own: its time is not the program's.
timeout 120 "$repo/scripts/wine-run.sh" cmd /c exit >/dev/null 2>&1
# A crash prints Wine's backtrace on the program's error output and ends the
# process, instead of waiting behind the crash dialog.
timeout 60 "$repo/scripts/wine-run.sh" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
  >/dev/null 2>&1
# Windows has Arial, the font the screens are drawn in; Wine's stand-in is
# Liberation Sans (the same metrics), from Debian's fonts-liberation2.
for face in Arial 'Arial Bold'; do
  timeout 60 "$repo/scripts/wine-run.sh" reg add 'HKCU\Software\Wine\Fonts\Replacements' /v "$face" /t REG_SZ \
    /d "Liberation Sans" /f >/dev/null 2>&1
done
echo "e2e_test: Wine prefix ready after $(($(date +%s) - started)) s"
desktop=$TRIVORA_WINEPREFIX.home # the profile's Desktop (scripts/wine-run.sh)
[ ! -e "$desktop/Trivora" ] || {
  echo "FAIL: the new profile already has a data folder" >&2
  exit 1
}

port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
# The real Windows platform, but Qt's FreeType font engine: with Wine's
# DirectWrite, Qt's engine read a broken font name (QString::fromUtf16 on a
# wild pointer) and the program died at the first clue, 5 runs in 5.
# Windows' own DirectWrite is what hosts have; Wine's is not.
export QT_QPA_PLATFORM=windows:fontengine=freetype
"$repo/scripts/wine-run.sh" "$program" --phones="127.0.0.1:$port" >"$scratch/program.out" 2>"$scratch/program.err" &
program_pid=$!

status=0
timeout -k 5 240 /usr/bin/python3 "$repo/tests/windows/e2e_host.py" --pid "$program_pid" --port "$port" \
  --output "$scratch/program.out" --trace "$scratch/program.err" --desktop "$desktop" --work "$scratch" \
  --repo "$repo" ${screenshots:+--screenshots "$screenshots"} || status=$?
if [ "$status" -ne 0 ]; then
  echo "e2e_test: FAILED (status $status); the program's last words:" >&2
  grep -v -e ':trace:module:' -e ':fixme:' "$scratch/program.err" | tail -n 40 >&2 || true
  # Kept with the screenshots for a closer look (a crash's backtrace, the
  # module trace of a hang).
  [ -z "$screenshots" ] || cp "$scratch/program.out" "$scratch/program.err" "$screenshots/"
  exit "$status"
fi
echo "e2e_test: passed"

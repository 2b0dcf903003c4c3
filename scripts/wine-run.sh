#!/usr/bin/env bash
# Runs a program of the Windows build under Wine, with its DLLs found:
#
#   scripts/wine-run.sh PROGRAM.exe [ARG...]
#
# CMake's emulator for the Windows build (CMakePresets.json, preset
# "windows"): ctest runs every test program through it. The DLLs come from
# the Windows libraries' prefix (TRIVORA_WINDOWS_PREFIX, or the one
# scripts/windows-deps.sh names) and the MinGW-w64 runtime; Qt's plugins
# from the prefix. The Wine prefix (TRIVORA_WINEPREFIX, default beside the
# Windows libraries' cache) is made once, set to Windows 10, and shared by
# every run; one wineserver stays up between runs (TRIVORA_WINESERVER_LINGER
# seconds after the last one, default 60), which saves about two seconds a
# start. The profile's desktop is the folder "$WINEPREFIX.home". The
# program's exit status is this script's.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
wine=${TRIVORA_WINE:-/usr/lib/wine/wine64}
wineserver=${TRIVORA_WINESERVER:-/usr/lib/wine/wineserver}
[ -x "$wine" ] || {
  echo "wine-run: no Wine at $wine (apt-get install --no-install-recommends wine64)" >&2
  exit 1
}
prefix=${TRIVORA_WINDOWS_PREFIX:-$("$here/windows-deps.sh" --print-prefix)}

export WINEPREFIX=${TRIVORA_WINEPREFIX:-${TRIVORA_WINDOWS_CACHE:-$HOME/.cache/trivora-windows}/wineprefix}
export WINEDEBUG=${WINEDEBUG:--all}
# A new prefix offers to download Mono and Gecko: neither is wanted.
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
export WINEARCH=win64
# Wine names the profile (C:\users\<name>) after USER.
USER=${TRIVORA_WINE_USER:-${USER:-user}}
export USER

# A Linux path as Wine's Z: drive shows it.
windows_path() { printf 'Z:%s' "${1//\//\\}"; }

runtime_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
pthread_dir=$(dirname "$(x86_64-w64-mingw32-gcc-posix -print-file-name=libwinpthread-1.dll)")
WINEPATH="$(windows_path "$prefix/bin");$(windows_path "$runtime_dir");$(windows_path "$pthread_dir")"
export WINEPATH
export QT_PLUGIN_PATH
QT_PLUGIN_PATH=$(windows_path "$prefix/plugins")
# Wine keeps Linux's QT_* settings from Windows programs (they would be the
# Linux Qt's) and passes on WINEQT_* as QT_*: every QT_* here is meant for
# the Windows program.
for name in $(compgen -e); do
  if [[ $name == QT_* ]]; then export "WINE$name=${!name}"; fi
done

# The prefix is made by one run while the others wait (ctest runs two at once).
mkdir -p "$(dirname "$WINEPREFIX")"
(
  flock 9
  if [ ! -e "$WINEPREFIX/.trivora-ready" ]; then
    echo "wine-run: making the Wine prefix $WINEPREFIX" >&2
    # The profile's Desktop, Documents, ... become links to HOME: a folder
    # beside the prefix, never the real home.
    mkdir -p "$WINEPREFIX.home"
    HOME=$WINEPREFIX.home "$wine" wineboot --init >/dev/null 2>&1
    # Qt asks Windows its version; Wine's default answer is older.
    "$wine" winecfg -v win10 >/dev/null 2>&1
    "$wineserver" -w
    touch "$WINEPREFIX/.trivora-ready"
  fi
) 9>"$WINEPREFIX.lock"

# The server and Wine's own services (started with the first program) stay
# up after the program: they are started here away from this run's output,
# or a pipe they held open would keep whoever reads it (ctest) waiting until
# they end. Starting the server fails when one already runs.
if "$wineserver" -p"${TRIVORA_WINESERVER_LINGER:-60}" </dev/null >/dev/null 2>&1; then
  "$wine" cmd /c exit </dev/null >/dev/null 2>&1 || true
fi
exec "$wine" "$@"

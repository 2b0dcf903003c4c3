#!/usr/bin/env bash
# Unpacks the Debian package into a temporary root, validates its desktop
# entry and metainfo, and starts the unpacked program offscreen in a fresh
# HOME, far from the build's assets: it must find its assets in the
# root's usr/share/trivora and write its data folder.
#
#   package_test.sh BUILD_DIR PACKAGE.deb SOURCE_DIR
set -euo pipefail

build=$1
deb=$2
source=$3
app_id=games.orvane.trivora

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The package target builds everything first; when only the package is
# missing or older than what goes into it, packing the build tree again is
# all it takes, and the test never looks at a stale package.
if [ ! -f "$deb" ] || [ -n "$(find "$build/bin/trivora" "$build/CPackConfig.cmake" "$source/assets" \
                                    "$source/packaging" -newer "$deb" -print -quit)" ]; then
  echo "packing the build tree again"
  (cd "$build" && cpack -G DEB >/dev/null) || fail "cpack"
fi

scratch=$(mktemp -d)
pid=
cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  rm -rf "$scratch"
}
trap cleanup EXIT

root=$scratch/root
dpkg-deb -x "$deb" "$root"

# The file list a desktop expects, in the places it looks.
for f in usr/bin/trivora \
         usr/share/trivora/logo.png usr/share/trivora/tv_background.jpg \
         usr/share/trivora/sound_effect/intermission.wav \
         usr/share/applications/$app_id.desktop usr/share/metainfo/$app_id.metainfo.xml \
         usr/share/icons/hicolor/48x48/apps/$app_id.png usr/share/icons/hicolor/128x128/apps/$app_id.png \
         usr/share/icons/hicolor/256x256/apps/$app_id.png usr/share/icons/hicolor/scalable/apps/$app_id.svg; do
  [ -e "$root/$f" ] || fail "the package lacks $f"
done
[ ! -e "$root/usr/bin/assets" ] || fail "the package still puts assets beside the program"

desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"
# The metainfo, the desktop entry and the icons checked together, as an
# installed tree.
appstreamcli validate-tree --no-net "$root/usr" || fail "appstreamcli validate-tree"

dpkg-deb -f "$deb" Depends | grep -q 'libqt6widgets6' || fail "Depends lacks the shared libraries: $(dpkg-deb -f "$deb" Depends)"

# One cue taken away: start-up must make it again in the cue folder it
# found, which proves that folder was the installed one.
rm "$root/usr/share/trivora/sound_effect/tick.wav"

home=$scratch/home
work=$scratch/work
mkdir -p "$home" "$work"
cd "$work"
HOME=$home QT_QPA_PLATFORM=offscreen SDL_AUDIODRIVER=dummy "$root/usr/bin/trivora" >"$scratch/output" 2>&1 &
pid=$!

# The program has no command line and runs until its window closes: wait
# until start-up has written its settings, let it settle into its event
# loop, check it is still running and stop it.
data=$home/Desktop/Trivora/Trivora_Data
for _ in $(seq 600); do
  [ -f "$data/settings.json" ] && break
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
sleep 1
if ! kill -0 "$pid" 2>/dev/null; then
  cat "$scratch/output" >&2
  fail "the unpacked program ended by itself"
fi
kill -TERM "$pid"
wait "$pid" || true
pid=

[ -d "$data" ] || fail "no data folder $data"
[ "$(cat "$data/settings.json")" = '{"total_timer": 40, "auto_interval": 3}' ] ||
  fail "settings.json holds $(cat "$data/settings.json")"
[ -f "$root/usr/share/trivora/sound_effect/tick.wav" ] ||
  fail "the missing cue was not made again in the installed cue folder"
[ ! -e "$home/Desktop/Trivora/sound_effect" ] ||
  fail "the program did not find the installed cue folder and made its own"
[ -z "$(ls -A "$work")" ] || fail "the program wrote into its working folder: $(ls -A "$work")"
echo "package test passed"

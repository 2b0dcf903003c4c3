#!/usr/bin/env bash
# Makes the Windows setup file and the portable zip from a Windows build:
#
#   scripts/windows-package.sh [BUILD_DIR]     (default build-windows)
#
# Stages trivora.exe, its assets, every DLL it loads that Windows itself
# does not have (found by walking the import tables from the program and
# Qt's plugins, in the Windows libraries' prefix and the MinGW-w64 runtime),
# and Qt's plugins it uses, into BUILD_DIR/stage/trivora-<version>/; then
# writes BUILD_DIR/trivora-<version>-setup.exe (NSIS, packaging/windows/
# trivora.nsi) and BUILD_DIR/trivora-<version>-portable.zip.
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$repo/build-windows}" && pwd)
prefix=${TRIVORA_WINDOWS_PREFIX:-$("$repo/scripts/windows-deps.sh" --print-prefix)}
triplet=x86_64-w64-mingw32

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || {
  echo "windows-package: no project version in $build/CMakeCache.txt" >&2
  exit 1
}
name=trivora-$version
stage=$build/stage/$name
rm -rf "$build/stage"
mkdir -p "$stage"

# The plugins the program loads: the window system, the native widget
# style, the JPEG (the TV's background) and ICO (the window icon) readers.
plugins=(platforms/qwindows.dll styles/qwindowsvistastyle.dll imageformats/qjpeg.dll imageformats/qico.dll)

cp "$build/bin/trivora.exe" "$stage/"
"$triplet-strip" "$stage/trivora.exe"
cp -r "$repo/assets" "$stage/assets"
for plugin in "${plugins[@]}"; do
  mkdir -p "$stage/$(dirname "$plugin")"
  cp "$prefix/plugins/$plugin" "$stage/$plugin"
done
# Qt looks for its plugins beside the program, never in the folder it was
# built into.
printf '[Paths]\nPrefix = .\nPlugins = .\n' >"$stage/qt.conf"

# The DLLs, followed through their imports. A DLL found in none of these
# folders is Windows' own.
search=("$prefix/bin"
  "$(dirname "$("$triplet-g++-posix" -print-file-name=libstdc++-6.dll)")"
  "$(dirname "$("$triplet-gcc-posix" -print-file-name=libwinpthread-1.dll)")")
declare -A seen=()
queue=("$stage/trivora.exe")
for plugin in "${plugins[@]}"; do queue+=("$stage/$plugin"); done
while [ ${#queue[@]} -gt 0 ]; do
  file=${queue[0]}
  queue=("${queue[@]:1}")
  while read -r dll; do
    key=${dll,,}
    [ -z "${seen[$key]:-}" ] || continue
    seen[$key]=1
    for folder in "${search[@]}"; do
      if [ -e "$folder/$dll" ]; then
        cp "$folder/$dll" "$stage/$dll"
        queue+=("$stage/$dll")
        break
      fi
    done
  done < <("$triplet-objdump" -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
# The runtime DLLs come unstripped from the compiler's folder.
for dll in "$stage"/lib{stdc++-6,gcc_s_seh-1,winpthread-1}.dll; do
  [ ! -e "$dll" ] || "$triplet-strip" --strip-unneeded "$dll"
done

# What the uninstaller removes: exactly the files put there, so a folder the
# host chose never loses anything else.
{
  (cd "$stage" && find . -type f | sort) | sed 's|^\./||; s|/|\\|g; s|^|  Delete "$INSTDIR\\|; s|$|"|'
  (cd "$stage" && find . -mindepth 1 -type d | sort -r) | sed 's|^\./||; s|/|\\|g; s|^|  RMDir "$INSTDIR\\|; s|$|"|'
} >"$build/stage/uninstall-files.nsh"

makensis -V2 -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DSTAGE="$stage" -DUNINSTALL_LIST="$build/stage/uninstall-files.nsh" \
  -DOUTFILE="$build/$name-setup.exe" "$repo/packaging/windows/trivora.nsi"

rm -f "$build/$name-portable.zip"
(cd "$build/stage" && python3 -m zipfile -c "$build/$name-portable.zip" "$name")

for file in "$build/$name-setup.exe" "$build/$name-portable.zip"; do
  echo "windows-package: $(basename "$file") $(($(stat -c %s "$file") / 1024)) KiB"
done

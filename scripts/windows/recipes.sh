# One function per library, build_<lib>, sourced by scripts/windows-deps.sh
# and run in a subshell with its output in logs/<lib>.log. They may use
# $prefix, $src_dir, $build_dir, $toolchain, fetch_source and cmake_lib.
# shellcheck shell=bash disable=SC2154

# zlib: Debian's own MinGW build (libz-mingw-w64-dev), in the MinGW system
# folder that the toolchain file searches; its DLL joins the others.
build_zlib() {
  local mingw=/usr/x86_64-w64-mingw32
  local f
  for f in include/zlib.h lib/libz.dll.a lib/zlib1.dll; do
    [ -e "$mingw/$f" ] || { echo "$mingw/$f is missing: is libz-mingw-w64-dev installed?"; return 1; }
  done
  mkdir -p "$prefix/bin"
  cp "$mingw/lib/zlib1.dll" "$prefix/bin/"
}

# googletest with gmock, static. Windows' own threads: Debian's patch makes
# the GTEST_HAS_PTHREAD choice part of the library's interface.
build_googletest() {
  fetch_source googletest
  cmake_lib googletest "$src_dir/googletest" -Dgtest_disable_pthreads=ON
}

# libzip with zlib (deflate) only and Windows' own crypto (for AES zips).
build_libzip() {
  fetch_source libzip
  cmake_lib libzip "$src_dir/libzip" \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

# libqrencode, the library alone (its tool needs libpng). Its CMake puts the
# DLL beside the import library; it belongs in bin.
build_qrencode() {
  fetch_source qrencode
  cmake_lib qrencode "$src_dir/qrencode" -DBUILD_SHARED_LIBS=ON -DWITH_TOOLS=OFF -DWITH_TESTS=OFF
  mkdir -p "$prefix/bin"
  mv "$prefix"/lib/libqrencode*.dll "$prefix/bin/"
}

# libharu 2.3.0, shared, with zlib and without libpng (the card writer draws
# no images). Debian's 2.3.0+dfsg-1 carries one patch, fix-version.diff (the
# headers of libhpdf-dev differ from the original's in hpdf_version.h alone).
# The card writer reaches into libharu's internals (the page's attributes,
# its streams, HPDF_FToA, ...), which a DLL built with libharu's own export
# list would not export: export every symbol, as the shared library on Linux
# does. Its install target drops README, CHANGES, INSTALL and the language
# bindings into the prefix; the headers (internal ones included, as
# libhpdf-dev installs them) and the DLL are what stay.
build_libharu() {
  fetch_source libharu
  local src="$src_dir/libharu"
  # Without Debian's patches, make its one change to the sources by hand:
  # the version text (libharu-version.patch says why).
  if [ -e "$src/.original-only" ] && [ ! -e "$src/.version-patched" ]; then
    patch -d "$src" -p1 --forward <"$here/windows/libharu-version.patch"
    touch "$src/.version-patched"
  fi
  cmake_lib libharu "$src" \
    -DLIBHPDF_SHARED=ON -DLIBHPDF_STATIC=OFF -DLIBHPDF_EXAMPLES=OFF \
    -DCMAKE_DISABLE_FIND_PACKAGE_PNG=ON \
    -DCMAKE_SHARED_LINKER_FLAGS=-Wl,--export-all-symbols
  rm -rf "$prefix/if" "$prefix/README" "$prefix/CHANGES" "$prefix/INSTALL"
}

# SDL2, shared, without its test library.
build_sdl2() {
  fetch_source libsdl2
  cmake_lib sdl2 "$src_dir/libsdl2" -DSDL_SHARED=ON -DSDL_STATIC=OFF -DSDL_TEST=OFF -DSDL_TESTS=OFF
}

# SDL2_mixer with WAV alone: no other codec, no MIDI, no external player.
build_sdl2_mixer() {
  fetch_source libsdl2-mixer
  cmake_lib sdl2-mixer "$src_dir/libsdl2-mixer" \
    -DBUILD_SHARED_LIBS=ON -DSDL2MIXER_VENDORED=OFF -DSDL2MIXER_SAMPLES=OFF -DSDL2MIXER_CMD=OFF \
    -DSDL2MIXER_WAVE=ON \
    -DSDL2MIXER_FLAC=OFF -DSDL2MIXER_MOD=OFF -DSDL2MIXER_MP3=OFF -DSDL2MIXER_MIDI=OFF \
    -DSDL2MIXER_OPUS=OFF -DSDL2MIXER_VORBIS=OFF
}

# nlohmann-json, header-only, from its Debian source (not the host's
# /usr/include copy), with its CMake package.
build_nlohmann_json() {
  fetch_source nlohmann-json3
  cmake_lib nlohmann-json "$src_dir/nlohmann-json3" -DJSON_BuildTests=OFF -DJSON_Install=ON
}

# qtbase: Core, Gui, Widgets, Network and Test, shared, release, with the
# windows and offscreen platform plugins (Qt adds the tiny minimal one); moc, rcc and uic come from Debian's
# qt6-base-dev-tools of the same version. Debian's source drops
# 3rdparty/wintab, hence no tablet events. Direct2D stays on: without it
# Qt 6.4's Gui leaves out the DirectWrite font database that the windows
# plugin still links (QWindowsDirectWriteFontDatabase).
build_qtbase() {
  fetch_source qt6-base
  local src="$src_dir/qt6-base" build="$build_dir/qtbase"
  mkdir -p "$build"
  if [ ! -e "$build/build.ninja" ]; then
    (cd "$build" && nice -n 19 "$src/configure" \
      -prefix "$prefix" -qt-host-path /usr \
      -release -shared -nomake examples -nomake tests \
      -no-opengl -no-dbus -no-icu -no-openssl \
      -no-feature-sql -no-feature-printsupport -no-feature-vulkan \
      -no-feature-concurrent -no-feature-xml -no-feature-tabletevent \
      -no-zstd \
      -qt-zlib -qt-libpng -qt-libjpeg -qt-pcre -qt-harfbuzz -qt-freetype \
      -- -G Ninja \
      -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTRIVORA_WINDOWS_PREFIX="$prefix" \
      -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
      -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  fi
  nice -n 19 cmake --build "$build"
  nice -n 19 cmake --install "$build" --strip
}

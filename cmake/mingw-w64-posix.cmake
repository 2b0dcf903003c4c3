# Cross-compiles for x86-64 Windows with Debian's MinGW-w64 posix-threads
# compilers (the plain x86_64-w64-mingw32-g++ is the win32-threads variant,
# which has no std::mutex or std::thread).
#
#   cmake -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-posix.cmake \
#     -DTRIVORA_WINDOWS_PREFIX="$(scripts/windows-deps.sh --print-prefix)"
#
# TRIVORA_WINDOWS_PREFIX (a cache variable, or the environment variable of
# the same name) is the folder scripts/windows-deps.sh installed the Windows
# libraries into; find_package, find_library and pkg-config look there and in
# the MinGW-w64 system folder only.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(TRIVORA_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${TRIVORA_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${TRIVORA_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${TRIVORA_MINGW_TRIPLET}-windres)
set(CMAKE_AR ${TRIVORA_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "Archiver")
set(CMAKE_RANLIB ${TRIVORA_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "Ranlib")

if(NOT TRIVORA_WINDOWS_PREFIX AND DEFINED ENV{TRIVORA_WINDOWS_PREFIX})
  set(TRIVORA_WINDOWS_PREFIX "$ENV{TRIVORA_WINDOWS_PREFIX}")
endif()
if(NOT TRIVORA_WINDOWS_PREFIX)
  message(FATAL_ERROR
    "TRIVORA_WINDOWS_PREFIX is not set: build the Windows libraries with scripts/windows-deps.sh and pass "
    "-DTRIVORA_WINDOWS_PREFIX=\"$(scripts/windows-deps.sh --print-prefix)\"")
endif()
set(TRIVORA_WINDOWS_PREFIX "${TRIVORA_WINDOWS_PREFIX}" CACHE PATH "The Windows libraries' install folder")
# try_compile projects read this file again: hand the prefix on to them.
set(ENV{TRIVORA_WINDOWS_PREFIX} "${TRIVORA_WINDOWS_PREFIX}")

set(CMAKE_FIND_ROOT_PATH "${TRIVORA_WINDOWS_PREFIX}" /usr/${TRIVORA_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the prefix's and the MinGW folder's .pc files only (they
# hold absolute paths).
set(ENV{PKG_CONFIG_LIBDIR} "${TRIVORA_WINDOWS_PREFIX}/lib/pkgconfig:/usr/${TRIVORA_MINGW_TRIPLET}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# A cross-built Qt runs moc, rcc and uic from the host's Qt of the same
# version (Debian's qt6-base-dev-tools).
if(NOT QT_HOST_PATH)
  set(QT_HOST_PATH /usr CACHE PATH "The host Qt's prefix")
endif()
if(NOT QT_HOST_PATH_CMAKE_DIR)
  set(QT_HOST_PATH_CMAKE_DIR /usr/lib/x86_64-linux-gnu/cmake CACHE PATH "The host Qt's CMake packages")
endif()

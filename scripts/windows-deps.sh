#!/usr/bin/env bash
# Builds the libraries the Windows build links, for x86-64 Windows with the
# MinGW-w64 posix-threads compilers, from Debian's own source packages, into a
# cache folder outside the clone:
#
#   ${TRIVORA_WINDOWS_CACHE:-$HOME/.cache/trivora-windows}/<key>/prefix
#
# <key> is a hash of this script, its helpers (scripts/windows/) and the
# toolchain file, the pinned source versions and the versions of the host
# packages the build uses (compilers, MinGW headers, zlib, Qt's host tools).
# Any change to one of them builds a new folder; a folder whose stamp
# (`complete`, written last) is there is taken as it is, in seconds.
#
#   scripts/windows-deps.sh                 build what is missing, then print the prefix
#   scripts/windows-deps.sh --print-prefix  print the prefix of this key, built or not
#   scripts/windows-deps.sh LIB...          build only these libraries
#
# LIB is one of: zlib googletest libzip qrencode libharu sdl2 sdl2-mixer
# nlohmann-json qtbase; what one needs (zlib, SDL2) is built first. A run that
# stops half-way resumes where it stopped: each library has its own stamp,
# and qtbase's build folder is kept. Two runs may build different libraries
# of one folder at once (a library is built by one run at a time); whichever
# finds every library built marks the folder complete.
#
# Sources come through `apt-get source` from the Debian mirror the system's
# own apt sources name, with a deb-src list and apt state of the script's own
# in the cache folder (the system's apt settings are left alone). Nothing
# else is downloaded. Compiles run under `nice -n 19` and through ccache
# (its store is beside the keys, so a new key recompiles only what changed).
set -euo pipefail

repo=$(cd "$(dirname "$0")/.." && pwd)
here="$repo/scripts"
cache_root=${TRIVORA_WINDOWS_CACHE:-$HOME/.cache/trivora-windows}

die() {
  echo "windows-deps: error: $*" >&2
  exit 1
}
say() { echo "windows-deps: $*"; }
# Says it in the library's log and on the console (fd 3) as well.
tell() {
  say "$@"
  say "$@" >&3
}

# The Debian source packages, pinned. The versions go into the key.
declare -A source_version=(
  [googletest]=1.12.1-0.2
  [libzip]=1.7.3-1
  [qrencode]=4.1.1-1
  [libharu]=2.3.0+dfsg-1
  [libsdl2]=2.26.5+dfsg-1
  [libsdl2-mixer]=2.6.2+dfsg-2
  [nlohmann-json3]=3.11.2-2
  [qt6-base]=6.4.2+dfsg-10
)
# Qt's host tools (moc, rcc, uic, ...) must be the same Qt as the one built.
qt_host_version=6.4.2

# What the build runs on the host. The first group's installed versions go
# into the key: they shape what is built.
keyed_host_packages=(gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix
  binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev libz-mingw-w64-dev qt6-base-dev-tools qt6-base-dev)
other_host_packages=(cmake ninja-build ccache dpkg-dev pkg-config xz-utils bzip2 patch util-linux)

all_libs=(zlib googletest libzip qrencode libharu sdl2 sdl2-mixer nlohmann-json qtbase)
# What each library needs built before it.
declare -A needs=([libzip]=zlib [libharu]=zlib [sdl2-mixer]=sdl2)

# --- host tools ------------------------------------------------------------

installed_version() {
  dpkg-query -W -f='${db:Status-Status} ${Version}\n' "$1" 2>/dev/null | awk '$1 == "installed" { print $2 }'
}

ensure_host_packages() {
  local missing=() p
  for p in "${keyed_host_packages[@]}" "${other_host_packages[@]}"; do
    [ -n "$(installed_version "$p")" ] || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  [ "$(id -u)" -eq 0 ] || die "missing host packages (install them as root): ${missing[*]}"
  say "installing host packages: ${missing[*]}"
  apt-get update -qq
  apt-get install -y --no-install-recommends "${missing[@]}"
}

check_host_versions() {
  local v
  v=$(installed_version qt6-base-dev-tools)
  case "$v" in
    "$qt_host_version"+* | "$qt_host_version"-*) ;;
    *) die "qt6-base-dev-tools is $v, but the Qt built here is $qt_host_version: its host tools must match" ;;
  esac
  command -v x86_64-w64-mingw32-g++-posix >/dev/null || die "x86_64-w64-mingw32-g++-posix not found"
}

# --- the key ---------------------------------------------------------------

# Everything the key is made of, one line each.
key_inputs() {
  local lib p helpers
  (
    # The script, its helpers and the toolchain file, by content.
    cd "$repo"
    mapfile -t helpers < <(find scripts/windows -type f | LC_ALL=C sort)
    sha256sum scripts/windows-deps.sh cmake/mingw-w64-posix.cmake "${helpers[@]}"
    for lib in $(printf '%s\n' "${!source_version[@]}" | LC_ALL=C sort); do
      echo "source $lib=${source_version[$lib]}"
    done
    for p in "${keyed_host_packages[@]}"; do
      echo "host $p=$(installed_version "$p")"
    done
  )
}

compute_key() {
  key_inputs | sha256sum | cut -c1-16
}

# --- Debian sources --------------------------------------------------------

# The system's Debian entries (deb822 .sources files and one-line .list files)
# whose suite is this release or one of its -updates/-security suites, as
# one-line deb-src entries with the same mirror and keyring.
system_debian_entries() {
  local codename
  codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || die "no VERSION_CODENAME in /etc/os-release"
  {
    for f in /etc/apt/sources.list.d/*.sources; do
      [ -e "$f" ] || continue
      awk '
        function flush() {
          if (types ~ /(^| )deb( |$)/ && uris != "")
            for (i = 1; i <= nsuites; i++) print uris, suites[i], (signed == "" ? "-" : signed)
          types = ""; uris = ""; nsuites = 0; signed = ""
        }
        /^[ \t]*$/ { flush(); next }
        /^Types:/ { types = $0; sub(/^Types:[ \t]*/, "", types) }
        /^URIs:/ { uris = $2 }
        /^Suites:/ { nsuites = 0; for (i = 2; i <= NF; i++) suites[++nsuites] = $i }
        /^Signed-By:/ { signed = $2 }
        END { flush() }' "$f"
    done
    for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
      [ -e "$f" ] || continue
      awk '
        $1 == "deb" {
          signed = "-"; i = 2
          if ($2 ~ /^\[/) {
            for (; i <= NF; i++) {
              if ($i ~ /signed-by=/) { signed = $i; sub(/.*signed-by=/, "", signed); sub(/\]$/, "", signed) }
              if ($i ~ /\]$/) { i++; break }
            }
          }
          print $i, $(i + 1), signed
        }' "$f"
    done
  } | awk -v c="$codename" '$2 == c || $2 == c "-updates" || $2 == c "-security"' | sort -u
}

apt_src() {
  apt-get -o Dir::Etc::SourceList="$apt_dir/sources.list" \
    -o Dir::Etc::SourceParts="$apt_dir/sources.list.d" \
    -o Dir::State::Lists="$apt_dir/lists" \
    -o Dir::Cache="$apt_dir/cache" \
    -o APT::Sandbox::User=root \
    "$@"
}

setup_apt() {
  mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
  # Two runs on one folder (each building other libraries) update it once.
  exec 4>"$apt_dir/setup.lock"
  flock 4
  if [ -e "$apt_dir/updated" ]; then
    flock -u 4
    return 0
  fi
  local entries
  entries=$(system_debian_entries)
  [ -n "$entries" ] || die "no Debian entries found in the system's apt sources"
  echo "$entries" | while read -r uri suite signed; do
    if [ "$signed" = "-" ]; then
      echo "deb-src $uri $suite main"
    else
      echo "deb-src [signed-by=$signed] $uri $suite main"
    fi
  done >"$apt_dir/sources.list"
  say "deb-src list: $(tr '\n' ';' <"$apt_dir/sources.list")"
  apt_src update -qq || die "apt-get update of the deb-src list failed"
  touch "$apt_dir/updated"
  flock -u 4
}

# Unpacks Debian source package $1 (at its pinned version) into $src_dir/$1.
# Where Debian's patch tarball cannot be fetched, the original tarball is
# unpacked alone and the build goes on without Debian's patches; it says so.
fetch_source() {
  local pkg=$1 version=${source_version[$1]}
  local dest="$src_dir/$pkg" work="$src_dir/.fetch-$pkg"
  [ -e "$dest/.unpacked" ] && return 0
  setup_apt
  rm -rf "$dest" "$work"
  mkdir -p "$work"
  say "$pkg: fetching source $version"
  if (cd "$work" && apt_src source -qq --download-only "$pkg=$version" >"$work/apt.log" 2>&1); then
    (cd "$work" && dpkg-source -x ./*.dsc "$dest" >>"$work/apt.log" 2>&1) ||
      { cat "$work/apt.log" >&2; die "$pkg: dpkg-source -x failed"; }
    # dpkg-source leaves a link to the original tarball beside the tree.
    rm -f "$src_dir"/*.orig.tar.* "$src_dir"/*.orig-*.tar.*
  else
    # apt-get source keeps each file it fetched and checked against the signed
    # index. When only Debian's patch tarball failed, unpack the original.
    local orig
    orig=$(cd "$work" && ls ./*.orig.tar.* 2>/dev/null | head -n 1)
    local failed
    failed=$(grep -E 'Failed to fetch [a-z+]+://' "$work/apt.log" || true)
    if [ -z "$orig" ] || [ -z "$failed" ] || echo "$failed" | grep -vq '\.debian\.tar\.'; then
      cat "$work/apt.log" >&2
      die "$pkg: apt-get source $pkg=$version failed"
    fi
    orig=${orig#./}
    tell "$pkg: Debian's patch tarball is unavailable; building the original $orig without Debian's patches"
    mkdir -p "$dest"
    tar -xf "$work/$orig" -C "$dest" --strip-components=1
    echo "original only: $orig" >"$dest/.original-only"
  fi
  touch "$dest/.unpacked"
  rm -rf "$work"
}

# --- building --------------------------------------------------------------

# Every compile runs niced (others share the cores) and through ccache.
export CCACHE_DIR="$cache_root/ccache"
export CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-6G}
# Precompiled headers (qtbase uses them) are cached only with these.
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

cmake_lib() { # name source-dir cmake-options...
  local name=$1 src=$2
  shift 2
  local build="$build_dir/$name"
  nice -n 19 cmake -S "$src" -B "$build" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DTRIVORA_WINDOWS_PREFIX="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    "$@"
  nice -n 19 cmake --build "$build"
  nice -n 19 cmake --install "$build" --strip
}

# shellcheck source=scripts/windows/recipes.sh
source "$here/windows/recipes.sh"

# Runs one library's recipe unless its stamp is there, with its output in
# logs/<lib>.log, and prints the time it took.
build_lib() {
  local lib=$1 start elapsed
  [ -z "${needs[$lib]:-}" ] || build_lib "${needs[$lib]}"
  # Another run building the same library is waited for.
  exec 5>"$stamp_dir/$lib.lock"
  flock 5
  if [ -e "$stamp_dir/$lib" ]; then
    say "$lib: built before"
    flock -u 5
    return 0
  fi
  local log="$log_dir/$lib.log"
  say "$lib: building (log: $log)"
  start=$(date +%s)
  # Not `if ! recipe`: bash ignores set -e inside a tested command, and a
  # failed step must stop the recipe.
  local status
  set +e
  (
    set -e
    "build_${lib//-/_}"
  ) >"$log" 2>&1
  status=$?
  set -e
  if [ "$status" -ne 0 ]; then
    tail -n 30 "$log" >&2
    die "$lib: build failed; the whole log is $log"
  fi
  elapsed=$(($(date +%s) - start))
  say "$lib: built in $((elapsed / 60)) min $((elapsed % 60)) s"
  echo "$elapsed" >"$stamp_dir/$lib"
  flock -u 5
}

# --- main ------------------------------------------------------------------

main() {
  local print_prefix=false wanted=() arg lib
  for arg in "$@"; do
    case "$arg" in
      --print-prefix) print_prefix=true ;;
      -h | --help)
        sed -n '2,/^set -euo/p' "$0" | sed '$d; s/^# \{0,1\}//'
        return 0
        ;;
      -*) die "unknown option $arg" ;;
      *)
        [[ " ${all_libs[*]} " == *" $arg "* ]] || die "unknown library $arg (one of: ${all_libs[*]})"
        wanted+=("$arg")
        ;;
    esac
  done

  if $print_prefix; then
    check_host_versions
    key=$(compute_key)
    [ -e "$cache_root/$key/complete" ] ||
      echo "windows-deps: warning: $cache_root/$key is not complete: run scripts/windows-deps.sh" >&2
    echo "$cache_root/$key/prefix"
    return 0
  fi

  ensure_host_packages
  check_host_versions
  key=$(compute_key)
  cache="$cache_root/$key"
  prefix="$cache/prefix"
  apt_dir="$cache/apt"
  src_dir="$cache/src"
  build_dir="$cache/build"
  log_dir="$cache/logs"
  stamp_dir="$cache/stamps"

  if [ -e "$cache/complete" ]; then
    say "complete: $prefix"
    return 0
  fi

  mkdir -p "$prefix" "$src_dir" "$build_dir" "$log_dir" "$stamp_dir"
  say "building into $cache"
  key_inputs >"$cache/key-inputs.txt"
  # The builds use the folder's own copy of the toolchain file (the key holds
  # its hash), so editing the clone's never reaches a build under way.
  [ -e "$cache/mingw-w64-posix.cmake" ] || cp "$repo/cmake/mingw-w64-posix.cmake" "$cache/"
  toolchain="$cache/mingw-w64-posix.cmake"
  # Paths inside the folder reach ccache relative to it, so another key's
  # folder finds the same objects.
  export CCACHE_BASEDIR="$cache"
  exec 3>&1

  [ ${#wanted[@]} -gt 0 ] || wanted=("${all_libs[@]}")
  local start elapsed
  start=$(date +%s)
  for lib in "${wanted[@]}"; do
    build_lib "$lib"
  done
  elapsed=$(($(date +%s) - start))
  say "this run took $((elapsed / 60)) min $((elapsed % 60)) s"

  for lib in "${all_libs[@]}"; do
    if [ ! -e "$stamp_dir/$lib" ]; then
      say "not complete yet: run scripts/windows-deps.sh without arguments to build the rest"
      return 0
    fi
  done
  # A folder is complete only for the files it was keyed by.
  [ "$(compute_key)" = "$key" ] ||
    die "the script, its helpers or a host package changed during the run: run it again (a new folder)"
  for lib in "${all_libs[@]}"; do
    echo "$lib: built in $(cat "$stamp_dir/$lib") s"
  done >"$cache/build-times.txt"
  touch "$cache/complete"
  say "complete: $prefix"
}

# Everything above is definitions: bash has read the whole file before it
# builds anything, so editing the script during a run cannot disturb it.
main "$@"
exit

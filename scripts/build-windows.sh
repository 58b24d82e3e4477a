#!/usr/bin/env bash
# Cross-builds Fogloom for 64-bit Windows with Debian's mingw-w64, into build-windows/:
#   fogloom.exe, fogloom-render.exe       single static programs that import only Windows' DLLs
#   fogloom-VERSION-win64.zip             both programs, the README, the copyright notice and
#                                         the licences of the libraries linked into them
#   fogloom-VERSION-win64-setup.exe       the installer (NSIS)
# Installs the Debian packages it needs that are missing (as root or with sudo), and builds
# SDL2, libpng, giflib, GoogleTest (and with --bench Google Benchmark) for Windows from
# Debian's source packages into a cache outside the tree, one folder per library and version:
#   ${XDG_CACHE_HOME:-$HOME/.cache}/fogloom/win64/<compiler>/<library>-<version>
# A second run finds them there and builds only Fogloom.
#   scripts/build-windows.sh [--bench]
#   scripts/build-windows.sh --libraries   only the packages, the libraries and Wine's prefix,
#                                          ahead of a build (CI makes them beside other work)
# The benchmarks (and Google Benchmark for them) are built only with --bench, as
# scripts/bench-windows.sh asks: nothing else runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
source scripts/windows-common.sh

bench=OFF
only_libraries=false
for argument in "$@"; do
  case $argument in
    --bench) bench=ON ;;
    --libraries) only_libraries=true ;;
    *)
      echo "build-windows: unknown argument $argument (usage: scripts/build-windows.sh [--bench | --libraries])" >&2
      exit 2
      ;;
  esac
done

timed() {
  local started=$SECONDS
  "$@"
  echo "   ($1: $((SECONDS - started)) s)"
}

started=$SECONDS
install_windows_packages
echo "   (Debian packages: $((SECONDS - started)) s)"

toolchain=$tree/cmake/mingw-w64-x86_64.cmake
compiler_key="gcc-$(package_version g++-mingw-w64-x86-64-posix)-mingw-$(package_version mingw-w64-x86-64-dev)"
libraries=$cache_root/win64/${compiler_key//[:~]/_}
mkdir -p "$libraries"
# At most two jobs: the machines this runs on have two cores, often shared.
jobs=$(($(nproc) < 2 ? $(nproc) : 2))

cmake_library() {
  local source=$1 prefix=$2 build=$3
  shift 3
  cmake -S "$source" -B "$build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" "$@" >"$build.log" 2>&1 || { cat "$build.log"; return 1; }
  cmake --build "$build" -j"$jobs" >>"$build.log" 2>&1 || { tail -n 40 "$build.log"; return 1; }
  cmake --install "$build" >>"$build.log" 2>&1 || { tail -n 40 "$build.log"; return 1; }
}

# SDL2: video, events, audio and timers are all Fogloom uses; the rest is left out.
build_sdl2() {
  cmake_library "$@" -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF \
    -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF \
    -DSDL_RENDER=OFF
}

# The programs make no file call through the C runtime (scripts/test-windows.sh reads their
# imports): the libraries are built without the parts that open files by name, which Fogloom
# never calls, since it hands them its own reading and writing functions.

# libpng, on the static zlib of Debian's libz-mingw-w64-dev (not its import library), without
# its stdio parts (png_init_io, the simplified API's files, which fopen and remove).
zlib_options=(-DZLIB_LIBRARY=/usr/$triplet/lib/libz.a -DZLIB_INCLUDE_DIR=/usr/$triplet/include)
build_libpng() {
  local build=$3
  mkdir -p "$build"
  printf 'option STDIO off\n' >"$build/no-stdio.dfa"
  cmake_library "$@" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF \
    -DSKIP_INSTALL_PROGRAMS=ON -DSKIP_INSTALL_EXECUTABLES=ON -DDFA_XTRA="$build/no-stdio.dfa" "${zlib_options[@]}"
}

# giflib has no CMake build: its library files, compiled and archived; EGifOpenFileName, which
# opens a file by name with the C runtime's open, is left out of egif_lib.c.
build_giflib() {
  local source=$1 prefix=$2 build=$3 file
  mkdir -p "$build" "$prefix/lib" "$prefix/include"
  sed -i '/^GifFileType \*$/{N;/\nEGifOpenFileName(/{:a;N;/\n}$/!ba;d}}' "$source/egif_lib.c"
  if grep -q 'EGifOpenFileName(' "$source/egif_lib.c"; then
    echo "build-windows: EGifOpenFileName is still in giflib's egif_lib.c" >&2
    return 1
  fi
  for file in dgif_lib egif_lib gifalloc gif_err gif_font gif_hash openbsd-reallocarray quantize; do
    $triplet-gcc-posix -O2 -Wall -c "$source/$file.c" -o "$build/$file.o"
  done
  $triplet-gcc-ar-posix rcs "$prefix/lib/libgif.a" "$build"/*.o
  cp "$source/gif_lib.h" "$prefix/include/"
}

build_googletest() {
  cmake_library "$@" -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON
}

# Google Benchmark reads its version from git, which a source package is not: it is given.
build_benchmark() {
  local source=$1
  cmake_library "$@" -DGIT_VERSION="${source##*-}" -DBENCHMARK_ENABLE_TESTING=OFF -DBENCHMARK_ENABLE_GTEST_TESTS=OFF -DBENCHMARK_ENABLE_WERROR=OFF \
    -DBENCHMARK_ENABLE_INSTALL=ON -DBENCHMARK_INSTALL_DOCS=OFF
}

roots=()
source_library "$libraries" sdl2 libsdl2 build_sdl2 LICENSE.txt
roots+=("$library_prefix")
sdl2_prefix=$library_prefix
source_library "$libraries" libpng-nostdio libpng1.6 build_libpng LICENSE
roots+=("$library_prefix")
libpng_prefix=$library_prefix
source_library "$libraries" giflib-noopen giflib build_giflib COPYING
roots+=("$library_prefix")
giflib_prefix=$library_prefix
if [[ $bench == ON ]]; then
  source_library "$libraries" benchmark benchmark build_benchmark
  roots+=("$library_prefix")
fi

# GoogleTest from the source that Debian's googletest package installs.
googletest_version=$(package_version googletest)
library_prefix=$libraries/googletest-$(folder_version "$googletest_version")
built_once "$library_prefix" "googletest $googletest_version" build_googletest /usr/src/googletest
roots+=("$library_prefix")

cli11_prefix "$libraries"
roots+=("$library_prefix")

if $only_libraries; then
  timed wine_prefix
  exit 0
fi

# The licences of what the programs link statically, for the zip and the installer: one
# text file each, the upstream licence first, then Debian's account of every part of it.
licence_text() {
  local out=$1 title=$2 file
  shift 2
  {
    printf '%s\n%s\n\n' "$title" "$(printf '%s' "$title" | tr -c '\n' '=')"
    for file in "$@"; do
      cat "$file"
      printf '\n\n'
    done
  } >"$out"
}
licences=$tree/build-windows/licences
rm -rf "$licences"
mkdir -p "$licences"
licence_text "$licences/SDL2.txt" "SDL2 ${sdl2_prefix##*/sdl2-}" "$sdl2_prefix/licences/LICENSE.txt" \
  "$sdl2_prefix/licences/copyright"
licence_text "$licences/libpng.txt" "libpng ${libpng_prefix##*/libpng-nostdio-}" "$libpng_prefix/licences/LICENSE" \
  "$libpng_prefix/licences/copyright"
licence_text "$licences/giflib.txt" "giflib ${giflib_prefix##*/giflib-noopen-}" "$giflib_prefix/licences/COPYING" \
  "$giflib_prefix/licences/copyright"
licence_text "$licences/zlib.txt" "zlib (libz-mingw-w64 $(package_version libz-mingw-w64-dev))" \
  /usr/share/doc/libz-mingw-w64-dev/copyright
# The C runtime and the threads library (winpthreads) come with mingw-w64; the C++ runtime,
# libgcc and libatomic with GCC, under the GPL with its runtime library exception.
licence_text "$licences/mingw-w64-runtime.txt" "mingw-w64 runtime and winpthreads $(package_version mingw-w64-x86-64-dev)" \
  /usr/share/doc/mingw-w64-x86-64-dev/copyright
licence_text "$licences/gcc-runtime.txt" "GCC runtime libraries $(package_version gcc-mingw-w64-x86-64-posix-runtime)" \
  /usr/share/doc/gcc-mingw-w64-x86-64-posix-runtime/copyright

# The build runs one program of its own under Wine: the one that draws the .exe files' icon.
timed wine_prefix

echo "== Fogloom for Windows"
started=$SECONDS
compiler_cache "$tree"
root_path=$(
  IFS=';'
  echo "${roots[*]}"
)
# The libraries are looked for afresh, so that a build of another version or other options in
# the cache replaces the one an earlier configuration found.
cmake -S . -B build-windows -G Ninja -U 'PNG_*' -U 'GIF_*' -U SDL2_DIR -U GTest_DIR -U CLI11_DIR -U benchmark_DIR \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DFOGLOOM_WERROR=ON -DCMAKE_FIND_ROOT_PATH="$root_path" "${zlib_options[@]}" -DFOGLOOM_LICENCES="$licences" \
  -DFOGLOOM_BUILD_BENCH=$bench \
  -DCMAKE_CROSSCOMPILING_EMULATOR="$tree/scripts/wine-run.sh" "${compiler_launcher[@]}" >/dev/null
cmake --build build-windows -j"$jobs"
echo "   (Fogloom: $((SECONDS - started)) s)"

echo "== packages"
started=$SECONDS
(cd build-windows && cpack -G ZIP >/dev/null && cpack -G NSIS >/dev/null)
echo "   (packages: $((SECONDS - started)) s)"
ls -l build-windows/fogloom.exe build-windows/fogloom-render.exe build-windows/fogloom-*-win64*

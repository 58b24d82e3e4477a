#!/usr/bin/env bash
# Builds Fogloom for the browser: a static site in build-web/site/ (index.html, page.js,
# fogloom.js, fogloom.wasm, fogloom.worker.js, and for offline use and installing sw.js,
# manifest.webmanifest and its two icons) that any web server can host when it sends the two
# cross-origin isolation headers (see docs/browser.md, "Hosting").
#
# Installs what is missing (Debian's emscripten), then builds the libraries the program links
# (SDL2, zlib, libpng, giflib) and GoogleTest from Debian's source packages for WebAssembly,
# once: into ${XDG_CACHE_HOME:-~/.cache}/fogloom/web/, one folder per library named by its
# version and emscripten's, so that a second run builds none of them again.
#   scripts/build-web.sh            the site
#   scripts/build-web.sh --tests    the site, and the WebAssembly tests and benchmark too
#   scripts/build-web.sh --libraries  only the packages and the libraries (GoogleTest too), ahead
#                                   of a build (CI makes them beside other work)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
source scripts/lib/debian.sh
# The cache's folders have always been marked finished by this name.
cache_marker=built

with_tests=OFF
only_libraries=false
for argument in "$@"; do
  case $argument in
    --tests) with_tests=ON ;;
    --libraries) with_tests=ON only_libraries=true ;;
    *)
      echo "build-web: unknown argument $argument (usage: scripts/build-web.sh [--tests | --libraries])" >&2
      exit 2
      ;;
  esac
done

say() { echo "build-web: $*"; }
started=$SECONDS

# --- What the build needs from Debian ---
install_missing emscripten cmake ninja-build dpkg-dev libcli11-dev googletest nodejs gzip patch

# emcc's link step runs node with Debian's JavaScript modules, which a node from elsewhere
# does not look for by itself; Debian's python starts faster than the one emcc may find.
export NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3
cache=${XDG_CACHE_HOME:-$HOME/.cache}/fogloom/web/emscripten-$(folder_version "$(package_version emscripten)")
mkdir -p "$cache"

# --- Libraries from Debian's source packages, built once ---

flags="-O2 -pthread"
jobs=2

# archive_c SOURCE PREFIX BUILD LIBRARY FILE...: compiles the C files named (relative to
# SOURCE) with $flags into PREFIX/lib/libLIBRARY.a.
archive_c() {
  local source=$1 prefix=$2 objects=$3 lib=$4
  shift 4
  mkdir -p "$objects" "$prefix/lib" "$prefix/include"
  printf '%s\n' "$@" | xargs -P"$jobs" -I{} sh -c 'emcc '"$flags"' -I"$1" -c "$1/$2" -o "$3/$(basename "$2" .c).o"' \
    sh "$source" {} "$objects"
  emar rcs "$prefix/lib/lib$lib.a" "$objects"/*.o
}

build_zlib() {
  local flags="$flags -DZ_HAVE_UNISTD_H"
  archive_c "$@" z adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c inffast.c \
    inflate.c inftrees.c trees.c uncompr.c zutil.c
  cp "$1/zlib.h" "$1/zconf.h" "$2/include/"
}

build_libpng() {
  local flags="$flags -I$zlib/include"
  cp "$1/scripts/pnglibconf.h.prebuilt" "$1/pnglibconf.h"
  archive_c "$@" png png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c \
    pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
  cp "$1/png.h" "$1/pngconf.h" "$1/pnglibconf.h" "$2/include/"
}

build_giflib() {
  archive_c "$@" gif dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c
  cp "$1/gif_lib.h" "$2/include/"
}

build_sdl2() {
  local source=$1 prefix=$2 build=$3
  # The sample rate is read on the browser's thread: the program opens its sound from a
  # thread of its own, where the page's audio context can't be reached.
  sed -i 's/\.freq = EM_ASM_INT_V(/.freq = MAIN_THREAD_EM_ASM_INT(/' \
    "$source/src/audio/emscripten/SDL_emscriptenaudio.c"
  grep -q '\.freq = MAIN_THREAD_EM_ASM_INT(' "$source/src/audio/emscripten/SDL_emscriptenaudio.c" ||
    { say "SDL's sample rate call was not found where expected" >&2; exit 1; }
  # The page never changes the mouse cursor. Without SDL's cursors made from pictures, which
  # convert surfaces, none of SDL's blitters (some 230 KB) come into the page.
  sed -i 's/^\(\s*\)mouse->CreateCursor *= Emscripten_CreateCursor;/\1mouse->CreateCursor = NULL;/' \
    "$source/src/video/emscripten/SDL_emscriptenmouse.c"
  grep -q 'mouse->CreateCursor = NULL;' "$source/src/video/emscripten/SDL_emscriptenmouse.c" ||
    { say "SDL's cursor making was not found where expected" >&2; exit 1; }
  # The canvas drawn by changed rectangles and not while the page is out of sight, and no
  # sound from a page out of sight (web/sdl2-page.patch says more).
  patch -p1 -d "$source" --forward --quiet <"$root/web/sdl2-page.patch" >"$source/patch.log" 2>&1 ||
    { cat "$source/patch.log" >&2; say "SDL's source did not take web/sdl2-page.patch" >&2; exit 1; }
  # The results of SDL's configure checks under this emscripten, known in advance: each of
  # them otherwise links a test program, and they take ten minutes together.
  emcmake cmake -S "$source" -B "$build" -G Ninja -C "$root/web/sdl2-configure-cache.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_C_FLAGS="-pthread" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=ON \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_RENDER=OFF \
    -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DISKAUDIO=OFF \
    -DSDL_LOADSO=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF >"$source/configure.log" 2>&1 ||
    { tail -30 "$source/configure.log" >&2; exit 1; }
  cmake --build "$build" -j"$jobs" >"$source/build.log" 2>&1 || { tail -30 "$source/build.log" >&2; exit 1; }
  cmake --install "$build" >/dev/null
}

build_googletest() {
  emcmake cmake -S "$1" -B "$3" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$2" -DCMAKE_CXX_FLAGS="-pthread" -DBUILD_GMOCK=OFF >/dev/null
  cmake --build "$3" -j"$jobs" >/dev/null
  cmake --install "$3" >/dev/null
}

source_library "$cache" zlib zlib build_zlib
zlib=$library_prefix
source_library "$cache" "libpng-on-zlib-$(basename "$zlib")" libpng1.6 build_libpng
png=$library_prefix
source_library "$cache" giflib giflib build_giflib
gif=$library_prefix
# (The name says which of the changes in build_sdl2 the build has.)
source_library "$cache" sdl2-for-fogloom-4 libsdl2 build_sdl2
sdl2=$library_prefix
cli11_prefix "$cache"
cli11=$library_prefix

libraries="$zlib;$png;$gif;$sdl2;$cli11"
prefixes=$libraries
if [[ $with_tests == ON ]]; then
  gtest_version=$(package_version googletest)
  gtest=$cache/googletest-$(folder_version "$gtest_version")
  built_once "$gtest" "googletest $gtest_version" build_googletest /usr/src/googletest
  prefixes="$prefixes;$gtest"
fi
say "libraries ready after $((SECONDS - started)) s"
if $only_libraries; then exit 0; fi

# --- The program ---
# The build folder remembers where it found each library: when one of them is now another
# (a new version, or SDL built with other changes), it looks for all of them again.
if [[ -f build-web/CMakeCache.txt && $(cat build-web/library-prefixes 2>/dev/null) != "$libraries" ]]; then
  rm -f build-web/CMakeCache.txt
fi
compiler_cache "$root"
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DFOGLOOM_WERROR=ON \
  -DCMAKE_FIND_ROOT_PATH="$prefixes" -DCMAKE_PREFIX_PATH="$prefixes" "${compiler_launcher[@]}" \
  -DFOGLOOM_BUILD_TESTS="$with_tests" -DFOGLOOM_BUILD_BENCH="$with_tests" -DFOGLOOM_BUILD_TOOLS=OFF >/dev/null
echo "$libraries" >build-web/library-prefixes
cmake --build build-web -j"$jobs"
say "site in build-web/site/ after $((SECONDS - started)) s: serve it with scripts/serve-web.sh"

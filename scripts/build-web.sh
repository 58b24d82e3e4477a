#!/usr/bin/env bash
# Builds Fogloom for the browser: a static site in build-web/site/ (index.html, page.js,
# fogloom.js, fogloom.wasm and fogloom.worker.js) that any web server can host
# when it sends the two cross-origin isolation headers (see README.md, "In a browser").
#
# Installs what is missing (Debian's emscripten), then builds the libraries the program links
# (SDL2, zlib, libpng, giflib) and GoogleTest from Debian's source packages for WebAssembly,
# once: into ${XDG_CACHE_HOME:-~/.cache}/fogloom/web/, one folder per library named by its
# version and emscripten's, so that a second run builds none of them again.
#   scripts/build-web.sh            the site
#   scripts/build-web.sh --tests    the site, and the WebAssembly tests and benchmark too
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
with_tests=OFF
if [[ ${1:-} == --tests ]]; then with_tests=ON; fi

say() { echo "build-web: $*"; }
started=$SECONDS

# --- What the build needs from Debian ---
packages=(emscripten cmake ninja-build dpkg-dev libcli11-dev googletest nodejs gzip)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
if ((${#missing[@]} > 0)); then
  say "installing ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# emcc's link step runs node with Debian's JavaScript modules, which a node from elsewhere
# does not look for by itself; Debian's python starts faster than the one emcc may find.
export NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3
emscripten_version=$(dpkg-query -W -f='${Version}' emscripten)
cache=${XDG_CACHE_HOME:-$HOME/.cache}/fogloom/web/emscripten-${emscripten_version//[:~]/_}
mkdir -p "$cache"

# --- Libraries from Debian's source packages, built once ---

# The source versions apt knows for a package, newest first.
source_versions() {
  apt-cache showsrc "$1" 2>/dev/null | awk '/^Version:/ {print $2}' | sort -u -r -V
}

# apt finds source packages only with a deb-src entry: one beside Debian's own entries.
ensure_deb_src() {
  if [[ -n $(source_versions libsdl2) ]]; then return; fi
  say "adding deb-src entries for Debian's source packages"
  if [[ -f /etc/apt/sources.list.d/debian.sources ]]; then
    sed 's/^Types: deb$/Types: deb-src/' /etc/apt/sources.list.d/debian.sources |
      $sudo tee /etc/apt/sources.list.d/fogloom-deb-src.sources >/dev/null
  else
    grep '^deb ' /etc/apt/sources.list | sed 's/^deb /deb-src /' |
      $sudo tee /etc/apt/sources.list.d/fogloom-deb-src.list >/dev/null
  fi
  $sudo apt-get update -qq
}

# library PACKAGE NAME: sets $dir to the cache folder of the newest version of the source
# package PACKAGE that is built or can be had, and $src to its unpacked source when it still
# has to be built (empty when it is built already). An archive may list a version whose files
# it no longer serves: the next older one is taken then.
library() {
  local package=$1 name=$2 version
  src=""
  ensure_deb_src
  local versions
  versions=$(source_versions "$package")
  [[ -n $versions ]] || { say "apt knows no source package $package" >&2; exit 1; }
  for version in $versions; do
    dir=$cache/$name-${version//[:~]/_}
    if [[ -f $dir/built ]]; then return; fi
    local unserved=$cache/unserved/$package-${version//[:~]/_}
    if [[ -f $unserved ]]; then continue; fi
    local work=$cache/sources/$package-${version//[:~]/_}
    rm -rf "$work"
    mkdir -p "$work"
    if (cd "$work" && apt-get source -qq --download-only "$package=$version" >/dev/null 2>&1); then
      (cd "$work" && dpkg-source -x ./*.dsc tree >/dev/null 2>&1)
      src=$work/tree
      rm -rf "$dir"
      mkdir -p "$dir"
      say "building $name $version from Debian's source"
      return
    fi
    say "the archive does not serve $package $version; trying an older version"
    mkdir -p "$cache/unserved"
    touch "$unserved"
    rm -rf "$work"
  done
  say "no version of $package could be fetched" >&2
  exit 1
}

flags="-O2 -pthread"
jobs=2

# Compiles the C files named (relative to $src) into lib$1.a in $dir/lib.
archive_c() {
  local lib=$1; shift
  local objects=$src/objects
  mkdir -p "$objects" "$dir/lib" "$dir/include"
  printf '%s\n' "$@" | xargs -P"$jobs" -I{} sh -c 'emcc '"$flags"' -I"$1" -c "$1/$2" -o "$3/$(basename "$2" .c).o"' \
    sh "$src" {} "$objects"
  emar rcs "$dir/lib/lib$lib.a" "$objects"/*.o
}

library zlib zlib
zlib=$dir
if [[ -n $src ]]; then
  flags="$flags -DZ_HAVE_UNISTD_H"
  archive_c z adler32.c compress.c crc32.c deflate.c gzclose.c gzlib.c gzread.c gzwrite.c infback.c inffast.c \
    inflate.c inftrees.c trees.c uncompr.c zutil.c
  flags="-O2 -pthread"
  cp "$src/zlib.h" "$src/zconf.h" "$dir/include/"
  touch "$dir/built"
fi

library libpng1.6 "libpng-on-zlib-$(basename "$zlib")"
png=$dir
if [[ -n $src ]]; then
  cp "$src/scripts/pnglibconf.h.prebuilt" "$src/pnglibconf.h"
  flags="$flags -I$zlib/include"
  archive_c png png.c pngerror.c pngget.c pngmem.c pngpread.c pngread.c pngrio.c pngrtran.c pngrutil.c pngset.c \
    pngtrans.c pngwio.c pngwrite.c pngwtran.c pngwutil.c
  flags="-O2 -pthread"
  cp "$src/png.h" "$src/pngconf.h" "$src/pnglibconf.h" "$dir/include/"
  touch "$dir/built"
fi

library giflib giflib
gif=$dir
if [[ -n $src ]]; then
  archive_c gif dgif_lib.c egif_lib.c gifalloc.c gif_err.c gif_font.c gif_hash.c openbsd-reallocarray.c quantize.c
  cp "$src/gif_lib.h" "$dir/include/"
  touch "$dir/built"
fi

# (The name says which of the changes below the build has.)
library libsdl2 sdl2-for-fogloom-3
sdl2=$dir
if [[ -n $src ]]; then
  # The sample rate is read on the browser's thread: the program opens its sound from a
  # thread of its own, where the page's audio context can't be reached.
  sed -i 's/\.freq = EM_ASM_INT_V(/.freq = MAIN_THREAD_EM_ASM_INT(/' \
    "$src/src/audio/emscripten/SDL_emscriptenaudio.c"
  grep -q '\.freq = MAIN_THREAD_EM_ASM_INT(' "$src/src/audio/emscripten/SDL_emscriptenaudio.c" ||
    { say "SDL's sample rate call was not found where expected" >&2; exit 1; }
  # The page never changes the mouse cursor. Without SDL's cursors made from pictures, which
  # convert surfaces, none of SDL's blitters (some 230 KB) come into the page.
  sed -i 's/^\(\s*\)mouse->CreateCursor *= Emscripten_CreateCursor;/\1mouse->CreateCursor = NULL;/' \
    "$src/src/video/emscripten/SDL_emscriptenmouse.c"
  grep -q 'mouse->CreateCursor = NULL;' "$src/src/video/emscripten/SDL_emscriptenmouse.c" ||
    { say "SDL's cursor making was not found where expected" >&2; exit 1; }
  # The results of SDL's configure checks under this emscripten, known in advance: each of
  # them otherwise links a test program, and they take ten minutes together.
  emcmake cmake -S "$src" -B "$src/build" -G Ninja -C "$root/web/sdl2-configure-cache.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$dir" -DCMAKE_C_FLAGS="-pthread" \
    -DSDL_SHARED=OFF -DSDL_STATIC=ON -DSDL_TEST=OFF -DSDL_PTHREADS=ON \
    -DSDL_JOYSTICK=OFF -DSDL_HAPTIC=OFF -DSDL_HIDAPI=OFF -DSDL_SENSOR=OFF -DSDL_POWER=OFF \
    -DSDL_OPENGL=OFF -DSDL_OPENGLES=OFF -DSDL_VULKAN=OFF -DSDL_RENDER=OFF \
    -DSDL_DUMMYVIDEO=OFF -DSDL_OFFSCREEN=OFF -DSDL_DUMMYAUDIO=OFF -DSDL_DISKAUDIO=OFF \
    -DSDL_LOADSO=OFF -DSDL_LOCALE=OFF -DSDL_MISC=OFF -DSDL_FILESYSTEM=OFF >"$src/configure.log" 2>&1 ||
    { tail -30 "$src/configure.log" >&2; exit 1; }
  cmake --build "$src/build" -j"$jobs" >"$src/build.log" 2>&1 || { tail -30 "$src/build.log" >&2; exit 1; }
  cmake --install "$src/build" >/dev/null
  touch "$dir/built"
fi

# CLI11 is headers alone: Debian's, beside its CMake description, where the cross build looks.
cli11_version=$(dpkg-query -W -f='${Version}' libcli11-dev)
cli11=$cache/cli11-${cli11_version//[:~]/_}
if [[ ! -f $cli11/built ]]; then
  rm -rf "$cli11"
  mkdir -p "$cli11/include" "$cli11/share/cmake"
  cp -r /usr/include/CLI "$cli11/include/"
  cp -r /usr/share/cmake/CLI11 "$cli11/share/cmake/"
  touch "$cli11/built"
fi

libraries="$zlib;$png;$gif;$sdl2;$cli11"
prefixes=$libraries
if [[ $with_tests == ON ]]; then
  gtest_version=$(dpkg-query -W -f='${Version}' googletest)
  gtest=$cache/googletest-${gtest_version//[:~]/_}
  if [[ ! -f $gtest/built ]]; then
    say "building GoogleTest $gtest_version"
    rm -rf "$gtest"
    emcmake cmake -S /usr/src/googletest -B "$cache/sources/googletest-build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
      -DCMAKE_INSTALL_PREFIX="$gtest" -DCMAKE_CXX_FLAGS="-pthread" -DBUILD_GMOCK=OFF >/dev/null
    cmake --build "$cache/sources/googletest-build" -j"$jobs" >/dev/null
    cmake --install "$cache/sources/googletest-build" >/dev/null
    rm -rf "$cache/sources/googletest-build"
    touch "$gtest/built"
  fi
  prefixes="$prefixes;$gtest"
fi
rm -rf "$cache/sources"
say "libraries ready after $((SECONDS - started)) s"

# --- The program ---
# The build folder remembers where it found each library: when one of them is now another
# (a new version, or SDL built with other changes), it looks for all of them again.
if [[ -f build-web/CMakeCache.txt && $(cat build-web/library-prefixes 2>/dev/null) != "$libraries" ]]; then
  rm -f build-web/CMakeCache.txt
fi
emcmake cmake -S . -B build-web -G Ninja -DCMAKE_BUILD_TYPE=Release -DFOGLOOM_WERROR=ON \
  -DCMAKE_FIND_ROOT_PATH="$prefixes" -DCMAKE_PREFIX_PATH="$prefixes" \
  -DFOGLOOM_BUILD_TESTS="$with_tests" -DFOGLOOM_BUILD_BENCH="$with_tests" -DFOGLOOM_BUILD_TOOLS=OFF >/dev/null
echo "$libraries" >build-web/library-prefixes
cmake --build build-web -j"$jobs"
say "site in build-web/site/ after $((SECONDS - started)) s: serve it with scripts/serve-web.sh"

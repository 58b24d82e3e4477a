#!/usr/bin/env bash
# Configures and builds Fogloom into build/ (warnings are errors), with the compiler and
# linker flags of Debian's own packages (dpkg-buildflags, all hardening on) and /usr as the
# prefix: the programs the tests run are the ones scripts/package.sh packs, without another
# compile. Compiles through ccache (see compiler_cache in scripts/lib/debian.sh).
#   scripts/build.sh [TARGET...]      every target, or only those named
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian.sh
compiler_cache "$PWD"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=None -DFOGLOOM_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" "${compiler_launcher[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"

#!/usr/bin/env bash
# Configures and builds Fogloom into build/ (warnings are errors), with the compiler and
# linker flags of Debian's own packages (dpkg-buildflags, all hardening on) and /usr as the
# prefix: the programs the tests run are the ones scripts/package.sh packs, without another
# compile. Compiles through ccache (see compiler_cache in scripts/lib/debian.sh).
#   scripts/build.sh [TARGET...]      every target, or only those named
#   scripts/build.sh --programs       only the programs, fogloom and fogloom-render: no tests
#                                     or benchmarks, nor the libraries they need installed
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian.sh
compiler_cache "$PWD"

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

# The programs alone are configured without the tests and the benchmarks, whose libraries
# (GoogleTest, Google Benchmark) scripts/install-deps.sh --run does not install. The objects
# are the same either way: a later full build compiles only what the programs did not need.
parts=(-DFOGLOOM_BUILD_TESTS=ON -DFOGLOOM_BUILD_BENCH=ON)
if [[ ${1:-} == --programs ]]; then
  shift
  parts=(-DFOGLOOM_BUILD_TESTS=OFF -DFOGLOOM_BUILD_BENCH=OFF)
  set -- fogloom fogloom-render "$@"
fi

cmake -S . -B build -G Ninja "${parts[@]}" -DCMAKE_BUILD_TYPE=None -DFOGLOOM_WERROR=ON -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
  -DCMAKE_SHARED_LINKER_FLAGS="$ldflags" -DCMAKE_MODULE_LINKER_FLAGS="$ldflags" "${compiler_launcher[@]}" >/dev/null
targets=()
for target in "$@"; do targets+=(--target "$target"); done
cmake --build build -j"$(nproc)" "${targets[@]}"

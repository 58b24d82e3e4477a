#!/usr/bin/env bash
# Builds the Debian package of Fogloom, fogloom_<version>_<arch>.deb, in the top folder of
# the source tree (the build itself goes to build-package/). The compiler and linker flags
# are Debian's own (dpkg-buildflags, all hardening on).
#   scripts/package.sh && sudo apt install ./fogloom_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# A failed build leaves no package behind, not even an older one.
rm -f fogloom_*.deb

export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cppflags=$(dpkg-buildflags --get CPPFLAGS)
cflags="$(dpkg-buildflags --get CFLAGS) $cppflags"
cxxflags="$(dpkg-buildflags --get CXXFLAGS) $cppflags"
ldflags=$(dpkg-buildflags --get LDFLAGS)

cmake -S . -B build-package -G Ninja -DCMAKE_BUILD_TYPE=None -DFOGLOOM_WERROR=ON \
  -DFOGLOOM_BUILD_TESTS=OFF -DFOGLOOM_BUILD_BENCH=OFF -DCMAKE_INSTALL_PREFIX=/usr \
  -DCMAKE_C_FLAGS="$cflags" -DCMAKE_CXX_FLAGS="$cxxflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >/dev/null
cmake --build build-package -j"$(nproc)"

rm -rf build-package/package
(cd build-package && cpack -G DEB >cpack.log 2>&1) || { cat build-package/cpack.log; exit 1; }
debs=(build-package/package/fogloom_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  echo "package.sh: cpack made no single fogloom_*.deb; see build-package/cpack.log" >&2
  exit 1
fi
# Beside the sources, where ./fogloom_*.deb names it alone.
cp "${debs[0]}" .
echo "$(basename "${debs[0]}")"

#!/usr/bin/env bash
# Builds the Debian package of Fogloom, fogloom_<version>_<arch>.deb, in the top folder of
# the source tree, from build/ as scripts/build.sh makes it (with Debian's own compiler and
# linker flags, all hardening on, and /usr as the prefix): the programs the tests ran are the
# ones packed. A tree already built is only packed.
#   scripts/package.sh && sudo apt install ./fogloom_*.deb
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
# A failed build leaves no package behind, not even an older one.
rm -f fogloom_*.deb

scripts/build.sh

rm -rf build/package
(cd build && cpack -G DEB >cpack.log 2>&1) || { cat build/cpack.log; exit 1; }
debs=(build/package/fogloom_*.deb)
if ((${#debs[@]} != 1)) || [[ ! -f ${debs[0]} ]]; then
  echo "package.sh: cpack made no single fogloom_*.deb; see build/cpack.log" >&2
  exit 1
fi
# Beside the sources, where ./fogloom_*.deb names it alone.
cp "${debs[0]}" .
echo "$(basename "${debs[0]}")"

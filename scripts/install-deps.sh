#!/usr/bin/env bash
# Installs what building, running and testing Fogloom needs on Debian (run as root or with sudo).
#   scripts/install-deps.sh          everything: building, running, every test and the package
#   scripts/install-deps.sh --run    only what building and running the programs needs
set -euo pipefail
# shellcheck source=lib/debian.sh
source "$(dirname "$0")/lib/debian.sh"

# What building and running the programs needs: the compiler, CMake, and the libraries.
running=(
  build-essential cmake ninja-build pkg-config ccache
  libsdl2-dev libx11-dev libxrandr-dev libwayland-dev libpng-dev libgif-dev libcli11-dev
)
# What the tests, the benchmarks, the sanitizers and the package's checks need besides.
testing=(
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xdotool x11-utils x11-apps x11-xserver-utils openbox imagemagick
  xscreensaver
  weston libdecor-0-plugin-1-cairo libegl-mesa0 libgl1-mesa-dri
  desktop-file-utils appstream lintian man-db groff-base dpkg-dev file fakeroot
  python3
)

case "${1:-}" in
  --run) install_missing "${running[@]}" ;;
  "") install_missing "${running[@]}" "${testing[@]}" ;;
  *)
    echo "usage: scripts/install-deps.sh [--run]" >&2
    exit 2
    ;;
esac

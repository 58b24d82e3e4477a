#!/usr/bin/env bash
# Installs what building, running and testing Fogloom needs on Debian (run as root or with sudo).
set -euo pipefail
# shellcheck source=lib/debian.sh
source "$(dirname "$0")/lib/debian.sh"

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libxrandr-dev libwayland-dev libpng-dev libgif-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xdotool x11-utils x11-apps x11-xserver-utils openbox imagemagick
  xscreensaver
  weston libdecor-0-plugin-1-cairo libegl-mesa0 libgl1-mesa-dri
  desktop-file-utils appstream lintian man-db groff-base dpkg-dev file fakeroot
  python3
)

install_missing "${packages[@]}"

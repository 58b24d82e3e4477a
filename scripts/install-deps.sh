#!/usr/bin/env bash
# Installs what building, running and testing Fogloom needs on Debian (run as root or with sudo).
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  libsdl2-dev libx11-dev libxrandr-dev libwayland-dev libpng-dev libgif-dev libcli11-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  clang libclang-rt-14-dev clang-format
  xvfb xdotool x11-utils x11-apps x11-xserver-utils openbox imagemagick
  weston libdecor-0-plugin-1-cairo libegl-mesa0 libgl1-mesa-dri
  desktop-file-utils appstream lintian man-db groff-base dpkg-dev file fakeroot
  python3
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]} == 0)); then
  exit 0
fi

sudo=""
if [[ $(id -u) -ne 0 ]]; then sudo="sudo"; fi
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"

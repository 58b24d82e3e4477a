# Shared by scripts/build-windows.sh and scripts/test-windows.sh (sourced, not run): the
# Debian packages the Windows build and its tests need, the cache of libraries built for
# Windows, and the Wine prefix the tests run in.

triplet=x86_64-w64-mingw32
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/fogloom

windows_packages=(
  cmake ninja-build dpkg-dev file zip unzip python3
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev
  libcli11-dev googletest nsis
  wine wine64 xvfb xdotool x11-utils x11-apps imagemagick
)

as_root() {
  if [[ $(id -u) -eq 0 ]]; then "$@"; else sudo "$@"; fi
}

apt_updated=0
apt_update() {
  if ((apt_updated == 0)); then
    as_root apt-get update -qq
    apt_updated=1
  fi
}

# Installs the Debian packages of windows_packages that are missing.
install_windows_packages() {
  local missing=() p
  for p in "${windows_packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
  done
  ((${#missing[@]} == 0)) && return 0
  echo "Installing: ${missing[*]}"
  apt_update
  DEBIAN_FRONTEND=noninteractive as_root apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# The version of an installed Debian package.
package_version() {
  dpkg-query -W -f='${Version}' "$1"
}

# Wine: one prefix per Wine version in the cache, quiet, without the Mono and Gecko
# installers that a new prefix would otherwise ask for.
wine_environment() {
  local wine_version
  wine_version=$(package_version wine64)
  export WINEPREFIX=$cache_root/wine/$wine_version-win64
  export WINEARCH=win64
  export WINEDEBUG=-all
  export WINEDLLOVERRIDES="mscoree,mshtml="
}

# Makes the Wine prefix when there is none yet.
wine_prefix() {
  wine_environment
  if [[ ! -f $WINEPREFIX/.fogloom-ready ]]; then
    echo "== Wine prefix $WINEPREFIX"
    rm -rf "$WINEPREFIX"
    mkdir -p "$WINEPREFIX"
    wine wineboot -u >/dev/null 2>&1
    wineserver -w
    touch "$WINEPREFIX/.fogloom-ready"
  fi
}

# Shared by scripts/build-windows.sh and scripts/test-windows.sh (sourced, not run): the
# Debian packages the Windows build and its tests need, the cache of libraries built for
# Windows, and the Wine prefix the tests run in.
# shellcheck source=lib/debian.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/debian.sh"

triplet=x86_64-w64-mingw32
cache_root=${XDG_CACHE_HOME:-$HOME/.cache}/fogloom

windows_packages=(
  cmake ninja-build dpkg-dev file zip unzip python3
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
  mingw-w64-x86-64-dev libz-mingw-w64-dev
  libcli11-dev googletest nsis
  wine wine64 xvfb xdotool x11-utils x11-apps imagemagick openbox
)

# Installs the Debian packages of windows_packages that are missing.
install_windows_packages() {
  install_missing "${windows_packages[@]}"
}

# Wine: one prefix per Wine version in the cache, quiet, without the Mono and Gecko
# installers that a new prefix would otherwise ask for. FOGLOOM_WINE_PREFIX names another
# (for a second checkout's tests at the same time: two runs in one prefix disturb each other).
wine_environment() {
  local wine_version
  wine_version=$(package_version wine64)
  export WINEPREFIX=${FOGLOOM_WINE_PREFIX:-$cache_root/wine/$wine_version-win64}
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

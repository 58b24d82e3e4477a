#!/usr/bin/env bash
# Checks the Debian package that scripts/package.sh made:
#  - its name, version (the one of project() in CMakeLists.txt), section and dependencies;
#  - lintian: no error and no warning (each accepted one is overridden, with its reason, in
#    packaging/lintian-overrides);
#  - unpacked into a temporary root: the desktop entry, the AppStream metainfo, the manual
#    pages and the icons pass their validators, the packaged `fogloom --version` and
#    `fogloom-render --version` name the package's version, and the packaged fogloom-render
#    paints a picture;
#  - xscreensaver's display mode: the launcher and its settings file where Debian's
#    xscreensaver looks for them, and tests/e2e/xscreensaver_e2e.py on the unpacked files
#    (the real xscreensaver runs them under Xvfb);
#  - run as root: installed with apt, `fogloom --help` from PATH, xscreensaver_e2e.py on the
#    installed files, then purged again.
#   scripts/check-package.sh [PACKAGE.deb]
set -euo pipefail
cd "$(dirname "$0")/.."

version=$(grep -oP 'project\(\s*fogloom\s+VERSION\s+\K[0-9]+(\.[0-9]+)*' CMakeLists.txt)
arch=$(dpkg --print-architecture)
deb=${1:-fogloom_${version}_${arch}.deb}
if [[ ! -f $deb ]]; then
  echo "check-package: no $deb; make it with scripts/package.sh" >&2
  exit 1
fi
deb=$(realpath "$deb")

work=$(mktemp -d)
installed_here=0
cleanup() {
  if ((installed_here)); then apt-get purge -y -qq fogloom >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

passed=0 failed=0
pass() { echo "ok: $1"; passed=$((passed + 1)); }
fail() { echo "FAILED: $1" >&2; failed=$((failed + 1)); }
# check NAME COMMAND...: passes when the command succeeds; its output is shown when it does not.
check() {
  local name=$1; shift
  local out
  if out=$("$@" 2>&1); then pass "$name"; else fail "$name"; [[ -z $out ]] || echo "$out" >&2; fi
}
# silent NAME COMMAND...: passes when the command succeeds and prints nothing at all.
silent() {
  local name=$1; shift
  local out status=0
  out=$("$@" 2>&1) || status=$?
  if ((status == 0)) && [[ -z $out ]]; then pass "$name"; else fail "$name (status $status)"; echo "$out" >&2; fi
}
# prints NAME PATTERN COMMAND...: passes when the command succeeds and its standard output
# holds the extended regular expression PATTERN.
prints() {
  local name=$1 pattern=$2; shift 2
  local out status=0
  out=$("$@" 2>"$work/stderr") || status=$?
  if ((status == 0)) && grep -qE -- "$pattern" <<<"$out"; then
    pass "$name"
  else
    fail "$name (status $status, expected /$pattern/ on stdout)"
    echo "stdout: $out" >&2
    sed 's/^/stderr: /' "$work/stderr" >&2
  fi
}
field() { dpkg-deb -f "$deb" "$1"; }
# xscreensaver_scenarios PREFIX SCENARIO...: each scenario of tests/e2e/xscreensaver_e2e.py on the files
# under PREFIX; one that says it is skipped is shown as such.
xscreensaver_scenarios() {
  local prefix=$1 scenario out status
  shift
  for scenario in "$@"; do
    status=0
    out=$(timeout 300 python3 -B tests/e2e/xscreensaver_e2e.py --prefix "$prefix" "$scenario" 2>&1) || status=$?
    if ((status != 0)); then
      fail "xscreensaver: $scenario (status $status)"
      echo "$out" >&2
    elif grep -q '^skipped: ' <<<"$out"; then
      echo "$(grep '^skipped: ' <<<"$out") (xscreensaver: $scenario)"
    else
      pass "xscreensaver: $scenario"
    fi
  done
}

echo "== $deb"
check "file name is fogloom_${version}_${arch}.deb" test "$(basename "$deb")" = "fogloom_${version}_${arch}.deb"
check "Package: fogloom" test "$(field Package)" = fogloom
check "Version: $version, as project() says" test "$(field Version)" = "$version"
check "Architecture: $arch" test "$(field Architecture)" = "$arch"
check "Section: games" test "$(field Section)" = games
check "Maintainer is set" test -n "$(field Maintainer)"
# Computed by dpkg-shlibdeps from what the binaries link.
depends=$(field Depends)
for lib in libc6 libstdc++6 libsdl2-2.0-0 libpng16-16; do
  check "Depends names $lib" grep -q "\b$lib\b" <<<"$depends"
done
check "Enhances: xscreensaver" test "$(field Enhances)" = xscreensaver
description=$(field Description)
check "Description has a synopsis and a long text" test "$(wc -l <<<"$description")" -ge 3

echo "== lintian"
# The verdict leaves overridden tags out; they are shown after it, with their reasons.
check "lintian: no error, no warning" lintian --fail-on error,warning "$deb"
lintian --show-overrides "$deb" 2>&1 | grep -v 'root privileges' || true

echo "== unpacked into a temporary root"
root=$work/root
dpkg-deb -x "$deb" "$root"
usr=$root/usr
silent "desktop-file-validate fogloom.desktop" desktop-file-validate "$usr/share/applications/fogloom.desktop"
check "appstreamcli validate --no-net" appstreamcli validate --no-net "$usr"/share/metainfo/*.metainfo.xml
check "metainfo has a release $version" grep -q "<release version=\"$version\"" "$usr"/share/metainfo/*.metainfo.xml
check "changelog's version is $version" \
  test "$(zcat "$usr/share/doc/fogloom/changelog.gz" | dpkg-parsechangelog -l- -SVersion)" = "$version"
check "copyright file" test -s "$usr/share/doc/fogloom/copyright"
for page in fogloom fogloom-render; do
  file=$usr/share/man/man6/$page.6.gz
  check "man page $page(6) is there" test -s "$file"
  silent "man -l $page.6.gz renders with no warning" \
    env MANWIDTH=80 LC_ALL=C.UTF-8 sh -c 'man --warnings -l "$1" >/dev/null' sh "$file"
  check "man page $page(6) names version $version" sh -c 'zcat "$1" | head -n1 | grep -qF "$2"' sh "$file" "$version"
done
for size in 16 32 48 64 128 256; do
  icon=$usr/share/icons/hicolor/${size}x${size}/apps/fogloom.png
  check "icon ${size}x${size} is a ${size} x ${size} PNG" sh -c 'file -b "$1" | grep -q "^PNG image data, $2 x $2,"' sh "$icon" "$size"
done
for program in fogloom fogloom-render; do
  check "$program links nothing missing" sh -c '! ldd "$1" | grep -q "not found"' sh "$usr/bin/$program"
done
# Neither --version nor --help opens a window: no display is given.
prints "packaged fogloom --version names $version" "\b${version//./\\.}\b" \
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$usr/bin/fogloom" --version
prints "packaged fogloom-render --version names $version" "\b${version//./\\.}\b" \
  timeout 20 "$usr/bin/fogloom-render" --version
hack=$usr/libexec/xscreensaver/fogloom
check "xscreensaver's display mode /usr/libexec/xscreensaver/fogloom is a program" test -f "$hack" -a -x "$hack"
check "its settings file /usr/share/xscreensaver/config/fogloom.xml" test -s "$usr/share/xscreensaver/config/fogloom.xml"
prints "the packaged display mode runs the packaged fogloom" '^usage: fogloom ' \
  env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 "$hack" --help
picture=$work/squares.png
check "packaged fogloom-render paints a picture" \
  timeout 120 "$usr/bin/fogloom-render" --kind squares --layers 10 --seed 7 --out "$picture"
prints "the picture is a 272 x 480 PNG with more than one colour" '^PNG 272 480 ([2-9]|[1-9][0-9]+)$' \
  identify -format '%m %w %h %k' "$picture"

echo "== xscreensaver, with the unpacked package's display mode"
if command -v xscreensaver >/dev/null && command -v Xvfb >/dev/null; then
  # Run as root, xscreensaver runs its display modes as nobody, who must reach them.
  chmod 755 "$work"
  xscreensaver_scenarios "$usr" settings-file launcher daemon settings-preview
else
  echo "skipped: xscreensaver or Xvfb is not installed (scripts/install-deps.sh installs them)"
fi

echo "== installed with apt"
if [[ $(id -u) -ne 0 ]]; then
  echo "skipped: not root (install by hand: sudo apt install ./$(basename "$deb"))"
elif dpkg-query -W -f='${Status}' fogloom 2>/dev/null | grep -q "install ok installed"; then
  echo "skipped: fogloom is installed on this machine already, and is left as it is"
else
  installed_here=1
  check "apt install ./$(basename "$deb")" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 install -y -qq "$deb"
  check "fogloom is /usr/bin/fogloom on PATH" test "$(command -v fogloom)" = /usr/bin/fogloom
  prints "fogloom --help from PATH prints the usage" '--scale' env -u DISPLAY -u WAYLAND_DISPLAY timeout 20 fogloom --help
  check "man finds fogloom(6)" test "$(man -w 6 fogloom)" = /usr/share/man/man6/fogloom.6.gz
  if command -v xscreensaver >/dev/null && command -v Xvfb >/dev/null; then
    # As a user has it: "fogloom" found in xscreensaver's own folders, no file lent.
    xscreensaver_scenarios /usr daemon settings-preview
  fi
  check "apt purge fogloom" env DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 purge -y -qq fogloom
  installed_here=0
  check "purged: /usr/bin/fogloom is gone" test ! -e /usr/bin/fogloom
  check "purged: xscreensaver's display mode is gone" test ! -e /usr/libexec/xscreensaver/fogloom
  check "purged: dpkg knows fogloom no more" sh -c '! dpkg-query -W -f="\${Status}" fogloom 2>/dev/null | grep -q "ok installed"'
fi

echo "package: $passed passed, $failed failed"
((failed == 0))

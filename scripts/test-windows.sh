#!/usr/bin/env bash
# Tests the Windows build of scripts/build-windows.sh under Wine, on an Xvfb display of its
# own, with one wineserver kept running for every program it starts:
#  - the import tables of every .exe shipped (the programs and fogloom.scr, as built and in the
#    zip, and the installer): none imports a file call of the C runtime's POSIX emulation;
#  - the unit tests (the golden picture hashes among them), through CTest with Wine as the
#    cross-compiling emulator;
#  - fogloom-render.exe against the Linux fogloom-render (built by scripts/build.sh when it
#    is missing): every kind, pixel for pixel;
#  - fogloom.exe in its window: title, both menus against the Linux program's, a picture
#    against fogloom-render.exe of the same seed, the tone as ALSA's file plugin records it,
#    quitting with 7; the icon of both .exe files and of the window against the Linux icon
#    tool's; --root refused; Ctrl+C stopping fogloom-render.exe;
#  - fogloom.scr as the Screen Saver settings start it: /s, /p HWND in a small window of a
#    test program (tests/windows/screensaver_host.c), /c and its settings in the registry;
#  - the zip: the programs, the README for Windows and the copyright notice (UTF-8 with a byte
#    order mark, CRLF line ends) and the libraries' licences;
#  - the installer: its version resource, its terms page's text, the version in its title;
#    installed silently into folders it makes, its registration (uninstall key) read, run,
#    uninstalled with nothing left (files, folders, Start menu, registry); a silent install over
#    an installation whose files are gone but whose key remains ends, with status 0; over one
#    whose uninstaller fails, with status 2.
#   scripts/test-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
tree=$PWD
source scripts/windows-common.sh

install_windows_packages
if [[ ! -x build-windows/fogloom.exe ]]; then
  echo "test-windows: no build-windows/fogloom.exe; make it with scripts/build-windows.sh" >&2
  exit 1
fi
if [[ ! -x build/fogloom || ! -x build/fogloom-render || ! -x build/packaging/fogloom-icon ]]; then
  echo "== the Linux programs, to compare with"
  scripts/install-deps.sh
  scripts/build.sh
fi

work=$(mktemp -d)

# The C runtime's file calls emulate POSIX on top of Windows' own, and not faithfully: msvcrt's
# access() refuses X_OK on Windows, which Wine (ignoring the mode) never shows; its stat and
# findfirst cut paths at 259 characters. The programs make every file-system call through
# Windows' wide calls, so no shipped .exe may import one of these, under msvcrt's names or
# ucrt's (api-ms-win-crt-*.dll): by name (access, stat, open, fopen, freopen, creat, mkdir,
# rmdir, rename, remove, unlink, chmod, utime, chdir), by listing (findfirst, findnext), by
# the current folder (getcwd, getdcwd, fullpath, chdrive), and the temporary-file makers.
crt_file_calls='_?w?access(_s)?|_?w?stat[0-9i]*|_?w?open|_w?sopen(_s)?|_?w?creat|_?w?fopen(_s)?|_w?fsopen'
crt_file_calls+='|_?w?freopen(_s)?|_?w?mkdir|_?w?rmdir|_?w?rename|_?w?remove|_?w?unlink|_?w?chmod|_?w?utime[0-9]*'
crt_file_calls+='|_w?findfirst[0-9i]*|_w?findnext[0-9i]*|_?w?chdir|_chdrive|_?w?getcwd|_w?getdcwd|_w?fullpath'
crt_file_calls+='|w?tmpfile(_s)?|_?w?tmpnam(_s)?|_w?tempnam|_w?mktemp(_s)?'
# imports_of EXE: "DLL function" for every function EXE imports from the C runtime.
crt_imports_of() {
  x86_64-w64-mingw32-objdump -p "$1" | awk '
    /DLL Name:/ { dll = tolower($3); next }
    dll ~ /^(msvcr[0-9a-z]*|ucrtbase|api-ms-win-crt-[a-z0-9-]*)\.dll$/ && NF == 3 && $1 ~ /^[0-9a-f]+$/ { print dll, $3 }'
}
# check_imports EXE...: says which of them import which of the calls; false when any does.
check_imports() {
  local exe found clean=1
  for exe in "$@"; do
    found=$(crt_imports_of "$exe" | awk -v calls="^($crt_file_calls)\$" '$2 ~ calls { print $2 " (" $1 ")" }' |
      sort -u | paste -sd, - | sed 's/,/, /g')
    if [[ -n $found ]]; then
      echo "FAILED imports: ${exe#"$work/"} imports the C runtime's file calls $found"
      clean=0
    fi
  done
  ((clean))
}
xvfb_pid="" wineserver_started=0
cleanup() {
  if ((wineserver_started)); then wineserver -k 2>/dev/null || true; fi
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Sound without a sound card: ALSA's default device is its file plugin, which writes what
# is played to a WAV file, so that Wine's sound drivers open and the tone can be measured.
# A home of its own for the tests, the cache staying where it is.
export XDG_CACHE_HOME=${XDG_CACHE_HOME:-$HOME/.cache}
export HOME=$work/home
mkdir -p "$HOME"
cat >"$HOME/.asoundrc" <<EOF
pcm.!default {
  type file
  slave.pcm "null"
  file "$work/tone.wav"
  format "wav"
}
EOF

# The prefix lives in the cache, outside the temporary home.
wine_prefix

# One X server for every program of the tests.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
export DISPLAY=:$(head -n1 "$work/display")

# One wineserver for all: without it every program would start and stop its own. One that
# runs already for the prefix (status 2) serves as well, and is left running.
if wineserver -p >/dev/null 2>&1; then wineserver_started=1; fi
# The session's own processes (the desktop, the device services) start now, away from the
# output of the tests, which would otherwise wait for them to close it.
wine wineboot >/dev/null 2>&1

echo "== the shipped .exe files' imports"
shipped=(build-windows/fogloom.exe build-windows/fogloom-render.exe build-windows/fogloom.scr)
for zip in build-windows/fogloom-*-win64.zip; do
  [[ -f $zip ]] || continue
  mkdir -p "$work/zip"
  unzip -q -o "$zip" -d "$work/zip"
  mapfile -t -O ${#shipped[@]} shipped < <(find "$work/zip" -iname '*.exe' -o -iname '*.scr' | sort)
done
for setup in build-windows/fogloom-*-win64-setup.exe; do
  [[ -f $setup ]] && shipped+=("$setup")
done
imports_clean=1
if check_imports "${shipped[@]}"; then
  echo "ok: none of ${#shipped[@]} .exe files imports a file call of the C runtime"
else
  imports_clean=0
fi

started=$SECONDS
echo "== unit tests under Wine"
ctest --test-dir build-windows --output-on-failure -j2
echo "   (unit tests: $((SECONDS - started)) s)"

started=$SECONDS
echo "== end-to-end under Wine"
python3 tests/windows/windows_e2e.py --exe-folder build-windows --linux-folder build --tone "$work/tone.wav" \
  --work "$work"
echo "   (end-to-end: $((SECONDS - started)) s)"
if ((!imports_clean)); then
  echo "test-windows: a shipped .exe imports the C runtime's file calls (see above)" >&2
  exit 1
fi

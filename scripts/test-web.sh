#!/usr/bin/env bash
# The browser build's tests: builds the site and the WebAssembly tests (build-web.sh --tests),
# checks the site's size, runs every kernel level's exactness test and the whole-file tests as
# WebAssembly under node, then the browser test (tests/web/browser_test.mjs) in Debian's
# headless Chromium against the desktop build in build/ (its fogloom-render, fogloom-icon and
# fogloom-menu-screens say what the page must show).
set -euo pipefail
cd "$(dirname "$0")/.."
started=$SECONDS

source scripts/lib/debian.sh
packages=(chromium imagemagick nodejs)
# npm may come with a node that is not Debian's.
if ! command -v npm >/dev/null; then packages+=(npm); fi
install_missing "${packages[@]}"

scripts/build-web.sh --tests

# The desktop tools the page is compared with.
if [[ ! -f build/build.ninja ]]; then scripts/install-deps.sh; fi
scripts/build.sh fogloom-render fogloom-icon fogloom-menu-screens

echo "== the site's size: its scripts and WebAssembly at most 1 MB, 350 KB gzipped"
raw=0 packed=0
for file in build-web/site/*.js build-web/site/*.wasm; do
  raw=$((raw + $(stat -c %s "$file")))
  packed=$((packed + $(gzip -9c "$file" | wc -c)))
done
echo "test-web: js + wasm $raw bytes, $packed gzipped"
if ((raw > 1000000 || packed > 350000)); then
  echo "test-web: the site is over its size budget" >&2
  exit 1
fi

echo "== kernel exactness, as WebAssembly under node"
node --no-experimental-fetch build-web/web/fogloom_web_kernel_tests.js

echo "== whole files and claimed names on the browser's file system, under node"
# The browser has no unnamed files: the tests with hidden temporaries are the ones that apply.
node --no-experimental-fetch build-web/web/fogloom_web_files_tests.js --gtest_filter='Temporaries/BothTemporaries.*/Named'

echo "== the site in headless Chromium"
(cd tests/web && npm ci --no-audit --no-fund --loglevel=error)
FOGLOOM_SITE=build-web/site FOGLOOM_BUILD=build node --test tests/web/
echo "test-web: done in $((SECONDS - started)) s"

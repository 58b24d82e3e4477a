#!/usr/bin/env bash
# Configures and builds Fogloom under ThreadSanitizer (clang) into build-tsan/: the window
# program, the tools and the tests, as the unit tests and the end-to-end scenarios run them
# (scripts/test.sh). Compiles through ccache (see compiler_cache in scripts/lib/debian.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian.sh
compiler_cache "$PWD"
cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOGLOOM_WERROR=ON -DFOGLOOM_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang -DFOGLOOM_SANITIZE=thread "${compiler_launcher[@]}" >/dev/null
cmake --build build-tsan -j"$(nproc)"

# ThreadSanitizer looks up stacks in a helper process, llvm-symbolizer, which inherits the
# program's stderr; it does so for the suppressed races in Mesa too. When the program ends
# while a lookup is under way (the Wayland compositor gone), the helper outlives it, finds
# nobody to take its answer, and puts LLVM's "IO failure on output stream" and an abort into
# the stderr that the end-to-end tests read line by line. The tests run a helper whose own
# stderr goes to /dev/null; its answers still reach ThreadSanitizer. (The name tells the
# sanitizer which helper it is talking to.)
if helper=$(command -v llvm-symbolizer); then
  symbolizer=build-tsan/quiet-symbolizer/llvm-symbolizer
  mkdir -p "${symbolizer%/*}"
  printf '#!/bin/sh\nexec %s "$@" 2>/dev/null\n' "$helper" >"$symbolizer"
  chmod +x "$symbolizer"
fi

#!/usr/bin/env bash
# One layer's compute (the snapshot and the 18 blends of the canvas) at the WebAssembly SIMD
# level under node against the native SSE2 level, on this machine, side by side: the two take
# turns, three rounds each, and the ratio is of the medians of their median times.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/lib/debian.sh
scripts/build-web.sh --tests >/dev/null
if [[ ! -f build/build.ninja ]]; then scripts/install-deps.sh >/dev/null; fi
scripts/build.sh fogloom-layer-timing >/dev/null
native=() wasm=()
for round in 1 2 3; do
  line=$(build/bench/fogloom-layer-timing sse2 200)
  echo "native $line"
  native+=("$(awk '{print $3}' <<<"$line")")
  line=$(node --no-experimental-fetch build-web/bench/fogloom-layer-timing.js wasm_simd128 200)
  echo "node   $line"
  wasm+=("$(awk '{print $3}' <<<"$line")")
done
n=$(median "${native[@]}") w=$(median "${wasm[@]}")
awk -v n="$n" -v w="$w" 'BEGIN { printf "layer compute: wasm_simd128 %.3f ms, sse2 %.3f ms, ratio %.2f\n", w, n, w / n }'

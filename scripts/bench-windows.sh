#!/usr/bin/env bash
# The Windows build's speed under Wine, as ratios taken within one run (the machines are
# shared: a ratio of two runs side by side says more than a time):
#  - a 50-layer picture with its real pauses against 900 ms of pauses plus its drawing alone
#    (fogloom_bench.exe's BM_PicturePace, its pace_over_nominal; 1.0 is no time lost);
#  - fogloom-render.exe against the Linux fogloom-render for the same 100 pictures (50
#    layers, PNG files), the two run in turn, three times each; the medians and their ratio.
# Builds the Windows benchmarks first (scripts/build-windows.sh --bench); needs build/
# (scripts/build.sh).
#   scripts/bench-windows.sh
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/build-windows.sh --bench >/dev/null
source scripts/windows-common.sh
wine_prefix
wineserver -p >/dev/null 2>&1 || true
trap 'wineserver -k 2>/dev/null || true; rm -rf "$work"' EXIT
work=$(mktemp -d)

echo "== a 50-layer picture against its nominal time, under Wine"
scripts/wine-run.sh build-windows/bench/fogloom_bench.exe --benchmark_filter='BM_PicturePace' \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true

echo "== 100 pictures: fogloom-render.exe under Wine against the Linux fogloom-render"
render() {
  local started ended
  rm -rf "$work/out" && mkdir "$work/out"
  started=$(date +%s.%N)
  "$@" --kind squares --seeds 1-100 --layers 50 --out "$work/out/{kind}-{seed}.png" >/dev/null
  ended=$(date +%s.%N)
  python3 -c "print(f'{$ended - $started:.2f}')"
}
linux=() windows=()
for round in 1 2 3; do
  linux+=("$(render build/fogloom-render)")
  windows+=("$(render scripts/wine-run.sh build-windows/fogloom-render.exe)")
  echo "round $round: Linux ${linux[-1]} s, Windows ${windows[-1]} s"
done
l=$(median "${linux[@]}") w=$(median "${windows[@]}")
echo "medians: Linux $l s, Windows under Wine $w s; ratio $(python3 -c "print(f'{$w / $l:.3f}')")"

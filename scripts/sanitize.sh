#!/usr/bin/env bash
# Runs the unit tests under AddressSanitizer and UndefinedBehaviorSanitizer, then the drawing
# API fuzzer (libFuzzer, clang) under both for at least FOGLOOM_FUZZ_CALLS calls (10 million
# by default), from one tree, build-asan/. (ThreadSanitizer's tree, with the end-to-end
# scenarios, is scripts/test.sh's.) Compiles through ccache (see compiler_cache in
# scripts/lib/debian.sh).
#   scripts/sanitize.sh            both
#   scripts/sanitize.sh --tests    the tree and its unit tests
#   scripts/sanitize.sh --fuzz     the tree and the fuzzer (one core: CI runs it beside
#                                  other stages)
set -euo pipefail
cd "$(dirname "$0")/.."

tests=1 fuzz=1
case ${1-} in
  "") ;;
  --tests) fuzz=0 ;;
  --fuzz) tests=0 ;;
  *)
    echo "sanitize: unknown argument $1 (usage: scripts/sanitize.sh [--tests|--fuzz])" >&2
    exit 2
    ;;
esac

scripts/install-deps.sh
source scripts/lib/debian.sh
compiler_cache "$PWD"

calls=${FOGLOOM_FUZZ_CALLS:-10000000}
jobs=$(nproc)

echo "== AddressSanitizer + UndefinedBehaviorSanitizer: the tree"
# The fuzzer's coverage counters are compiled into every target of the tree: they cost the
# unit tests little and save a tree of its own.
cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFOGLOOM_WERROR=ON -DFOGLOOM_BUILD_BENCH=OFF \
  -DFOGLOOM_BUILD_TOOLS=OFF -DFOGLOOM_BUILD_APP=OFF -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_C_COMPILER=clang \
  -DFOGLOOM_SANITIZE=address,undefined -DFOGLOOM_FUZZ=ON "${compiler_launcher[@]}" >/dev/null
cmake --build build-asan -j"$jobs"

if ((tests)); then
  echo "== AddressSanitizer + UndefinedBehaviorSanitizer: unit tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    ctest --test-dir build-asan --output-on-failure -j"$jobs"
fi
((fuzz)) || exit 0

echo "== libFuzzer: the drawing API under ASan + UBSan, $calls calls"
mkdir -p build-asan/corpus
# libFuzzer's progress goes to a log; a finding prints its end and fails the run.
if ! FOGLOOM_FUZZ_CALLS=$calls build-asan/tests/fuzz/draw_fuzz build-asan/corpus tests/fuzz/seeds \
    -max_len=2048 -timeout=20 -rss_limit_mb=4096 2>build-asan/fuzz.log; then
  tail -n 60 build-asan/fuzz.log
  echo "the fuzzer found a fault; see build-asan/fuzz.log" >&2
  exit 1
fi
grep -E '^(INFO: seed|#[0-9]+ +DONE)' build-asan/fuzz.log || true

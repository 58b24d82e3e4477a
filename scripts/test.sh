#!/usr/bin/env bash
# Installs what is missing, builds Fogloom and runs every test, the fast ones first:
#  1. build/ (Debian's flags, the tree scripts/package.sh packs): the unit tests, the tools'
#     and the scripts' checks, the folders' layering, and the one end-to-end scenario whose
#     figures of memory only an unsanitized program gives;
#  2. build-tsan/ (ThreadSanitizer): the unit tests again, and the end-to-end scenarios that
#     drive the real window under Xvfb, two at a time, each on a display of its own.
# The console gets a short account: a line a step, the tests' progress, and at the end every
# failure with its whole output. Everything the steps print goes, as it is, to build/test.log.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=build/test.log
: >"$log"

finish() {
  echo "full log: $log (the output of passing tests too: build*/Testing/Temporary/LastTest.log)"
  exit "$1"
}

# step TITLE COMMAND...: runs the command with its output going to the log. On a failure,
# shows that output (without ninja's "[3/100] Building ..." lines) and stops.
step() {
  local title=$1; shift
  local start status=0
  echo "$title"
  start=$(wc -l <"$log")
  "$@" >>"$log" 2>&1 || status=$?
  if ((status != 0)); then
    echo "FAILED: $title (status $status):"
    tail -n +"$((start + 1))" "$log" | grep -vE '^\[[0-9]+/[0-9]+\] ' || true
    finish "$status"
  fi
}

# tests TITLE TREE CTEST-OPTIONS...: runs the tests of TREE two at a time; stops on a failure.
tests() {
  local title=$1 tree=$2 status=0; shift 2
  echo "$title"
  ctest --test-dir "$tree" --output-on-failure -j2 "$@" 2>&1 | python3 scripts/ctest-summary.py "$log" || status=$?
  ((status == 0)) || finish "$status"
}

step "installing what is missing" scripts/install-deps.sh
step "building" scripts/build.sh
tests "testing" build -LE '^e2e$'

step "building under ThreadSanitizer" scripts/build-tsan.sh
tsan_options="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/scripts/tsan.supp"
if [[ -x build-tsan/quiet-symbolizer/llvm-symbolizer ]]; then
  tsan_options+=":external_symbolizer_path=$PWD/build-tsan/quiet-symbolizer/llvm-symbolizer"
fi
TSAN_OPTIONS=$tsan_options tests "testing under ThreadSanitizer: the unit tests and the real window" build-tsan \
  -L '^(unit|e2e)$'
finish 0

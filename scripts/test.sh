#!/usr/bin/env bash
# Installs what is missing, builds Fogloom and runs every test: the unit tests and the
# end-to-end tests that drive the real window under Xvfb.
# The console gets a short account: a line a step, the tests' progress, and at the end every
# failure with its whole output. Everything the steps print goes, as it is, to build/test.log.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build
log=build/test.log
: >"$log"

finish() {
  echo "full log: $log (the output of passing tests too: build/Testing/Temporary/LastTest.log)"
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

step "installing what is missing" scripts/install-deps.sh
step "building" scripts/build.sh

echo "testing"
status=0
ctest --test-dir build --output-on-failure -j2 2>&1 | python3 scripts/ctest-summary.py "$log" || status=$?
finish "$status"

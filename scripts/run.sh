#!/usr/bin/env bash
# Installs what building and running needs (Debian), builds the programs alone (no tests, no
# benchmarks) and runs Fogloom with the arguments given, e.g.
#   scripts/run.sh --scale 2
# scripts/test.sh installs and builds everything else.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --run
scripts/build.sh --programs
exec build/fogloom "$@"

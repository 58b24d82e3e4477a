#!/usr/bin/env bash
# Runs a Windows program under Wine in the prefix of scripts/windows-common.sh: CTest's
# emulator for the Windows build, and the way the Windows checks start programs.
#   scripts/wine-run.sh PROGRAM.exe [ARGUMENTS...]
set -euo pipefail
source "$(dirname "$0")/windows-common.sh"
wine_environment
exec wine "$@"

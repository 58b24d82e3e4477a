#!/usr/bin/env bash
# Checks that every C++ file of the tree is laid out as .clang-format says; prints the files
# that are not and how to fix them.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
mapfile -t sources < <(git ls-files '*.cpp' '*.h' '*.c')
if ! clang-format --dry-run -Werror --style=file "${sources[@]}"; then
  echo "format: run 'clang-format -i --style=file \$(git ls-files \"*.cpp\" \"*.h\" \"*.c\")' to fix" >&2
  exit 1
fi
echo "format: ${#sources[@]} files as .clang-format says"

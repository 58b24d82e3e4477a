#!/usr/bin/env bash
# Validates the installed files as written: the desktop entry, the AppStream metainfo and
# the manual pages. Any error or warning fails.
#   check-files.sh PACKAGING_DIR MANPAGE...
set -euo pipefail
dir=$1; shift
status=0

out=$(desktop-file-validate "$dir/fogloom.desktop" 2>&1) || status=1
if [[ -n $out ]]; then echo "$out"; status=1; fi

appstreamcli validate --no-net "$dir"/*.metainfo.xml || status=1

for page in "$@"; do
  # man prints roff's warnings on stderr; the page itself is of no interest here.
  warnings=$(MANWIDTH=80 LC_ALL=C.UTF-8 man --warnings -l "$page" 2>&1 >/dev/null) || status=1
  if [[ -n $warnings ]]; then echo "$page:"; echo "$warnings"; status=1; fi
done

if ((status == 0)); then echo "desktop entry, metainfo and $# manual pages: no error, no warning"; fi
exit $status

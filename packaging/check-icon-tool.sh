#!/usr/bin/env bash
# Checks fogloom-icon, the build's icon writer:
#  - the 32 px PNG decodes to the window's icon (a hash of its RGB pixels, pinned);
#  - every size is a PNG of that size;
#  - a folder that is missing, or (as root) a full file system: status 1, a reason, and
#    nothing left behind.
#   check-icon-tool.sh FOGLOOM_ICON
set -euo pipefail
tool=$1
work=$(mktemp -d)
mounted=""
cleanup() {
  if [[ -n $mounted ]]; then umount "$mounted"; fi
  rm -rf "$work"
}
trap cleanup EXIT
failed=0
fail() { echo "FAILED: $*" >&2; failed=1; }

# The window's icon, pixel for pixel (the icon unit test pins the same pixels).
want=06f3307c9e581c4cae8c771904a42deaa358063f1b8c25c52b41f3eaf7491ff9
"$tool" 32 "$work/32.png"
got=$(convert "$work/32.png" -depth 8 rgb:- | sha256sum | cut -d' ' -f1)
[[ $got == "$want" ]] || fail "the 32 px icon's pixels hash to $got, not $want"

for size in 1 16 48 256 1024; do
  "$tool" "$size" "$work/$size.png"
  file -b "$work/$size.png" | grep -q "^PNG image data, $size x $size, 8-bit/color RGB" || fail "$size px: $(file -b "$work/$size.png")"
done

expect_failure() {
  local folder=$1 status=0 before after
  before=$(ls -A "$folder")
  "$tool" 256 "$folder/icon.png" 2>"$work/stderr" || status=$?
  after=$(ls -A "$folder")
  ((status == 1)) || fail "writing into $folder: status $status, not 1"
  grep -q "^fogloom-icon: cannot write .*: $2" "$work/stderr" || fail "writing into $folder: $(cat "$work/stderr")"
  [[ $before == "$after" ]] || fail "writing into $folder left: $after"
}
mkdir "$work/gone" && rmdir "$work/gone"
status=0
"$tool" 32 "$work/gone/icon.png" 2>"$work/stderr" || status=$?
((status == 1)) && grep -q "No such file or directory" "$work/stderr" || fail "missing folder: status $status, $(cat "$work/stderr")"
[[ ! -e $work/gone ]] || fail "missing folder was made"

if [[ $(id -u) -eq 0 ]] && mkdir "$work/tiny" && mount -t tmpfs -o size=8k tmpfs "$work/tiny" 2>/dev/null; then
  mounted=$work/tiny
  dd if=/dev/zero of="$work/tiny/fill" bs=1k count=64 2>/dev/null || true
  expect_failure "$work/tiny" "No space left on device"
else
  echo "skipped the full file system: mounting a tmpfs needs root"
fi

for bad in 0 -1 1025 32x ""; do
  status=0
  "$tool" "$bad" "$work/bad.png" 2>/dev/null || status=$?
  ((status == 1)) && [[ ! -e $work/bad.png ]] || fail "size '$bad': status $status"
done

if ((failed)); then exit 1; fi
echo "fogloom-icon: the window's icon at 32 px, sizes 1 to 1024, failures leave nothing"

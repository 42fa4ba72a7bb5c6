#!/bin/sh
# Records how a build is packaged inside its executable, so the updater knows which kind of
# package to fetch and how to install it:
#   stamp-package-kind.sh <binary> <appimage|deb|rpm|none>
# The binary keeps a fixed-size marker in its section .qv_package_kind; this rewrites the
# section in place with the same size (src/update/core/package/package_kind.hpp has the format).
set -eu

if [ "$#" -ne 2 ]; then
  echo "usage: $0 <binary> <appimage|deb|rpm|none>" >&2
  exit 2
fi
binary=$1
kind=$2
section=.qv_package_kind
prefix=QV_PACKAGE_KIND=
size=32

case "$kind" in
  appimage | deb | rpm | none) ;;
  *)
    echo "$0: unknown package kind '$kind' (appimage, deb, rpm or none)" >&2
    exit 2
    ;;
esac
if [ ! -f "$binary" ]; then
  echo "$0: no such file: $binary" >&2
  exit 1
fi

# The section must be there, with the size this script writes: a build without it (or with
# another marker format) must fail loudly rather than ship unstamped.
have=$(objdump -h "$binary" | awk -v s="$section" '$2 == s { print $3 }')
if [ -z "$have" ]; then
  echo "$0: $binary has no $section section" >&2
  exit 1
fi
if [ "$((0x$have))" -ne "$size" ]; then
  echo "$0: $section of $binary holds $((0x$have)) bytes, expected $size" >&2
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
marker="$tmp/marker"
printf '%s%s' "$prefix" "$kind" > "$marker"
used=$(wc -c < "$marker")
head -c "$((size - used))" /dev/zero >> "$marker"
objcopy --update-section "$section=$marker" "$binary" "$tmp/stamped"
# Keep the file's identity (permissions, owner) and replace only its contents.
cat "$tmp/stamped" > "$binary"

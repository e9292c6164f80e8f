#!/bin/bash
# The image check's answer time and the road's peak use of /tmp, inside the
# device sandbox:
#   - image_check of a good image of 1, 8 and 30 MiB (best of a few rounds),
#     run as the web server runs data.cgi, against the floor of checking and
#     unpacking the same image with Blobsmith alone;
#   - a 30 MiB image_upload followed by its image_check: the most /tmp held at
#     any moment of each, above what it held before the upload.
#
# usage: bench/image_check.sh [BUILD] [rounds]   BUILD: release (default), musl or host
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-release}
rounds=${2:-3}
"$top/scripts/build" "$build" >/dev/null
stage="$top/build/$build/stage"
rm -rf "$stage"
DESTDIR="$stage" cmake --install "$top/build/$build" >/dev/null
export QEMU_LD_PREFIX="$stage"
echo "== data.cgi ($build build)"
exec "$top/devsim/sandbox" --stage "$stage" -- /usr/bin/python3 "$top/bench/image_check_run.py" "$rounds"

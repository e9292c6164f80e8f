#!/bin/bash
# The upload application behind lighttpd, side by side with the least a CGI
# can do, in one run inside the device sandbox:
#   - image_upload of a 30 MiB file, against a two-line shell CGI that only
#     copies its standard input to a file;
#   - upload_status, against /bin/true as the CGI (the cost of one poll).
#
# usage: bench/cgi_upload.sh [BUILD]     BUILD: musl (default), mips, host or release
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-musl}
stage="$top/build/$build/stage"
DESTDIR="$stage" cmake --install "$top/build/$build" >/dev/null
[ -x "$stage/www/cgi-bin/data.cgi" ] || { echo "no data.cgi in $stage" >&2; exit 1; }
export QEMU_LD_PREFIX="$stage"
echo "== data.cgi ($build build) behind lighttpd"
exec "$top/devsim/sandbox" --stage "$stage" -- /usr/bin/python3 "$top/bench/cgi_upload_run.py" "$stage"

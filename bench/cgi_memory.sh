#!/bin/bash
# Peak memory of data.cgi for hostile request bodies: URL-encoded bodies of
# every size and of countless empty fields, multipart bodies of countless
# parts, of tiny files and of huge text fields, beside an ordinary 30 MiB
# upload. Run as the web server runs it (CGI environment, the body on
# standard input), inside the device sandbox; prints each body's answer
# and the program's peak resident memory, and whether all stay within
# 8 MiB.
#
# usage: bench/cgi_memory.sh [release|host|STAGE]   (as root; default release)
#
# host is the sanitizer build, whose memory is inflated by AddressSanitizer;
# STAGE is any staging root already installed.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
what=${1:-release}

case "$what" in
  release|host)
    "$top/scripts/build" "$what" >/dev/null
    stage="$top/build/$what/stage"
    rm -rf "$stage"
    DESTDIR="$stage" cmake --install "$top/build/$what" >/dev/null ;;
  *)
    stage=$(cd "$what" && pwd) ;;
esac

exec "$top/devsim/sandbox" --stage "$stage" -- env DEVICE_STAGE="$stage" \
  /usr/bin/python3 "$top/bench/cgi_memory.py"

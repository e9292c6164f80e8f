#!/bin/bash
# Start-up of the polled CGI on the emulated whole switch: inside the booted
# switch (qemu-system-mips, its own kernel and BusyBox sh), the shell starts
# `QUERY_STRING=upload_status data.cgi` and the static `true` of the same
# musl build, in alternating rounds; prints the time per start and the ratio.
# usage: bench/system_cgi_start.sh [ROUNDS] [STARTS_PER_ROUND]    (default 5 200)
# Builds what it needs (devsim/system/run --build-only), boots its own switch
# on free ports and stops it at the end.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
"$top/devsim/system/run" --build-only > /dev/null
exec /usr/bin/python3 "$top/bench/system_cgi_start.py" "${1:-5}" "${2:-200}"

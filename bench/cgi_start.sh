#!/bin/bash
# Start-up of the polled CGI: `QUERY_STRING=upload_status data.cgi` against
# `true` of the same build, static and dynamic, and the distribution's
# /bin/true, in one run inside the device sandbox.
# usage: bench/cgi_start.sh [BUILD...]    BUILD: release, musl (default: both)
# musl runs under qemu: its figures are those of emulation, its ratios
# compare like with like.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
[ $# -gt 0 ] || set -- release musl
for build in "$@"; do
  dir="$top/build/$build"
  [ -d "$dir" ] || "$top/scripts/build" "$build"
  cmake -S "$top" -B "$dir" >/dev/null  # picks up a bench/ added since the last configure
  cmake --build "$dir" --target data.cgi bench_true_static bench_true_dynamic \
    bench_data_cgi_dynamic >/dev/null
  DESTDIR="$dir/stage" cmake --install "$dir" >/dev/null
  echo "== start of the polled CGI ($build build)"
  "$top/devsim/sandbox" --stage "$dir/stage" -- /usr/bin/python3 "$top/bench/cgi_start_run.py" "$dir"
done

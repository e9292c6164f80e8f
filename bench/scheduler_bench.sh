#!/bin/bash
# Tasktimer with 1,000 tasks, side by side with the sqlite3 shell on the same
# database file: `Tasktimer show` against `sqlite3 DB .dump`, and
# `Tasktimer genTb` with crontab stubbed to /bin/true.
# usage: bench/scheduler_bench.sh [release|musl]   (default: release, the host build)
# With musl, Tasktimer runs under qemu while the sqlite3 shell runs natively:
# its figures are absolute only; the ratios compare like with like on release.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-release}
[ -d "$top/build/$build" ] || "$top/scripts/build" "$build"
cmake --build "$top/build/$build" >/dev/null
stage="$top/build/$build/stage"
DESTDIR="$stage" cmake --install "$top/build/$build" >/dev/null
exec "$top/devsim/sandbox" --stage "$stage" -- /usr/bin/python3 "$top/bench/scheduler_bench.py"

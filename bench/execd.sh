#!/bin/bash
# Runs the exec latency benchmark in the device sandbox.
# usage: bench/execd.sh [build] [calls] [processes]   (build: release (default), musl, mips or host)
# The release build measures the code as the emulated switch runs it; musl
# runs everything under qemu, so its ratios are those of emulation.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-release}
calls=${2:-200}
processes=${3:-30}
dir="$top/build/$build"
[ -d "$dir" ] || "$top/scripts/build" "$build"
cmake -S "$top" -B "$dir" >/dev/null  # picks up a bench/ added since the last configure
cmake --build "$dir" --target execd_bench zt_system_exec >/dev/null
DESTDIR="$dir/stage" cmake --install "$dir" >/dev/null
export QEMU_LD_PREFIX="$dir/stage"
# The sandbox's first process reaps the servers, as the device's init does.
exec "$top/devsim/sandbox" --stage "$dir/stage" -- "$dir/bench/execd_bench" "$calls" "$processes"

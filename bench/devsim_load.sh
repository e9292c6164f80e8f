#!/bin/bash
# Polling load on the emulated switch's web server (see devsim_load.py), and
# the start time of the main job on an already built tree.
#
# usage: bench/devsim_load.sh [STAGE]        load only (default stage: build/release/stage)
#   bench/devsim_load.sh --start        also time devsim/run from its start to the
#                                       page answering (needs a built tree)
# As root. Starts its own switch on free ports and stops it again.
# DEVSIM_STREAM_BODY=1 runs the web server with server.stream-request-body = 1
# instead of 2, for comparison.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
time_start=0
if [ "${1:-}" = --start ]; then time_start=1; shift; fi
stage=${1:-$top/build/release/stage}

if [ $time_start = 1 ]; then
  # The main job as a user runs it: setup check, build (nothing to do),
  # install, start; timed until the page answers on 127.0.0.1:8080.
  log=$(mktemp -d "$top/build/devsim_start.XXXXXX")
  for round in 1 2 3; do
    t0=$(date +%s.%N)
    setsid "$top/devsim/run" > "$log/run.out" 2>&1 < /dev/null &
    run_pid=$!
    until curl -s -o /dev/null --max-time 1 http://127.0.0.1:8080/; do
      kill -0 "$run_pid" 2>/dev/null || { cat "$log/run.out"; exit 1; }
      sleep 0.05
    done
    t1=$(date +%s.%N)
    until grep -q "Ctrl-C or devsim/stop" "$log/run.out"; do sleep 0.05; done
    t2=$(date +%s.%N)
    "$top/devsim/stop" > /dev/null
    wait "$run_pid" 2>/dev/null || true
    printf 'start of devsim/run, round %d: page answers after %.2f s, ready message after %.2f s\n' \
      "$round" "$(awk "BEGIN{print $t1 - $t0}")" "$(awk "BEGIN{print $t2 - $t0}")"
  done
  rm -rf "$log"
fi

work=$(mktemp -d "$top/build/devsim_load.XXXXXX")
switch_pid=
cleanup() {
  set +e
  [ -n "$switch_pid" ] && kill -TERM "$switch_pid" 2>/dev/null && wait "$switch_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
port() { /usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'; }
http=$(port) rest=$(port)
"$top/devsim/quick/switch" --stage "$stage" --state "$work/state" --http "$http" --rest "$rest" > "$work/switch.out" 2>&1 &
switch_pid=$!
until [ -s "$work/state/ports" ]; do
  kill -0 "$switch_pid" 2>/dev/null || { cat "$work/switch.out"; exit 1; }
  sleep 0.1
done
sh_in() { "$top/devsim/shell" --state "$work/state" -c "$1"; }
# The image with its multipart framing is a little over the 30 MB default.
sh_in 'echo 64 > /tmp/cgi/data_cgi_file_size_limit'
stored="$top/devsim/shell --state $work/state -c 'md5sum /tmp/Firmware.img'"

status=0
echo "== clients inside the switch, straight to the web server on port 80"
/usr/bin/python3 "$top/bench/devsim_load.py" --port 80 --netns-pid "$(cat "$work/state/switch.pid")" \
  --stored-md5 "$stored" || status=1
echo "== the same, the upload paced at 5 MiB/s (about 6 s of polling)"
/usr/bin/python3 "$top/bench/devsim_load.py" --port 80 --netns-pid "$(cat "$work/state/switch.pid")" \
  --stored-md5 "$stored" --rate-mib 5 --rounds 1 || status=1
echo "== clients on the host, through the forwarded port $http"
/usr/bin/python3 "$top/bench/devsim_load.py" --port "$http" --stored-md5 "$stored" --rounds 1 || status=1
exit $status

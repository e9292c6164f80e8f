#!/bin/bash
# devsim/quick/switch refuses to start, at once and with the cause, when one of its
# host ports is taken: a program that listens there would otherwise answer
# in the switch's place while the switch claims to be up.
# usage: tests/devsim_web/ports_taken_test.sh   (run by ctest, with the test environment)
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
src=${DEVICE_SRC:?}
stage=${DEVICE_STAGE:?}
python3=${DEVICE_PYTHON3:?}
work=$(mktemp -d "${DEVICE_BUILD:-$src/build}/ports_taken.XXXXXX")
holder=
cleanup() {
  [ -n "$holder" ] && kill "$holder" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# A listener on a free port, which it reports once it listens.
"$python3" -c '
import socket, sys, time
s = socket.socket(); s.bind(("127.0.0.1", 0)); s.listen(1)
print(s.getsockname()[1], flush=True)
time.sleep(120)' > "$work/port" &
holder=$!
for _ in $(seq 100); do [ -s "$work/port" ] && break; sleep 0.05; done
taken=$(cat "$work/port")
free=$("$python3" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')

status=0
for ports in "--http $taken --rest $free" "--http $free --rest $taken"; do
  # shellcheck disable=SC2086
  if timeout 20 "$src/devsim/quick/switch" --stage "$stage" --state "$work/state" $ports \
      --manage "$DEVICE_BUILD/devsim/page/manage/manage.cgi" > "$work/out" 2>&1; then
    rc=0
  else
    rc=$?
  fi
  if [ "$rc" != 1 ] || ! grep -q "cannot start: port $taken on 127.0.0.1: Address already in use" "$work/out"; then
    echo "FAIL: devsim/quick/switch $ports with port $taken taken: exit $rc"
    cat "$work/out"
    status=1
  elif grep -q "is up" "$work/out"; then
    echo "FAIL: devsim/quick/switch $ports claims to be up"
    status=1
  else
    echo "ok   refused with port $taken taken ($ports)"
  fi
done
exit $status

#!/bin/bash
# The browser test of the emulated switch: starts a switch on free ports,
# makes the test files, drives the page with Playwright in Debian's Chromium,
# and stops the switch. The same test runs on either emulation:
#
# usage: tests/devsim_web/browser_test.sh [quick|system] [NODE_TEST_OPTION...]
#
#   quick (default)  the quick emulation (devsim/quick/switch) from the
#                    build's staging root; a program missing from the stage
#                    fails it (the switch refuses to start)
#   system           the whole switch in qemu-system-mips (devsim/system/start)
#                    from the kernel and root that devsim/system/build made
#                    in $DEVICE_BUILD/system (the musl build)
#
# Options after the target go to node's test runner, e.g.
# --test-name-pattern "PoE reset" runs one flow.
#
# Screenshots and the switch's logs go to
# build/artifacts/devsim_web/<arch or system>/. Run by ctest with DEVICE_SRC,
# DEVICE_BUILD, DEVICE_STAGE, DEVICE_ARCH, DEVICE_PYTHON3 and PYTHONPATH (the
# test library) set.
set -eu
target=quick
case "${1:-}" in
  -h | --help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;;
  quick | system) target=$1; shift ;;
  "" | -*) ;;
  *) echo "usage: tests/devsim_web/browser_test.sh [quick|system] [NODE_TEST_OPTION...]" >&2; exit 2 ;;
esac
src=${DEVICE_SRC:?}
stage=${DEVICE_STAGE:?}
python3=${DEVICE_PYTHON3:?}
here=$src/tests/devsim_web

# playwright-core from the committed lock file; the browser is Debian's.
if [ ! -d "$here/node_modules/playwright-core" ]; then
  (cd "$here" && npm ci --no-audit --no-fund --loglevel=error)
fi

work=$(mktemp -d "${DEVICE_BUILD:-$src/build}/devsim_web.XXXXXX")
switch_pid=
cleanup() {
  set +e
  if [ -n "$switch_pid" ]; then
    kill -TERM "$switch_pid" 2>/dev/null
    wait "$switch_pid" 2>/dev/null
  fi
  # An emulator left behind by a starter that was killed hard.
  [ "$target" = system ] && "$src/devsim/system/stop" --state "$work/state" > /dev/null 2>&1
  rm -rf "$work"
}
trap cleanup EXIT

# Test files: firmware images for this switch's series (made with the stage's
# Blobsmith by the test library), and configurations.
magic=$(sed -n 's/^SERIES_MAGIC:\([0-9a-fA-F]*\).*/\1/p' "$src/devsim/quick/env_info.txt")
version=1.0.3
images=$(PATH="$stage/bin:$PATH" "$python3" - "$work" "$magic" "$version" <<'PY'
import sys
from testlib.firmware import make_image
work, magic, version = sys.argv[1:]
print(make_image(work, version=version, magic=magic))
print(make_image(work, version=version, magic=magic, padding=12 << 20))
print(make_image(work, version="1.0.1", magic=magic))
print(make_image(work, version="1.0.4", magic="09600001"))
print(make_image(work, version="1.0.4", magic=magic, check_line="1"))
PY
)
small_img=$(echo "$images" | sed -n 1p)
big_img=$(echo "$images" | sed -n 2p)
old_img=$(echo "$images" | sed -n 3p)
other_img=$(echo "$images" | sed -n 4p)
incompatible_img=$(echo "$images" | sed -n 5p)
# Files the page refuses before sending: empty, random data, a damaged image.
mkdir -p "$work/bad"
: > "$work/bad/empty.img"
head -c 65536 /dev/urandom > "$work/bad/random.img"
cp "$small_img" "$work/bad/damaged.img"
printf 'X' | dd of="$work/bad/damaged.img" bs=1 seek=100 conv=notrunc status=none
: > "$work/bad/empty.cfg"
head -c 1048577 /dev/zero | tr '\0' 'c' > "$work/config-big.cfg"
printf 'hostname sw\n' > "$work/<img src=x onerror=alert(1)>.cfg"
# The whole switch really installs what it is given: there the image of the
# firmware flow is a firmware that boots, made from the switch's own build.
if [ "$target" = system ]; then
  small_img=$work/firmware-$version/MAV-RTL93xx.img
  mkdir -p "$(dirname "$small_img")"
  PATH="$stage/bin:$PATH" "$src/devsim/make-firmware" --version "$version" --out "$small_img" \
    --system "${DEVICE_BUILD:?}/system" > /dev/null
fi

free_port() {
  "$python3" -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])'
}
http=$(free_port)
state=$work/state
if [ "$target" = quick ]; then
  rest=$(free_port)
  "$src/devsim/quick/switch" --stage "$stage" --state "$state" --http "$http" --rest "$rest" \
    --manage "$DEVICE_BUILD/devsim/page/manage/manage.cgi" > "$work/switch.out" 2>&1 &
  switch_pid=$!
  shell=$src/devsim/shell
  logs=$state/log
  # Preparing, flashing, restarting: each long enough for a poll under load.
  flow="3 4 2"
  wait_tenths=300
  restart_seconds=60
else
  system=${DEVICE_BUILD:?}/system
  "$src/devsim/system/start" --kernel "$system/vmlinux" --initrd "$system/initramfs.cpio.gz" --state "$state" \
    --http "$http" --shell-port "$(free_port)" > "$work/switch.out" 2>&1 &
  switch_pid=$!
  shell=$src/devsim/system/shell
  logs=$state/console.log
  # Its polls are slower under full emulation: a longer preparation lets one fall inside it.
  flow="12 2 2"
  wait_tenths=2400
  # An upgrade writes a slot, reads it back and boots it under full
  # emulation: as long as the upgrade test gives it.
  restart_seconds=240
fi
# The quick switch writes its ports once it answers; the whole switch's
# starter keeps "ready" while its page answers.
up() { if [ "$target" = quick ]; then [ -s "$state/ports" ]; else [ -e "$state/ready" ]; fi; }
for _ in $(seq "$wait_tenths"); do
  up && break
  kill -0 "$switch_pid" 2>/dev/null || break
  sleep 0.1
done
if ! up; then
  cat "$work/switch.out"
  exit 1
fi

artifacts=$src/build/artifacts/devsim_web/$([ "$target" = system ] && echo system || echo "${DEVICE_ARCH:-host}")
rm -rf "$artifacts"
mkdir -p "$artifacts"
status=0
SWITCH_URL="http://127.0.0.1:$http/" \
FIRMWARE_IMG="$small_img" FIRMWARE_VERSION=$version BIG_IMG="$big_img" OLD_IMG="$old_img" \
OTHER_SERIES_IMG="$other_img" INCOMPATIBLE_IMG="$incompatible_img" BAD_FILES="$work/bad" WORK="$work" \
CONFIG_BIG="$work/config-big.cfg" CONFIG_ODD="$work/<img src=x onerror=alert(1)>.cfg" \
ARTIFACTS="$artifacts" SWITCH_SHELL="$shell" SWITCH_STATE="$state" UPGRADE_FLOW="$flow" RESTART_SECONDS=$restart_seconds \
  node --test --test-concurrency=1 "$@" "$here/page.test.mjs" || status=$?
cp -r "$logs" "$artifacts/switch-log"
# A whole switch whose emulator died under the test says so beside the failure.
if [ "$target" = system ]; then grep -h 'qemu ended by itself' "$logs" >&2 || true; fi
exit $status

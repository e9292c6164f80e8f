#!/bin/bash
# The README's commands work from a fresh clone: copies the tree as a clone
# would hold it into a scratch folder and runs there the build path of the
# README's commands:
#   quick    devsim/run --build-only (the emulated switch's programs in
#            build/release and its stage), then `ctest --test-dir build/host
#            -R repo_script_help` after `scripts/build --configure-only host`
#   system   devsim/run system --build-only (the switch's programs on musl,
#            then the whole switch's kernel, tools and root)
# scripts/test is the CI's own command, which runs in a clean clone (.ci/run).
# The clone gets a copy of the checkout's .deps (musl and SQLite, which
# scripts/setup builds once per checkout; a copy, since configuring the musl
# build writes a specs file naming the clone into it); the system's kernel
# and tools come from their cache (/var/cache/switch-system), as in any
# checkout.
#
# usage: tests/repo/fresh_clone_test.sh quick|system [SOURCE_DIR] [SCRATCH_DIR]
case "${1:-}" in -h|--help|'') sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; [ -n "${1:-}" ]; exit ;; esac
set -u
what=$1
src=$(cd "${2:-${DEVICE_SRC:-$(dirname "$0")/../..}}" && pwd)
scratch=${3:-${DEVICE_BUILD:-$src/build}/fresh-clone-$what}
. "$(dirname "$0")/tree_copy.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
clone=$(cd "$scratch" && pwd)/clone
copy_tree "$src" "$clone"
[ -d "$src/.deps" ] && mkdir "$clone/.deps" && cp -a "$src/.deps/." "$clone/.deps/"

status=0
# Runs one README command in the clone; on failure shows its output's end.
command_works() {
  local log
  log=$clone/../$(printf '%s' "$*" | tr -c 'a-z0-9' '_').log
  echo "== $*"
  # As a person would type it: none of the suite's settings.
  if (cd "$clone" && env -u DEVICE_SRC -u DEVICE_BUILD -u DEVICE_STAGE -u DEVICE_ARCH \
      -u DEVICE_PYTHON3 -u PYTHONPATH -u QEMU_LD_PREFIX "$@") > "$log" 2>&1; then
    echo "ok   $*"
  else
    echo "FAIL $* (exit $?) from a fresh clone; its last lines:"
    tail -n 30 "$log"
    status=1
  fi
}
case "$what" in
  quick)
    command_works devsim/run --build-only
    [ -x "$clone/build/release/stage/www/cgi-bin/manage.cgi" ] ||
      { echo "FAIL devsim/run --build-only left no manage.cgi in its stage"; status=1; }
    command_works scripts/build --configure-only host
    command_works ctest --test-dir build/host -R repo_script_help ;;
  system)
    command_works devsim/run system --build-only
    for f in vmlinux initramfs.cpio.gz; do
      [ -s "$clone/build/system/$f" ] || { echo "FAIL devsim/run system --build-only left no build/system/$f"; status=1; }
    done ;;
  *) echo "fresh_clone_test.sh: quick or system, not '$what'" >&2; exit 2 ;;
esac
[ "$status" = 0 ] && rm -rf "$scratch"
exit $status

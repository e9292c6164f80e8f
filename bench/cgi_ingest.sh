#!/bin/bash
# Ingest of a multipart upload by data.cgi, run as the web server runs it
# (CGI environment, the body on standard input, size limit 64 MB), inside
# the device sandbox, side by side with `cat body > file` (the floor),
# Debian's python3-multipart and the npm package busboy. Prints each one's
# best time of a few runs, its ratio to the floor and its peak memory.
#
# usage: bench/cgi_ingest.sh [runs] [STAGE]   (as root; not part of the test suite)
#
# With STAGE (another build's staging root), its data.cgi runs in the same
# rounds too, for a before and after side by side.
#
# The peers are installed here for the bench only: python3-multipart with
# apt, busboy with npm under build/bench.
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-5}
earlier=${2:+$(cd "$2" && pwd)}

if ! /usr/bin/python3 -c 'import multipart' 2>/dev/null; then
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends python3-multipart >/dev/null
fi
mkdir -p "$top/build/bench"
if [ ! -d "$top/build/bench/node_modules/busboy" ]; then
  (cd "$top/build/bench" && npm install --silent --no-audit --no-fund busboy@1 >/dev/null)
fi

"$top/scripts/build" release >/dev/null
rm -rf "$top/build/release/stage"
DESTDIR="$top/build/release/stage" cmake --install "$top/build/release" >/dev/null

exec "$top/devsim/sandbox" --stage "$top/build/release/stage" -- \
  /usr/bin/python3 "$top/bench/cgi_ingest.py" "$runs" "$top/build/bench/node_modules" $earlier

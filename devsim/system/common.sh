# Shared by the emulated whole switch's build scripts (sourced, not run).
# Builds are cached outside the clone, under $SYSTEM_CACHE (default
# /var/cache/switch-system), each in a folder named by what it is built from:
# a second build with the same sources and settings finds it and does nothing.
system_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
top=$(cd "$system_dir/../.." && pwd)
cache=${SYSTEM_CACHE:-/var/cache/switch-system}
jobs=$(nproc)
mkdir -p "$cache"

# One build of a part at a time: a second clone or CI job that builds the
# same part waits for the first (its work folder would otherwise be removed
# under it) and then finds the part cached. Held until the script ends.
lock_part() {  # name
  exec {part_lock}> "$cache/.$1.lock"
  flock -w 3600 "$part_lock" || { echo "${0##*/}: another build of $1 holds $cache/.$1.lock" >&2; exit 1; }
}

heading() { printf '==> %s\n' "$*"; }
# A short key of the files and texts given: sha256 of their contents.
key_of() {
  local item
  for item in "$@"; do
    if [ -f "$item" ]; then cat "$item"; else printf '%s\n' "$item"; fi
  done | sha256sum | cut -c1-16
}
# Checks a fetched file against its SHA-256.
check_sha256() {
  echo "$2  $1" | sha256sum -c --quiet - || { echo "$1 does not have the expected SHA-256" >&2; exit 1; }
}
# Runs a build step with its output in $log; on failure shows the log's end.
logged() {
  if ! "$@" >> "$log" 2>&1; then
    echo "failed: $*" >&2
    echo "---- last lines of $log ----" >&2
    tail -n 40 "$log" >&2
    exit 1
  fi
}
# Runs a command and prints its wall and CPU time (its children's included).
timed() {
  /usr/bin/python3 -c '
import resource, subprocess, sys, time
t = time.monotonic()
code = subprocess.call(sys.argv[1:])
r = resource.getrusage(resource.RUSAGE_CHILDREN)
sys.stderr.write("    %.0f s wall, %.0f s CPU (%.0f user + %.0f system)\n" % (
    time.monotonic() - t, r.ru_utime + r.ru_stime, r.ru_utime, r.ru_stime))
sys.exit(code)' "$@"
}
# Installs Debian packages that are missing (the system build's own tools).
need_packages() {
  local p missing=()
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'ok installed' || missing+=("$p")
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  heading "installing ${missing[*]}"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" > /dev/null ||
    { DEBIAN_FRONTEND=noninteractive apt-get update -q > /dev/null &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}" > /dev/null; }
}

# Debian's source package NAME=VERSION, checked against the SHA-256 of its
# .dsc and original tarball and unpacked with Debian's patches into
# $cache/src/NAME-VERSION; prints that folder.
debian_source() {  # name version dsc_sha256 orig_file orig_sha256
  local name=$1 version=$2 dir=$cache/src/$1-${2#*:}
  if [ ! -f "$dir/.unpacked" ]; then
    local dl=$cache/dl upstream=${version#*:}
    mkdir -p "$dl"
    if ! apt-cache showsrc "$name" 2>/dev/null | grep -q "^Version: $version\$"; then
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        > /etc/apt/sources.list.d/deb-src-bookworm.sources
      printf 'Types: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
        > /etc/apt/sources.list.d/deb-src-bookworm-security.sources
      apt-get update -q > /dev/null
    fi
    (cd "$dl" && apt-get source -q --download-only "$name=$version" > /dev/null 2>&1) ||
      { echo "cannot fetch Debian's source package $name=$version" >&2; exit 1; }
    check_sha256 "$dl/${name}_$upstream.dsc" "$3"
    check_sha256 "$dl/$4" "$5"
    rm -rf "$dir"
    dpkg-source -x "$dl/${name}_$upstream.dsc" "$dir" > /dev/null 2>&1
    touch "$dir/.unpacked"
  fi
  echo "$dir"
}

# The compiler for the switch: Debian's cross gcc on musl's headers and
# start files (the specs file that cmake/mips-linux-musl.cmake writes), with
# the kernel's UAPI headers from Debian's cross packages (linux/, asm/, ...)
# but none of glibc's.
musl=$top/.deps/musl
musl_cc_setup() {
  [ -f "$musl/lib/libc.a" ] && [ -f "$musl/mips-linux-musl.specs" ] ||
    { echo "musl and its specs file are missing: run scripts/build --configure-only musl" >&2; exit 1; }
  uapi=$cache/uapi-include
  if [ ! -d "$uapi/linux" ]; then
    rm -rf "$uapi.new" && mkdir -p "$uapi.new"
    local d
    for d in linux asm asm-generic mtd rdma scsi sound video drm misc xen; do
      [ -d "/usr/mips-linux-gnu/include/$d" ] && ln -s "/usr/mips-linux-gnu/include/$d" "$uapi.new/$d"
    done
    rm -rf "$uapi" && mv "$uapi.new" "$uapi"
  fi
  target_cflags="-nostdinc -isystem $(mips-linux-gnu-gcc -print-file-name=include) -isystem $musl/include -isystem $uapi"
  target_ldflags="-specs=$musl/mips-linux-musl.specs"
  # The same musl build makes the same programs: its libc is part of the key.
  musl_key=$(sha256sum "$musl/lib/libc.a" | cut -c1-16)
}

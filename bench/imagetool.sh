#!/bin/bash
# Blobsmith side by side with its peers on a 30 MiB random payload, on a
# release host build; each round runs every command once, in turn:
#   make          Blobsmith -e        vs  cp, and mkimage (64-byte header + CRC-32)
#   check+unpack  Blobsmith -g -d -o  vs  cp, mkimage, and dumpimage -l (check only)
# With --before PATH, a second Blobsmith (an earlier build) runs in the same
# rounds, so that its ratios stand beside the current ones. The machine is
# shared: the figures are the best and the median of the rounds, with the
# spread (the slowest round over the best), in elapsed and in CPU time.
# Then the CRC throughput: host (sliced loop, byte loop, zlib) and the
# big-endian target under qemu (when build/musl exists).
# usage: bench/imagetool.sh [--before PATH] [rounds]     (default 11)
case "${1:-}" in -h|--help) sed -n '2,/^[^#]/s/^# \{0,1\}//p' "$0"; exit 0 ;; esac
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
before=
if [ "${1:-}" = --before ]; then before=$(realpath "$2"); shift 2; fi
rounds=${1:-11}
"$top/scripts/build" --configure-only release   # configures, so bench/ is picked up
cmake --build "$top/build/release" --target Blobsmith imagetool_crc_bench >/dev/null
tool="$top/build/release/imagetool/Blobsmith"
# The switch unpacks into its /tmp, a tmpfs: the work area is one too where
# the host has /dev/shm, which also keeps the host disk's writeback (shared
# with every other job on the machine) out of the figures.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((30 << 20)) /dev/urandom >"$work/payload"

/usr/bin/python3 - "$tool" "$work" "$rounds" "$before" <<'PY'
import os, resource, statistics, subprocess, sys, time
tool, work, rounds, before = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4]
p = os.path.join
payload = p(work, "payload")
legacy = p(work, "legacy.img")
def blobsmith(label, binary):
    made, unpacked = p(work, label + "-made"), p(work, label + "-unpacked")
    os.mkdir(made); os.mkdir(unpacked)
    image = p(made, "MAV-RTL93xx.img")
    return {
        "make" + label: ([binary, "-e", "-f", payload, "-o", made], [image]),
        "check+unpack" + label: ([binary, "-g", "9600001", "-d", image, "-o", unpacked],
                                 [p(unpacked, n) for n in ("MAV-RTL93xx.image", "file_info.txt")]),
    }
commands = {"cp": (["cp", payload, p(work, "copy")], [p(work, "copy")])}
commands.update(blobsmith("", tool))
if before:
    commands.update(blobsmith(" (before)", before))
commands.update({
    "mkimage": (["mkimage", "-A", "mips", "-O", "linux", "-T", "kernel", "-C", "none",
                 "-a", "0", "-e", "0", "-n", "x", "-d", payload, legacy], [legacy]),
    "dumpimage -l": (["dumpimage", "-l", legacy], []),
})
times = {name: [] for name in commands}
cpu = {name: [] for name in commands}   # user + system time of the command
for r in range(rounds + 1):
    for name, (argv, outputs) in commands.items():
        # An unpack reads the image its make wrote earlier in the round.
        for o in outputs:
            if os.path.exists(o): os.remove(o)
        u0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        t = time.perf_counter() - t
        u1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        c = (u1.ru_utime - u0.ru_utime) + (u1.ru_stime - u0.ru_stime)
        if r:   # round 0 only warms the cache
            times[name].append(t * 1e3)
            cpu[name].append(c * 1e3)
print("== Blobsmith vs peers, 30 MiB payload, %d rounds: best / median / spread (slowest over best)"
      % rounds)
for n in commands:
    print("  %-24s elapsed %7.1f / %7.1f ms  x%4.1f    cpu %6.1f / %6.1f ms  x%4.1f" % (
        n, min(times[n]), statistics.median(times[n]), max(times[n]) / min(times[n]),
        min(cpu[n]), statistics.median(cpu[n]), max(cpu[n]) / max(min(cpu[n]), 0.001)))
print("  ratios: best / median elapsed, best / median cpu")
def ratio(a, b, goal):
    def r(v, f):
        return f(v[a]) / max(f(v[b]), 0.001)
    print("  %-38s %5.2fx / %5.2fx   cpu %5.2fx / %5.2fx   (goal %s)" % (
        "%s / %s" % (a, b), r(times, min), r(times, statistics.median),
        r(cpu, min), r(cpu, statistics.median), goal))
for label in ([""] + ([" (before)"] if before else [])):
    ratio("make" + label, "cp", "<= 1.5")
    ratio("check+unpack" + label, "cp", "<= 1.5")
    ratio("mkimage", "make" + label, ">= 3")
    ratio("mkimage", "check+unpack" + label, ">= 3")
    ratio("dumpimage -l", "check+unpack" + label, "for reference")
ratio("mkimage", "cp", "for reference")
import zlib
buf = os.urandom(30 << 20)
best = min((lambda t: (zlib.crc32(buf), time.perf_counter() - t)[1])(time.perf_counter()) for _ in range(5))
print("== CRC throughput (host)")
print("  %-22s 30 MiB: best %7.1f ms, %6.0f MB/s" % ("zlib crc32", best * 1e3, len(buf) / best / 1e6))
PY
"$top/build/release/bench/imagetool_crc_bench" 30 5 "$work/payload" | sed 's/^/  /'
if [ -d "$top/build/musl" ]; then
  cmake -S "$top" -B "$top/build/musl" >/dev/null
  cmake --build "$top/build/musl" --target imagetool_crc_bench >/dev/null
  echo "== CRC throughput (big-endian MIPS target on musl under qemu)"
  "$top/build/musl/bench/imagetool_crc_bench" 8 3 | sed 's/^/  /'
fi

#!/bin/bash
# Blobsmith side by side with its peers on a 30 MiB random payload, on a
# release host build; each round runs every command once, in turn, and the
# median of the rounds is compared:
#   make          Blobsmith -e        vs  mkimage (64-byte header + CRC-32)  and cp
#   check+unpack  Blobsmith -g -d -o  vs  dumpimage -l (check only)          and cp
# Then the CRC throughput: host (sliced loop, byte loop, zlib) and the
# big-endian target under qemu (when build/musl exists).
#   bench/imagetool.sh [rounds]     (default 11)
set -eu
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-11}
"$top/scripts/build" release >/dev/null   # configures too, so bench/ is picked up
tool="$top/build/release/imagetool/Blobsmith"
# The switch unpacks into its /tmp, a tmpfs: the work area is one too where
# the host has /dev/shm, which also keeps the host disk's writeback (shared
# with every other job on the machine) out of the figures.
work=$(mktemp -d -p /dev/shm 2>/dev/null || mktemp -d)
trap 'rm -rf "$work"' EXIT
head -c $((30 << 20)) /dev/urandom >"$work/payload"

/usr/bin/python3 - "$tool" "$work" "$rounds" <<'PY'
import os, resource, statistics, subprocess, sys, time
tool, work, rounds = sys.argv[1], sys.argv[2], int(sys.argv[3])
p = os.path.join
payload = p(work, "payload")
os.mkdir(p(work, "made")); os.mkdir(p(work, "unpacked"))
image, legacy = p(work, "made", "MAV-RTL93xx.img"), p(work, "legacy.img")
commands = {
    "cp": (["cp", payload, p(work, "copy")], [p(work, "copy")]),
    "make": ([tool, "-e", "-f", payload, "-o", p(work, "made")], [image]),
    "mkimage": (["mkimage", "-A", "mips", "-O", "linux", "-T", "kernel", "-C", "none",
                 "-a", "0", "-e", "0", "-n", "x", "-d", payload, legacy], [legacy]),
    "check+unpack": ([tool, "-g", "9600001", "-d", image, "-o", p(work, "unpacked")],
                     [p(work, "unpacked", n) for n in ("MAV-RTL93xx.image", "file_info.txt")]),
    "dumpimage -l": (["dumpimage", "-l", legacy], []),
}
times = {name: [] for name in commands}
cpu = {name: [] for name in commands}   # user + system time of the command
for r in range(rounds + 1):
    for name, (argv, outputs) in commands.items():
        for o in outputs:
            if os.path.exists(o): os.remove(o)
        u0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        t = time.perf_counter()
        subprocess.run(argv, stdout=subprocess.DEVNULL, check=True)
        t = time.perf_counter() - t
        u1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        c = (u1.ru_utime - u0.ru_utime) + (u1.ru_stime - u0.ru_stime)
        if r:   # round 0 only warms the cache
            times[name].append(t)
            cpu[name].append(c)
med = {n: statistics.median(v) * 1e3 for n, v in times.items()}
mcpu = {n: statistics.median(v) * 1e3 for n, v in cpu.items()}
print("== Blobsmith vs peers, 30 MiB payload, median of %d rounds (elapsed, and CPU time)" % rounds)
for n, ms in med.items():
    print("  %-14s %8.1f ms   cpu %7.1f ms" % (n, ms, mcpu[n]))
def ratio(a, b, goal):
    print("  %-34s %5.2fx   cpu %5.2fx   (goal %s)" % ("%s / %s" % (a, b), med[a] / med[b],
                                                     mcpu[a] / max(mcpu[b], 0.001), goal))
ratio("make", "cp", "<= 2")
ratio("check+unpack", "cp", "<= 2.5")
ratio("mkimage", "make", ">= 3")
ratio("dumpimage -l", "check+unpack", ">= 3")
ratio("mkimage", "cp", "for reference")
import zlib
buf = os.urandom(30 << 20)
best = min((lambda t: (zlib.crc32(buf), time.perf_counter() - t)[1])(time.perf_counter()) for _ in range(5))
print("== CRC throughput (host)")
print("  %-22s 30 MiB: best %7.1f ms, %6.0f MB/s" % ("zlib crc32", best * 1e3, len(buf) / best / 1e6))
PY
"$top/build/release/bench/imagetool_crc_bench" 30 5 | sed 's/^/  /'
mips_bench="$top/build/musl/bench/imagetool_crc_bench"
if [ -d "$top/build/musl" ]; then
  cmake -S "$top" -B "$top/build/musl" >/dev/null
  cmake --build "$top/build/musl" --target imagetool_crc_bench >/dev/null
  DESTDIR="$top/build/musl/stage" cmake --install "$top/build/musl" >/dev/null
  echo "== CRC throughput (big-endian MIPS target on musl under qemu)"
  QEMU_LD_PREFIX="$top/build/musl/stage" "$mips_bench" 8 3 | sed 's/^/  /'
fi

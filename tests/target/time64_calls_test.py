#!/usr/bin/env python3
"""No program or library of the target build calls a 32-bit time function.

musl renames each time function that has a 64-bit form (time -> __time64)
in its headers; code built with 64-bit time never names the old symbol. A
dynamically linked file must not import an old name, and a static one must
not carry musl's 32-bit compatibility code (named __*time32*).

usage: time64_calls_test.py MUSL_INCLUDE_DIR STAGE_DIR
"""
import os
import re
import subprocess
import sys

from testlib.checks import check, check_eq, finish


def old_time_names(include_dir):
    names = set()
    for root, _, files in os.walk(include_dir):
        for name in files:
            with open(os.path.join(root, name), errors="replace") as f:
                names.update(re.findall(r"__REDIR\(\s*(\w+)\s*,", f.read()))
    return names


def symbols(path, *flags):
    out = subprocess.run(["mips-linux-gnu-nm", *flags, path], capture_output=True, text=True)
    check_eq(out.returncode, 0, "mips-linux-gnu-nm %s %s: %s" % (" ".join(flags), path, out.stderr))
    return [line.split()[-1] for line in out.stdout.splitlines() if line.split()]


def main():
    if sys.argv[1:2] in (['-h'], ['--help']):
        print(__doc__)
        return
    include_dir, stage = sys.argv[1], sys.argv[2]
    old = old_time_names(include_dir)
    check("time" in old and "clock_gettime" in old,
          "renamed time functions found under %s" % include_dir)
    files = []
    for sub in ("bin", "www/cgi-bin", "usr/lib"):
        folder = os.path.join(stage, sub)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                files.append(path)
    check(len(files) >= 6, "only %d files staged" % len(files))
    for path in files:
        imported = set(symbols(path, "-D", "--undefined-only"))
        bad = sorted(imported & old)
        bad += sorted(s for s in symbols(path) if re.match(r"__\w*time32", s))
        check_eq(bad, [], "32-bit time calls of %s" % os.path.relpath(path, stage))
    finish()


if __name__ == "__main__":
    main()

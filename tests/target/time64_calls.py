#!/usr/bin/env python3
"""No program or library of the target build calls a 32-bit time function.

musl renames each time function that has a 64-bit form (time -> __time64)
in its headers; code built with 64-bit time never names the old symbol. A
dynamically linked file must not import an old name, and a static one must
not carry musl's 32-bit compatibility code (named __*time32*).

    time64_calls.py MUSL_INCLUDE_DIR STAGE_DIR
"""
import os
import re
import subprocess
import sys


def old_time_names(include_dir):
    names = set()
    for root, _, files in os.walk(include_dir):
        for name in files:
            with open(os.path.join(root, name), errors="replace") as f:
                names.update(re.findall(r"__REDIR\(\s*(\w+)\s*,", f.read()))
    return names


def symbols(path, *flags):
    out = subprocess.run(["mips-linux-gnu-nm", *flags, path], capture_output=True, text=True)
    return [line.split()[-1] for line in out.stdout.splitlines() if line.split()]


def main():
    include_dir, stage = sys.argv[1], sys.argv[2]
    old = old_time_names(include_dir)
    if "time" not in old or "clock_gettime" not in old:
        print("FAIL: no renamed time functions found under", include_dir)
        return 1
    files = []
    for sub in ("bin", "www/cgi-bin", "usr/lib"):
        folder = os.path.join(stage, sub)
        for name in sorted(os.listdir(folder)) if os.path.isdir(folder) else []:
            path = os.path.join(folder, name)
            if os.path.isfile(path) and not os.path.islink(path):
                files.append(path)
    failed = 0
    for path in files:
        imported = set(symbols(path, "-D", "--undefined-only"))
        bad = sorted(imported & old)
        bad += sorted(s for s in symbols(path) if re.match(r"__\w*time32", s))
        status = "FAIL" if bad else "ok"
        print(f"{status}: {os.path.relpath(path, stage)} {' '.join(bad)}")
        failed += bool(bad)
    if len(files) < 6:
        print(f"FAIL: only {len(files)} files staged")
        return 1
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

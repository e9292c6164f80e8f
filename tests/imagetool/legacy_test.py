"""Legacy kernel images made by mkimage: -r prints what dumpimage -l shows,
-u checks them with the standard CRC-32 first."""
import os
import re
import struct
import subprocess
import time
import zlib

from blobsmith_lib import ENV, run, main
from testlib.checks import check, check_eq
from testlib.files import read, write

LEGACY_MAGIC = 0x27051956


def mkimage(d, payload, name, epoch):
    src = write(d + "/payload", payload)
    out = d + "/kernel.bix"
    subprocess.run(["mkimage", "-A", "mips", "-O", "linux", "-T", "kernel", "-C", "none",
                    "-a", "0", "-e", "0", "-n", name, "-d", src, out],
                   env=dict(ENV, SOURCE_DATE_EPOCH=str(epoch)), check=True,
                   stdout=subprocess.DEVNULL)
    return out


def dumpimage(path):
    text = subprocess.run(["dumpimage", "-l", path], env=ENV, check=True,
                          stdout=subprocess.PIPE).stdout.decode()
    fields = dict(re.findall(r"^([A-Za-z ]+):\s+(.*)$", text, re.M))
    tm = time.strptime(fields["Created"], "%a %b %d %H:%M:%S %Y")
    return {
        "Module": fields["Image Name"],
        "date": "%d/%d/%d %02d:%02d" % (tm.tm_year, tm.tm_mon, tm.tm_mday, tm.tm_hour, tm.tm_min),
        "filesize": re.match(r"(\d+) Bytes", fields["Data Size"]).group(1),
    }


def printed(out):
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line)


def test_print_agrees_with_dumpimage(d):
    cases = [(1001, "Linux-5.10 series x", 1700000000),
             (1, "k", 0),
             (65537, "N" * 32, 2000000000),   # a name filling all 32 bytes, no NUL
             (3, "N" * 40, 1234567890)]       # mkimage cuts it to 32
    for size, name, epoch in cases:
        payload = os.urandom(size)
        path = mkimage(d, payload, name, epoch)
        image = read(path)
        code, out, err = run("-r", path)
        check_eq((code, err), (1, ""), "-r exit code")
        got, want = printed(out), dumpimage(path)
        for key in want:
            check_eq(got.get(key), want[key], "%s of %r" % (key, name))
        head = bytearray(image[:64])
        head[4:8] = b"\0\0\0\0"
        check_eq(out,
                 "magic number: 0x%08x\nheader crc: 0x%x\ndate: %s\nfilesize: %d\nData crc: 0x%x\n"
                 "Module: %s\nModel: \nCheckFlag:1\n" % (
                     LEGACY_MAGIC, zlib.crc32(bytes(head)), want["date"], size,
                     zlib.crc32(payload), want["Module"]),
                 "whole print of %r" % name)
        # -u checks first, against the configured magic number.
        check_eq(run("-g", "27051956", "-u", path), (1, out, ""), "-u of a good image")
        check_eq(run("-u", path), (1, "", ""), "-u with the image tool's own magic")
        bad = bytearray(image)
        bad[-1] ^= 0x80
        write(d + "/bad.bix", bytes(bad))
        check_eq(run("-g", "27051956", "-u", d + "/bad.bix"), (1, "", ""), "-u of a changed image")
        check_eq(run("-s", "x", "-g", "27051956", "-u", d + "/bad.bix")[0:2],
                 (1, run("-r", d + "/bad.bix")[1]), "-s skips the check of -u")


def test_model_and_check_flag(d):
    head = bytearray(64)
    struct.pack_into(">III", head, 0, 0xFFFFFFFF, 0x1234, 0)
    head[32:64] = b"abc\0def\0" + bytes(24)
    write(d + "/h", bytes(head))
    code, out, _ = run("-r", d + "/h")
    check(out.endswith("Module: abc\nModel: def\nCheckFlag:0\n"), "model and flag: " + out)
    check(out.startswith("magic number: 0xffffffff\nheader crc: 0x1234\ndate: 1970/1/1 00:00\n"),
            "first lines: " + out)
    # 31 characters, a NUL, nothing behind it inside the header.
    head[32:64] = b"m" * 31 + b"\0"
    head[0:4] = b"\0\0\0\1"
    write(d + "/h", bytes(head) + b"behind")
    code, out, _ = run("-r", d + "/h")
    check(out.endswith("Module: %s\nModel: \nCheckFlag:1\n" % ("m" * 31)), "no read past: " + out)


if __name__ == "__main__":
    main([test_print_agrees_with_dumpimage, test_model_and_check_flag])

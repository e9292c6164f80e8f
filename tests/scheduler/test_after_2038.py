"""The schedule's time arithmetic past 2038-01-19, where a 32-bit time_t ends.

On the target build the probe runs the program's own code for instants up to
2106 (the stored 32-bit unsigned fields' end): the UTC year genTb writes its
cron table for, the DST window and offset (against Python's zoneinfo, at
noon UTC of every day, far from any transition), and chkdls's decision.
"""
import sys

sys.dont_write_bytecode = True
import datetime
import os
import struct
import subprocess
import tempfile
import zoneinfo

from device import ENDIAN, PROBE, check, check_eq, finish, write_time_conf

UTC = datetime.timezone.utc
BERLIN = ("Europe/Berlin", 60, 60, (5, 0, 3, 2, 0), (5, 0, 10, 3, 0))


def at(*fields):
    return int(datetime.datetime(*fields, tzinfo=UTC).timestamp())


def probe(args, instants):
    text = "".join("%d\n" % t for t in instants)
    p = subprocess.run([PROBE] + args, input=text.encode(), capture_output=True, check=True)
    return p.stdout.decode().split("\n")[:-1]


def generation_year():
    instants = [2**31 - 1, 2**31, at(2038, 12, 31, 23, 59), at(2039, 1, 1), at(2100, 3, 1),
                at(2105, 12, 31, 23, 59, 59), 2**32 - 1]
    want = [str(datetime.datetime.fromtimestamp(t, UTC).year) for t in instants]
    check_eq(probe(["year"], instants), want, "UTC year of instants past 2038")


def dst_window(workdir):
    name, tz_offset, shift, start, end = BERLIN
    conf = os.path.join(workdir, "timeConf")
    write_time_conf(tz=tz_offset, shift=shift, start_rule=start, end_rule=end, path=conf)
    tz = zoneinfo.ZoneInfo(name)
    instants = []
    for first, last in ((at(2038, 1, 1, 12), at(2041, 1, 1)), (at(2105, 1, 1, 12), 2**32 - 1)):
        instants += range(first, last, 86400)
    got = probe(["dst", conf], instants)
    differ = []
    for t, line in zip(instants, got):
        local = datetime.datetime.fromtimestamp(t, tz)
        want = "%s %d" % ("on" if local.dst() else "off", local.utcoffset().total_seconds() // 60)
        if line != want:
            differ.append("%s: %s, zoneinfo %s" % (datetime.datetime.fromtimestamp(t, UTC).date(), line, want))
    check_eq(len(got), len(instants), "one answer per day")
    check_eq(differ, [], "DST state and offset, daily 2038-2040 and 2105-2106")
    return conf


def chkdls(workdir, conf):
    dls = os.path.join(workdir, "dlsConf")
    cases = [  # recorded state, offset, instant, decision
        ("off", 60, at(2039, 7, 1, 12), "changed"),
        ("on", 120, at(2039, 7, 1, 12), "same"),
        ("on", 60, at(2039, 7, 1, 12), "changed"),
        ("on", 120, at(2039, 12, 1, 12), "changed"),
        ("off", 60, at(2039, 12, 1, 12), "same"),
        ("off", 60, at(2105, 7, 1, 12), "changed"),
        ("off", 60, 2**32 - 1, "same"),
    ]
    for state, offset, t, want in cases:
        with open(dls, "wb") as f:
            f.write(state.encode().ljust(8, b"\0") + struct.pack(ENDIAN + "i", offset))
        when = datetime.datetime.fromtimestamp(t, UTC).isoformat()
        check_eq(probe(["chkdls", conf, dls], [t]), [want], "chkdls %s %d at %s" % (state, offset, when))


with tempfile.TemporaryDirectory(dir="/tmp") as workdir:
    generation_year()
    chkdls(workdir, dst_window(workdir))
finish()

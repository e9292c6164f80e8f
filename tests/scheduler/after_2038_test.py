"""The schedule's time arithmetic past 2038-01-19, where a 32-bit time_t ends.

On the target build the probe runs the program's own code for instants up to
2106 (the stored 32-bit unsigned fields' end): the UTC year genTb writes its
cron table for, the DST window and offset (against Python's zoneinfo, at
noon UTC of every day, far from any transition), and chkdls's decision.
"""
import datetime
import os
import zoneinfo

from device import probe, write_dls_conf, write_time_conf
from testlib import files, sandbox
from testlib.checks import check_eq, each_case, run_tests

UTC = datetime.timezone.utc
BERLIN = ("Europe/Berlin", 60, 60, (5, 0, 3, 2, 0), (5, 0, 10, 3, 0))


def at(*fields):
    return int(datetime.datetime(*fields, tzinfo=UTC).timestamp())


def probe_instants(args, instants):
    return probe(args, "".join("%d\n" % t for t in instants))


def berlin_conf(workdir):
    name, tz_offset, shift, start, end = BERLIN
    conf = os.path.join(workdir, "timeConf")
    write_time_conf(tz=tz_offset, shift=shift, start_rule=start, end_rule=end, path=conf)
    return conf


def generation_year(workdir):
    instants = [2**31 - 1, 2**31, at(2038, 12, 31, 23, 59), at(2039, 1, 1), at(2100, 3, 1),
                at(2105, 12, 31, 23, 59, 59), 2**32 - 1]
    want = [str(datetime.datetime.fromtimestamp(t, UTC).year) for t in instants]
    check_eq(probe_instants(["year"], instants), want, "UTC year of instants past 2038")


def dst_window(workdir):
    conf = berlin_conf(workdir)
    tz = zoneinfo.ZoneInfo(BERLIN[0])
    instants = []
    for first, last in ((at(2038, 1, 1, 12), at(2041, 1, 1)), (at(2105, 1, 1, 12), 2**32 - 1)):
        instants += range(first, last, 86400)
    got = probe_instants(["dst", conf], instants)
    differ = []
    for t, line in zip(instants, got):
        local = datetime.datetime.fromtimestamp(t, tz)
        want = "%s %d" % ("on" if local.dst() else "off", local.utcoffset().total_seconds() // 60)
        if line != want:
            differ.append("%s: %s, zoneinfo %s" % (datetime.datetime.fromtimestamp(t, UTC).date(), line, want))
    check_eq(len(got), len(instants), "one answer per day")
    check_eq(differ, [], "DST state and offset, daily 2038-2040 and 2105-2106")


def chkdls(workdir):
    conf = berlin_conf(workdir)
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

    def case(state, offset, t, want):
        write_dls_conf(state, offset, path=dls)
        when = datetime.datetime.fromtimestamp(t, UTC).isoformat()
        check_eq(probe_instants(["chkdls", conf, dls], [t]), [want],
                 "chkdls %s %d at %s" % (state, offset, when))
    each_case(cases, case)


if __name__ == "__main__":
    sandbox.enter()
    run_tests([generation_year, dst_window, chkdls], lambda: files.scratch_folder("/tmp", "after-2038-"))

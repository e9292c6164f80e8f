"""The DST state and offset agree with the tz database (Python's zoneinfo).

Each zone's recurring rule is written to a time configuration in the
device's byte order; the probe computes the window for every hour of
2024-2030 and for the seconds around every transition. The instants where
the rule, as the switch defines it, differs from the tz database are
listed and must be exactly these:
  - the start instant itself (the window is open at its start);
  - the hour after the real end: the rule's end time is read as local
    standard time, while the zones end at that time in daylight time.
A season across New Year (Sydney) is on from its start to the next
year's end.
"""
import datetime
import os
import zoneinfo

from device import add, fresh, probe, read_dls_conf, tasktimer, write_time_conf
from testlib import files, sandbox
from testlib.checks import check, check_eq, each_case, run_tests

# zone, tz_offset, dst_shift, start rule, end rule (week, weekday, month, hour, minute)
ZONES = [
    ("Europe/Berlin", 60, 60, (5, 0, 3, 2, 0), (5, 0, 10, 3, 0)),
    ("America/New_York", -300, 60, (2, 0, 3, 2, 0), (1, 0, 11, 2, 0)),
    ("Australia/Sydney", 600, 60, (1, 0, 10, 2, 0), (1, 0, 4, 3, 0)),
]
FIRST = int(datetime.datetime(2024, 1, 1, tzinfo=datetime.timezone.utc).timestamp())
LAST = int(datetime.datetime(2031, 1, 1, tzinfo=datetime.timezone.utc).timestamp())


def zone_state(tz, t):
    local = datetime.datetime.fromtimestamp(t, tz)
    return bool(local.dst()), int(local.utcoffset().total_seconds() // 60)


def transitions(tz):
    """(instant, turns_on) of every change of the DST state, to the second."""
    out = []
    for t in range(FIRST, LAST, 3600):
        before, after = zone_state(tz, t)[0], zone_state(tz, t + 3600)[0]
        if before != after:
            lo, hi = t, t + 3600  # state(lo) == before, state(hi) == after
            while hi - lo > 1:
                mid = (lo + hi) // 2
                if zone_state(tz, mid)[0] == before:
                    lo = mid
                else:
                    hi = mid
            out.append((hi, after))
    return out


def probe_dst(conf_path, instants):
    lines = probe(["dst", conf_path], "".join("%d\n" % t for t in instants))
    return [(w[0] == "on", int(w[1])) for w in (line.split() for line in lines)]


def iso(t):
    return datetime.datetime.fromtimestamp(t, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


def one_zone(workdir, name, tz_offset, shift, start, end):
    tz = zoneinfo.ZoneInfo(name)
    conf = os.path.join(workdir, "timeConf." + name.replace("/", "_"))
    write_time_conf(tz=tz_offset, shift=shift, start_rule=start, end_rule=end, path=conf)
    changes = transitions(tz)
    check(len(changes) == 14, "%s: two transitions a year, got %d" % (name, len(changes)))
    instants = set(range(FIRST, LAST, 3600))
    allowed = set()
    for t, turns_on in changes:
        instants.update(t + d for d in (-1, 0, 1, 1800, shift * 60 - 1, shift * 60, shift * 60 + 1))
        allowed.update([t] if turns_on else range(t, t + shift * 60))
    instants = sorted(instants)
    got = probe_dst(conf, instants)
    check_eq(len(got), len(instants), name + ": one answer per instant")
    differ = []
    for t, (on, offset) in zip(instants, got):
        want_on, want_offset = zone_state(tz, t)
        if on != want_on:
            differ.append(t)
        elif offset != want_offset:
            check(False, "%s at %s: offset %d, zoneinfo %d" % (name, iso(t), offset, want_offset))
    expected = sorted(t for t in instants if t in allowed)
    check_eq([iso(t) for t in differ], [iso(t) for t in expected], name + ": instants that differ")
    print("%s: %d instants, %d differ where the rule says so:" % (name, len(instants), len(differ)))
    for t, turns_on in changes:
        near = [iso(x) for x in differ if t <= x < t + shift * 60]
        print("  %s %s: %s" % ("start" if turns_on else "end  ", iso(t),
                               "%s .. %s (%d sampled)" % (near[0], near[-1], len(near)) if near else "-"))


def zone_agreement():
    with files.scratch_folder("/tmp", "zones-") as workdir:
        each_case(ZONES, lambda *zone: one_zone(workdir, *zone))


def gen_table_agrees_now():
    """genTb records the state zoneinfo gives for the present moment."""
    add("x", 1, 5)
    for name, tz_offset, shift, start, end in ZONES:
        write_time_conf(tz=tz_offset, shift=shift, start_rule=start, end_rule=end)
        tasktimer("genTb")
        tz, now = zoneinfo.ZoneInfo(name), int(datetime.datetime.now().timestamp())
        if zone_state(tz, now - 7200) != zone_state(tz, now + 7200):
            print("%s: a transition is near, where the rule may differ; not compared now" % name)
            continue
        on, offset = zone_state(tz, now)
        check_eq(read_dls_conf(), ("on" if on else "off", offset), name + ": genTb now")


if __name__ == "__main__":
    sandbox.enter()
    run_tests([zone_agreement, gen_table_agrees_now], fresh)

"""chkdls starts genTb exactly when the recorded DST state or offset is stale.

Fixed-date windows around (or before) the present moment put the switch
inside or outside DST without touching the clock; a Tasktimer wrapper in
front of PATH counts the genTb runs that chkdls starts.
"""
import sys

sys.dont_write_bytecode = True
import os

from device import (DLS_CONF, add, check_eq, finish, read_dls_conf, setup_device, stub_tool, tasktimer,
                    write_dls_conf, write_time_conf)

INSIDE = dict(mode=2, fixed_start=(2000, 1, 1, 0, 0), fixed_end=(2099, 12, 31, 0, 0))
OUTSIDE = dict(mode=2, fixed_start=(2000, 1, 1, 0, 0), fixed_end=(2001, 1, 1, 0, 0))


def main():
    setup_device()
    log = "/tmp/tasktimer_runs"
    _, env = stub_tool("Tasktimer", 'echo "$*" >> %s\nexec /usr/bin/Tasktimer "$@"\n' % log)
    add("t", 1, 5)

    def chkdls():
        open(log, "w").close()
        rc, out, err = tasktimer("chkdls", env=env)
        check_eq((rc, out), (0, ""), "chkdls output")
        # The wrapper also sees chkdls itself, started through it.
        return [run for run in open(log).read().split("\n")[:-1] if run != "chkdls"]

    cases = [
        # what, time configuration, recorded state (None: no file), genTb runs expected
        ("inside, nothing recorded", dict(tz=60, shift=60, **INSIDE), None, ["genTb"]),
        ("inside, nothing recorded, zero offset", dict(tz=-60, shift=60, **INSIDE), None, []),
        ("inside, on recorded", dict(tz=60, shift=60, **INSIDE), ("on", 120), []),
        ("inside, off recorded", dict(tz=60, shift=60, **INSIDE), ("off", 120), ["genTb"]),
        ("inside, zone changed", dict(tz=120, shift=60, **INSIDE), ("on", 120), ["genTb"]),
        ("outside, on recorded", dict(tz=60, shift=60, **OUTSIDE), ("on", 120), ["genTb"]),
        ("outside, off recorded", dict(tz=60, shift=60, **OUTSIDE), ("off", 60), []),
        ("outside, zone changed", dict(tz=180, shift=60, **OUTSIDE), ("off", 60), []),
        ("outside, nothing recorded", dict(tz=60, shift=60, **OUTSIDE), None, []),
        ("no time configuration, on recorded", None, ("on", 0), ["genTb"]),
    ]
    for what, conf, recorded, runs in cases:
        if os.path.exists(DLS_CONF):
            os.unlink(DLS_CONF)
        if recorded:
            write_dls_conf(*recorded)
        if conf is None:
            os.unlink("/tmp/timeConf")
        else:
            write_time_conf(**conf)
        check_eq(chkdls(), runs, what)

    # Leaving the window: one run regenerates, the next finds "off" recorded.
    write_time_conf(tz=60, shift=60, **INSIDE)
    tasktimer("genTb")
    check_eq(read_dls_conf(), ("on", 120), "genTb inside records on")
    check_eq(chkdls(), [], "right after genTb nothing is started")
    write_time_conf(tz=60, shift=60, **OUTSIDE)
    check_eq(chkdls(), ["genTb"], "the window was left")
    check_eq(read_dls_conf(), ("off", 60), "genTb recorded off")
    check_eq(chkdls(), [], "and the next run does nothing")


main()
finish()

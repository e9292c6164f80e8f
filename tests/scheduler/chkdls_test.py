"""chkdls starts genTb exactly when the recorded DST state or offset is stale.

Fixed-date windows around (or before) the present moment put the switch
inside or outside DST without touching the clock; a Tasktimer wrapper in
front of PATH counts the genTb runs that chkdls starts.
"""
from device import (DLS_CONF, TIME_CONF, add, fresh, read_dls_conf, stub_tool, tasktimer, write_dls_conf,
                    write_time_conf)
from testlib import files, sandbox
from testlib.checks import check_eq, each_case, run_tests

INSIDE = dict(mode=2, fixed_start=(2000, 1, 1, 0, 0), fixed_end=(2099, 12, 31, 0, 0))
OUTSIDE = dict(mode=2, fixed_start=(2000, 1, 1, 0, 0), fixed_end=(2001, 1, 1, 0, 0))
RUNS_LOG = "/tmp/tasktimer_runs"

CASES = [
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


def counting_runs():
    """An environment in which every Tasktimer run is noted in RUNS_LOG."""
    return stub_tool("Tasktimer", 'echo "$*" >> %s\nexec /usr/bin/Tasktimer "$@"\n' % RUNS_LOG)[1]


def chkdls(env):
    """The runs chkdls starts."""
    files.write(RUNS_LOG, "")
    check_eq(tasktimer("chkdls", env=env)[:2], (0, ""), "chkdls output")
    # The wrapper also sees chkdls itself, started through it.
    return [run for run in files.read_text(RUNS_LOG, "").split("\n")[:-1] if run != "chkdls"]


def genTb_starts_exactly_when_the_record_is_stale():
    env = counting_runs()
    add("t", 1, 5)

    def case(what, conf, recorded, runs):
        files.remove(DLS_CONF)
        if recorded:
            write_dls_conf(*recorded)
        if conf is None:
            files.remove(TIME_CONF)
        else:
            write_time_conf(**conf)
        check_eq(chkdls(env), runs, what)
    each_case(CASES, case)


def leaving_the_window():
    # One run regenerates, the next finds "off" recorded.
    env = counting_runs()
    add("t", 1, 5)
    write_time_conf(tz=60, shift=60, **INSIDE)
    tasktimer("genTb")
    check_eq(read_dls_conf(), ("on", 120), "genTb inside records on")
    check_eq(chkdls(env), [], "right after genTb nothing is started")
    write_time_conf(tz=60, shift=60, **OUTSIDE)
    check_eq(chkdls(env), ["genTb"], "the window was left")
    check_eq(read_dls_conf(), ("off", 60), "genTb recorded off")
    check_eq(chkdls(env), [], "and the next run does nothing")


if __name__ == "__main__":
    sandbox.enter()
    run_tests([genTb_starts_exactly_when_the_record_is_stale, leaving_the_window], fresh)

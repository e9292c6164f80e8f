"""Tasktimer processes at once: no change is lost, in the database or in cron.

crontab is replaced by a stand-in that takes a random while before it
installs the table and notes when two installs overlap. The runs of genTb
that add and del start must take turns, and the table installed last must
hold exactly the tasks of the database.

A run that keeps its turn (a stalled crontab) holds the others back for a
while only: then they give up, say so, and leave the installed table alone.
"""
import fcntl
import os
import subprocess
import time

from device import (CRONTAB, CRONTAB_DIR, INSTALLED, add, cron_lines, fresh, show_rows, stub_tool, tasktimer,
                    use_path_shell)
from testlib import programs, sandbox
from testlib.checks import check, check_eq, run_tests
from testlib.files import read_text

# The longest a run of genTb waits for its turn, in seconds.
TURN_WAIT = 30
BUSY = "Error:cron table is busy, can not be regenerated!\n"

COUNT = 8


def line(i):
    return "%d 3 * * 0,1,2,3,4,5,6 Tasktimer exec 'c%d' 0" % (i, i)


def no_change_is_lost():
    use_path_shell()
    _, env = stub_tool("crontab", 'mkdir /tmp/installing 2>/dev/null || echo overlap >> /tmp/overlaps\n'
                                  'sleep 0.$(od -An -N1 -tu1 /dev/urandom | tr -d " ")\n'
                                  'cp "$1" /tmp/installed\n'
                                  'rmdir /tmp/installing\n')
    for i in range(COUNT, 2 * COUNT):  # tasks to be deleted concurrently
        add("c%d" % i, 1, 5, period="%d:3:1:1:7f" % i)

    # Started a little apart, so that the runs of genTb see different states.
    procs = []
    try:
        for i in range(COUNT):
            procs.append(subprocess.Popen(["Tasktimer", "add", "c%d" % i, "1", "5", "m", "0,0", "1,0",
                                           "%d:3:1:1:7f" % i], env=env))
            procs.append(subprocess.Popen(["Tasktimer", "del", "c%d" % (COUNT + i)], env=env))
            time.sleep(0.05)
        for p in procs:
            check_eq(p.wait(timeout=300), 0, "exit status")
    finally:
        for p in procs:
            programs.stop(p)
    check_eq(sorted(r[0] for r in show_rows()), sorted("c%d" % i for i in range(COUNT)),
             "every add and del reached the database")
    want = sorted(line(i) for i in range(COUNT))
    check_eq(sorted(cron_lines()), want, "the table written last holds every task")
    check_eq(sorted(read_text("/tmp/installed", "").splitlines()), want, "and it is the table installed last")
    # One run at a time writes and installs the table, so none can install a
    # table another is still writing, or an older reading of the database.
    check_eq(read_text("/tmp/overlaps"), None, "runs of genTb take turns")


def a_stalled_turn_holds_the_others_for_a_bounded_while():
    add("kept", 1, 5, period="0:3:1:1:7f")
    table, installed = read_text(CRONTAB), read_text(INSTALLED)
    check_eq(cron_lines(), ["0 3 * * 0,1,2,3,4,5,6 Tasktimer exec 'kept' 0"], "a table to begin with")
    # The turn is held here, as a run of genTb stalled in crontab would hold it.
    holder = os.open(CRONTAB_DIR, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(holder, fcntl.LOCK_EX)
    late = None
    try:
        began = time.monotonic()
        late = subprocess.Popen(["Tasktimer", "add", "late", "1", "5", "m", "0,0", "1,0", "0:4:1:1:7f"],
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        gen = tasktimer("genTb", timeout=4 * TURN_WAIT)
        try:
            out, err = late.communicate(timeout=4 * TURN_WAIT)
            added = (late.returncode, out.decode(), err.decode())
        except subprocess.TimeoutExpired:
            added = ("hung", "", "")
        waited = time.monotonic() - began
    finally:
        if late:
            programs.stop(late)
        os.close(holder)
    check_eq(gen, (1, "", BUSY), "genTb gives up and says so")
    # add stored the task; the genTb it started gave up the same way.
    check_eq(added, (0, "", BUSY), "add while the turn is held")
    check(waited >= TURN_WAIT - 5, "they waited for the turn first (%.1f s)" % waited)
    check_eq((read_text(CRONTAB), read_text(INSTALLED)), (table, installed),
             "the generated and the installed table stay")
    check_eq([r[0] for r in show_rows()], ["kept", "late"], "the task added meanwhile is stored")
    # Once the turn is free again the next run installs the whole database.
    check_eq(tasktimer("genTb"), (0, "", ""), "genTb once the turn is free")
    check_eq(cron_lines(), ["0 3 * * 0,1,2,3,4,5,6 Tasktimer exec 'kept' 0",
                            "0 4 * * 0,1,2,3,4,5,6 Tasktimer exec 'late' 0"], "the table holds both tasks")
    check_eq(read_text(INSTALLED), read_text(CRONTAB), "and crontab installed it")


if __name__ == "__main__":
    sandbox.enter()
    run_tests([no_change_is_lost, a_stalled_turn_holds_the_others_for_a_bounded_while], fresh)

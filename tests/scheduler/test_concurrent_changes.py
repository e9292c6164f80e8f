"""Tasktimer processes at once: no change is lost, in the database or in cron.

crontab is replaced by a stand-in that takes a random while before it
installs the table and notes when two installs overlap. The runs of genTb
that add and del start must take turns, and the table installed last must
hold exactly the tasks of the database.
"""
import subprocess
import time

from device import add, cron_lines, fresh, show_rows, stub_tool, use_path_shell
from testlib import programs, sandbox
from testlib.checks import check_eq, run_tests
from testlib.files import read_text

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


if __name__ == "__main__":
    sandbox.enter()
    run_tests([no_change_is_lost], fresh)

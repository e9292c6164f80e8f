"""A task database that cannot be read or written is a failure: said, and
exit status 1. The installed cron table and the recorded DST state stay,
exec does nothing, and no command claims a change it did not make.

Three ways to fail: junk in place of the database (every call fails at
once), another process holding the database's exclusive lock past the
library's busy timeout (nothing can be read), and one holding its write
lock (reads work, writes time out).
"""
import os
import sqlite3
import subprocess
import time

from device import (CRONTAB, DLS_CONF, INSTALLED, TASK_DB, TASK_DIR, add, fresh_with_rest, show_rows,
                    tasktimer, write_time_conf)
from testlib import files, sandbox
from testlib.checks import check, check_eq, each_case, run_tests

UNREADABLE = "Error:task database can not be read!\n"
MAC = "00:11:22:33:44:55"
JUNK = [
    ("text", b"not a database\n" * 300),
    ("bytes", bytes(range(256)) * 16),
    ("zero page", b"\0" * 4096),
    ("header then junk", b"SQLite format 3\0" + b"\xff" * 4080),
    ("half a database", None),  # the first 1,000 bytes of the real file
    ("a folder", "dir"),
]


def files_that_must_stay():
    return files.read_text(CRONTAB), files.read_text(INSTALLED), files.read(DLS_CONF)


def remove_db():
    for suffix in ("", "-journal"):
        files.remove(TASK_DB + suffix)


def junk_database(recorder):
    write_time_conf(tz=60)
    add("t1", 1, 5, MAC, period="30:7:1:1:3e")
    add("t2", 1, 7, MAC, period="0:3:1:2:fff")
    kept = files_that_must_stay()
    check(len(kept[0]) > 0, "a table is installed to begin with")
    good = files.read(TASK_DB)
    files.write("/tmp/export.json", "earlier export")

    def case(what, junk):
        remove_db()
        if junk == "dir":
            os.mkdir(TASK_DB)
        else:
            files.write(TASK_DB, good[:1000] if junk is None else junk)
        runs = [
            (["genTb"], UNREADABLE),
            (["show"], None),
            (["json", "output"], UNREADABLE),
            (["json", "/tmp/export.json"], UNREADABLE),
            (["exec", "t1"], UNREADABLE),
            (["add", "t3", "1", "5", MAC, "0,0", "1,0", "0:1:1:1:7f"], "Error:task can not be stored!\n"),
            (["del", "t1"], "Error:task can not be deleted!\n"),
            (["del", "--mac", MAC], UNREADABLE),
            (["mod", "t1", "1", "5", MAC, "0,0", "1,0", "0:1:1:1:7f"], "Error:task can not be deleted!\n"),
        ]
        for args, message in runs:
            rc, out, err = tasktimer(*args)
            label = "%s: %s" % (what, " ".join(args))
            check_eq(rc, 1, label + ": exit status")
            check(out.endswith(message or UNREADABLE), label + ": says so: %r" % out)
        check_eq(files_that_must_stay(), kept, what + ": the installed table and the DST state stay")
        check_eq(files.read_text("/tmp/export.json"), "earlier export", what + ": the earlier export stays")
        check_eq(recorder.take(), [], what + ": exec sent nothing")
        check_eq(sorted(os.listdir(TASK_DIR)), ["Tasktimer.db", "crontabs"], what + ": no task file")
        if junk != "dir":
            check_eq(files.read(TASK_DB), good[:1000] if junk is None else junk,
                     what + ": nothing was written into it")
    each_case(JUNK, case)

    remove_db()
    files.write(TASK_DB, good)
    check_eq([r[0] for r in show_rows()], ["t1", "t2"], "the database back in place")


def start(*args):
    return subprocess.Popen(["Tasktimer"] + list(args), stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def results(procs, timeout):
    got = []
    for p in procs:
        try:
            out, _ = p.communicate(timeout=timeout)
            got.append((p.returncode, out.decode("utf-8", "surrogateescape")))
        except subprocess.TimeoutExpired:
            p.kill()
            p.communicate()
            got.append(("hung", ""))
    return got


def locked_database(recorder):
    write_time_conf(tz=60)
    add("t1", 1, 5, MAC, period="30:7:1:1:3e")
    add("t2", 1, 7, "66:77:88:99:aa:bb", period="0:3:1:2:fff")
    kept = files_that_must_stay()
    rows = show_rows()
    holder = sqlite3.connect(TASK_DB, isolation_level=None)

    # Exclusive lock: nothing can be read until the busy timeout ends the wait.
    holder.execute("BEGIN EXCLUSIVE")
    began = time.monotonic()
    runs = [(["genTb"], UNREADABLE), (["show"], UNREADABLE), (["exec", "t1"], UNREADABLE),
            (["json", "output"], UNREADABLE)]
    got = results([start(*args) for args, _ in runs], timeout=60)
    waited = time.monotonic() - began
    holder.execute("ROLLBACK")
    for (args, message), (rc, out) in zip(runs, got):
        check_eq(rc, 1, "read while locked: %s: exit status" % " ".join(args))
        check(out.endswith(message), "read while locked: %s: says so: %r" % (" ".join(args), out))
    check(waited >= 10, "they waited for the lock first (%.1f s)" % waited)
    check_eq(files_that_must_stay(), kept, "read while locked: the installed table stays")
    check_eq(recorder.take(), [], "read while locked: exec sent nothing")

    # Write lock: reads go on, every write times out.
    holder.execute("BEGIN IMMEDIATE")
    runs = [
        (["add", "t3", "1", "5", MAC, "0,0", "1,0", "0:1:1:1:7f"], "Error:task can not be stored!\n"),
        (["del", "t1"], "Error:task can not be deleted!\n"),
        (["del", "--mac", MAC], "Error:MAC list can not be stored!\n"),
        (["mod", "t2", "1", "5", MAC, "0,0", "1,0", "0:1:1:1:7f"], "Error:task can not be deleted!\n"),
    ]
    got = results([start(*args) for args, _ in runs], timeout=90)
    holder.execute("ROLLBACK")
    holder.close()
    for (args, message), (rc, out) in zip(runs, got):
        check_eq(rc, 1, "write while locked: %s: exit status" % " ".join(args))
        check(message in out, "write while locked: %s: says so: %r" % (" ".join(args), out))
    check_eq(show_rows(), rows, "write while locked: the database is as it was")
    check_eq(files_that_must_stay(), kept, "write while locked: the table is as it was")

    # And once the lock is gone the same commands work.
    check_eq(tasktimer("add", "t3", "1", "5", MAC, "0,0", "1,0", "0:1:1:1:7f")[:2], (0, ""), "add after the lock")
    check_eq(tasktimer("del", "t1")[:2], (0, ""), "del after the lock")
    check_eq([r[0] for r in show_rows()], ["t2", "t3"], "both reached the database")


if __name__ == "__main__":
    sandbox.enter()
    run_tests([junk_database, locked_database], fresh_with_rest)

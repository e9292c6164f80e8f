"""Something other than a regular file at /tmp/timeConf, /tmp/app/dlsConf,
the cron table or /tmp/crond_stop: no command waits on it, and genTb and
chkdls refuse it and say so, keeping the installed table. A FIFO that
another process reads is not written to either.
"""
import sys

sys.dont_write_bytecode = True
import os
import shutil

from device import (CRONTAB, DLS_CONF, SPOOL, TIME_CONF, add, check, check_eq, cron_lines, finish, read_file,
                    setup_device, show_rows, tasktimer, write_time_conf)

QUICK = 20  # seconds; each command here takes well under one


def replace_with(path, kind):
    if os.path.isdir(path):
        shutil.rmtree(path)
    elif os.path.lexists(path):
        os.unlink(path)
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "dir":
        os.mkdir(path)


def installed():
    return read_file(os.path.join(SPOOL, "root"))


def main():
    setup_device()
    write_time_conf(tz=60)
    add("t1", 1, 5, period="30:7:1:1:3e")
    table = installed()
    check_eq(cron_lines(), ["30 6 * * 1,2,3,4,5 Tasktimer exec 't1' 0"], "a table to begin with")

    cases = [
        # path, kind, genTb's output, chkdls's output
        (TIME_CONF, "fifo", "Error:/tmp/timeConf can not be read!\n", "Error:/tmp/timeConf can not be read!\n"),
        (TIME_CONF, "dir", "Error:/tmp/timeConf can not be read!\n", "Error:/tmp/timeConf can not be read!\n"),
        (DLS_CONF, "fifo", "Error:file can not be created!", "Error:/tmp/app/dlsConf can not be read!\n"),
        (DLS_CONF, "dir", "Error:file can not be created!", "Error:/tmp/app/dlsConf can not be read!\n"),
        (CRONTAB, "fifo", "Error:Task file: '/tmp/app/cron/crontabs/crontab_cfg' can not be created!\n", None),
    ]
    for path, kind, gen_out, chk_out in cases:
        write_time_conf(tz=60)
        check_eq(tasktimer("genTb")[0], 0, "genTb before %s at %s" % (kind, path))
        dls = read_file(DLS_CONF, "rb")
        replace_with(path, kind)
        what = "%s at %s" % (kind, path)
        check_eq(tasktimer("genTb", timeout=QUICK)[:2], (1, gen_out), what + ": genTb")
        if chk_out:
            check_eq(tasktimer("chkdls", timeout=QUICK)[:2], (1, chk_out), what + ": chkdls")
        # add and del start genTb and wait for it.
        check_eq(tasktimer("add", "t2", "1", "5", "", "0,0", "1,0", "0:1:1:1:7f", timeout=QUICK)[0], 0,
                 what + ": add")
        check_eq(tasktimer("del", "t2", timeout=QUICK)[0], 0, what + ": del")
        check_eq(installed(), table, what + ": the installed table stays")
        check(os.path.isdir(path) if kind == "dir" else os.path.exists(path), what + ": left where it is")
        if path != DLS_CONF:
            check_eq(read_file(DLS_CONF, "rb"), dls, what + ": the recorded state stays")
        replace_with(path, None)

    # A FIFO with a reader at the other end could be opened for writing:
    # it is still not written to.
    replace_with(DLS_CONF, "fifo")
    reader = os.open(DLS_CONF, os.O_RDONLY | os.O_NONBLOCK)
    check_eq(tasktimer("genTb", timeout=QUICK)[:2], (1, "Error:file can not be created!"), "read FIFO: genTb")
    try:
        leaked = os.read(reader, 64)
    except BlockingIOError:
        leaked = b""
    os.close(reader)
    check_eq(leaked, b"", "read FIFO: nothing was written into it")
    replace_with(DLS_CONF, None)

    # The pause marker is only opened, never read: any kind of file pauses.
    replace_with("/tmp/crond_stop", "fifo")
    check_eq(tasktimer("exec", "t1", timeout=QUICK), (0, "", ""), "FIFO as the pause marker")
    replace_with("/tmp/crond_stop", None)

    check_eq(tasktimer("genTb")[0], 0, "genTb with everything back in place")
    check_eq([r[0] for r in show_rows()], ["t1"], "the database as it was")


main()
finish()

"""Something other than a regular file at /tmp/timeConf, /tmp/app/dlsConf,
the cron table or /tmp/crond_stop: no command waits on it, and genTb and
chkdls refuse it and say so, keeping the installed table. A FIFO that
another process reads is not written to either.
"""
import os

from device import (CRONTAB, CROND_STOP, DLS_CONF, INSTALLED, TIME_CONF, add, cron_lines, fresh, show_rows,
                    tasktimer, write_time_conf)
from testlib import files, sandbox
from testlib.checks import check, check_eq, each_case, run_tests

QUICK = 20  # seconds; each command here takes well under one


def replace_with(path, kind):
    files.remove(path)
    if kind == "fifo":
        os.mkfifo(path)
    elif kind == "dir":
        os.mkdir(path)


def installed():
    return files.read_text(INSTALLED)


def a_table_to_begin_with():
    write_time_conf(tz=60)
    add("t1", 1, 5, period="30:7:1:1:3e")
    check_eq(cron_lines(), ["30 6 * * 1,2,3,4,5 Tasktimer exec 't1' 0"], "a table to begin with")
    return installed()


def no_command_waits_on_or_writes_into_other_kinds_of_file():
    table = a_table_to_begin_with()

    cases = [
        # path, kind, genTb's output, chkdls's output
        (TIME_CONF, "fifo", "Error:/tmp/timeConf can not be read!\n", "Error:/tmp/timeConf can not be read!\n"),
        (TIME_CONF, "dir", "Error:/tmp/timeConf can not be read!\n", "Error:/tmp/timeConf can not be read!\n"),
        (DLS_CONF, "fifo", "Error:file can not be created!", "Error:/tmp/app/dlsConf can not be read!\n"),
        (DLS_CONF, "dir", "Error:file can not be created!", "Error:/tmp/app/dlsConf can not be read!\n"),
        (CRONTAB, "fifo", "Error:Task file: '/tmp/app/cron/crontabs/crontab_cfg' can not be created!\n", None),
    ]

    def case(path, kind, gen_out, chk_out):
        write_time_conf(tz=60)
        check_eq(tasktimer("genTb")[0], 0, "genTb before %s at %s" % (kind, path))
        dls = files.read(DLS_CONF)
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
            check_eq(files.read(DLS_CONF), dls, what + ": the recorded state stays")
        replace_with(path, None)
    each_case(cases, case)
    check_eq(tasktimer("genTb")[0], 0, "genTb with everything back in place")
    check_eq([r[0] for r in show_rows()], ["t1"], "the database as it was")


def a_fifo_with_a_reader_is_not_written_to():
    a_table_to_begin_with()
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


def any_kind_of_file_as_the_pause_marker_pauses():
    # The pause marker is only opened, never read.
    a_table_to_begin_with()
    replace_with(CROND_STOP, "fifo")
    check_eq(tasktimer("exec", "t1", timeout=QUICK), (0, "", ""), "FIFO as the pause marker")
    replace_with(CROND_STOP, None)


if __name__ == "__main__":
    sandbox.enter()
    run_tests([no_command_waits_on_or_writes_into_other_kinds_of_file, a_fifo_with_a_reader_is_not_written_to,
               any_kind_of_file_as_the_pause_marker_pauses], fresh)

"""Tasktimer's command line: help, show, add, del, mod, genTb and json."""
import os

from device import (CRONTAB, DLS_CONF, INSTALLED, TIME_CONF, add, cron_lines, fresh, parse_json, read_dls_conf,
                    show_rows, tasktimer, write_time_conf)
from testlib import files, sandbox
from testlib.checks import check, check_eq, each_case, run_tests
from testlib.files import read_text

TASK_USAGE = "<TaskName> <Enable> <Action> <MacList> <Status> <Status_Mask> <Period>\n"
HELP = (
    "genTb\tgenerate task list from DB\n\t\n\n"
    "show\tshow all entry in database\n\t\n\n"
    "json\tmake json file\n\t<path>\n\n"
    "add\tadd a task entry in database\n\t" + TASK_USAGE + "\n"
    "del\tdelete a task entry in database and the task file\n\t<TaskName> / --mac <Mac address>\n\n"
    "mod\tmodify a task entry in database and the task file\n\t" + TASK_USAGE + "\n"
    "exec\tgenerate the related task file and execute the task\n\t<TaskName>\n\n"
    "chkdls\tcheck if it is daylight saving time or not\n\t\n\n")


def help_and_usage():
    check_eq(tasktimer(), (0, HELP, ""), "help listing")
    check(os.path.isfile(CRONTAB), "every run makes sure the cron table file exists")
    check_eq(tasktimer("nosuch", "x"), (0, "", "ERROR: Wrong command specified 'nosuch'\n"),
             "unknown command")
    check_eq(tasktimer("Show")[2], "ERROR: Wrong command specified 'Show'\n", "words match exactly")
    usages = [
        (["add", "a"], "Tasktimer add " + TASK_USAGE),
        (["mod", "a", "1", "5", "m"], "Tasktimer mod " + TASK_USAGE),
        (["del"], "Tasktimer del <TaskName> / --mac <Mac address>\n"),
        (["del", "a", "b", "c"], "Tasktimer del <TaskName> / --mac <Mac address>\n"),
        (["genTb", "x"], "Tasktimer genTb\n"),
        (["chkdls", "x"], "Tasktimer chkdls\n"),
        (["json"], "Tasktimer json <path>\n"),
        (["exec", "a", "0", "x"], "Tasktimer exec <TaskName> <status:0-none/1-enable/2-disable>\n"),
    ]
    each_case(usages, lambda args, text: check_eq(tasktimer(*args), (0, text, ""),
                                                 "usage of " + " ".join(args)))


def show_add_del_mod():
    check_eq(tasktimer("show"), (0, "%-35s %-10s %-10s %-20s %-20s %-20s %s\n" % (
        "TaskName", "enable", "action", "status", "status_mask", "period", "MacList"), ""), "empty show")
    check_eq(add("t1", 1, 3, "00:11:22:33:44:55,66:77:88:99:aa:bb", "2,0", "6,0", "30:7:1:1:3e")[:2],
             (0, ""), "add")
    check_eq(add("t2", 0, 5, "00:11:22:33:44:55")[:2], (0, ""), "add a disabled task")
    out = tasktimer("show")[1].splitlines()
    check_eq(out[1], "%-35s %-10d %-10d %-20s %-20s %-20s %s" % (
        "t1", 1, 3, "2,0", "6,0", "30:7:1:1:3e", "00:11:22:33:44:55,66:77:88:99:aa:bb"), "show row")
    check_eq(len(out), 3, "two rows")
    check_eq([r[0] for r in show_rows()], ["t1", "t2"], "rows in the order of adding")
    check_eq([l.split()[0] for l in tasktimer("show", "1")[1].splitlines()[1:]], ["t1"],
             "selector 1 lists enabled tasks")
    check_eq(len(tasktimer("show", "1", "2")[1].splitlines()), 3, "two arguments: selector 0")
    # add runs genTb: the table holds the enabled task and crontab installed it.
    check_eq(cron_lines(), ["30 7 * * 1,2,3,4,5 Tasktimer exec 't1' 0"], "table after add")
    check_eq(read_text(INSTALLED), read_text(CRONTAB), "crontab installed the table")

    # An existing name: nothing printed, status 0, the table is not rewritten.
    os.unlink(CRONTAB)
    check_eq(add("t1", 1, 7), (0, "", ""), "add of an existing name")
    check(os.path.getsize(CRONTAB) == 0, "table not regenerated after a failed add")
    check_eq(show_rows()[0][2], "3", "the stored task is unchanged")

    # del by MAC address: every task, exact matches only.
    add("t3", 1, 5, "00:11:22:33:44:55")
    add("t4", 1, 5, "AA:BB:CC:DD:EE:FF,aa:bb:cc:dd:ee:ff")
    check_eq(tasktimer("del", "--mac", "00:11:22:33:44:55"), (0, "", ""), "del --mac")
    macs = {r[0]: (r[6] if len(r) > 6 else "") for r in show_rows()}
    check_eq(macs, {"t1": "66:77:88:99:aa:bb", "t2": "", "t3": "", "t4": "AA:BB:CC:DD:EE:FF,aa:bb:cc:dd:ee:ff"},
             "MAC lists after del --mac")
    tasktimer("del", "anyword", "aa:bb:cc:dd:ee:ff")
    check_eq([r[6] for r in show_rows() if r[0] == "t4"], ["AA:BB:CC:DD:EE:FF"],
             "any word in place of --mac")

    check_eq(tasktimer("del", "t3"), (0, "", ""), "del by name")
    check_eq(tasktimer("del", "t3"), (0, "", ""), "del of an unknown name")
    check_eq([r[0] for r in show_rows()], ["t1", "t2", "t4"], "t3 is gone")

    # mod with the wrong count changes nothing and prints mod's usage.
    before = tasktimer("show")[1]
    check_eq(tasktimer("mod", "t1", "1", "5", "m", "1,0"),
             (0, "Tasktimer mod " + TASK_USAGE, ""), "mod with count 7")
    check_eq(tasktimer("show")[1], before, "mod with count 7 keeps the task")
    check_eq(tasktimer("mod", "t1", "0", "4", "m", "1,0", "1,0", "0:1:1:1:1")[:2], (0, ""), "mod")
    check_eq(show_rows()[-1], ["t1", "0", "4", "1,0", "1,0", "0:1:1:1:1", "m"], "mod replaced t1")
    check_eq([l for l in cron_lines() if "'t1'" in l], [], "disabled by mod: no line")


def gen_table_files():
    add("w", 1, 5, period="30:0:1:1:2")
    write_time_conf(tz=60)
    check_eq(tasktimer("genTb"), (0, "", ""), "genTb")
    check_eq(cron_lines(), ["30 23 * * 0 Tasktimer exec 'w' 0"], "UTC+1: Monday 00:30 is Sunday 23:30 UTC")
    check_eq(read_dls_conf(), ("off", 60), "dlsConf off with the zone's offset")
    check_eq(files.read(DLS_CONF)[:8], b"off\0\0\0\0\0", "state text zero-padded")
    # A season spanning the whole test period: on, offset plus shift.
    write_time_conf(tz=60, mode=2, shift=60, fixed_start=(2000, 1, 1, 0, 0), fixed_end=(2099, 1, 1, 0, 0))
    tasktimer("genTb")
    check_eq(read_dls_conf(), ("on", 120), "dlsConf on")
    check_eq(cron_lines(), ["30 22 * * 0 Tasktimer exec 'w' 0"], "the offset in force moves the line")
    # Short or absent time configuration: UTC, off.
    files.write(TIME_CONF, b"\x01" * 339)
    tasktimer("genTb")
    check_eq(read_dls_conf(), ("off", 0), "short timeConf counts as zeros")
    check_eq(cron_lines(), ["30 0 * * 1 Tasktimer exec 'w' 0"], "UTC line")

    table_before = read_text(CRONTAB)
    os.unlink(DLS_CONF)
    os.mkdir(DLS_CONF)
    check_eq(tasktimer("genTb"), (1, "Error:file can not be created!", ""), "dlsConf cannot be created")
    os.rmdir(DLS_CONF)
    os.unlink(CRONTAB)
    os.mkdir(CRONTAB)
    check_eq(tasktimer("genTb"),
             (1, "Error:Task file: '/tmp/app/cron/crontabs/crontab_cfg' can not be created!\n", ""),
             "cron table cannot be created")
    os.rmdir(CRONTAB)
    check_eq(tasktimer("genTb")[0], 0, "genTb again")
    check_eq(read_text(CRONTAB), table_before, "same table again")
    tasktimer("del", "w")
    check_eq(read_text(CRONTAB), "", "empty database: empty table")
    check_eq(read_text(INSTALLED), "", "the empty table is installed too")


def json_export():
    check_eq(tasktimer("json", "output"), (0, '{"schedule_list":[]}', ""), "empty json")
    check_eq(tasktimer("json", "/tmp/j.json"), (0, "", ""), "empty json file")
    check_eq(read_text("/tmp/j.json"), '"schedule_list":[]', "empty json file content")
    check_eq(tasktimer("json", "/tmp/no/dir.json"), (1, "Error:/tmp/no/dir.json can not be created!", ""),
             "json to a missing folder")
    add("net_a", 1, 3, "00:11:22:33:44:55", "2,0", "6,0", "30:7:1:1:3e")
    add("b", 0, 7, "", "0,0", "0,0", "0:3:1:2:fff")
    add("net_c", 1, 5)
    add("cloud_ignore_output_x", 1, 5)

    def names(out):
        doc = parse_json(out, "json output")
        return [t["na"] for t in doc["schedule_list"]] if doc else None

    rc, out, _ = tasktimer("json", "cloud_output")
    check_eq(out[:37], '{"schedule_list":[{"na":"net_a","en":', "object starts")
    doc = parse_json(out, "json output")
    check_eq(doc["schedule_list"][0], {"na": "net_a", "en": 1, "ac": 3, "st": "2,0", "st_m": "6,0",
                                       "pi": "30:7:1:1:3e"}, "first task object")
    check_eq(out, out.rstrip("\n"), "no newline at the end")
    check_eq(names(tasktimer("json", "output")[1]), ["net_a", "b", "net_c", "cloud_ignore_output_x"], "all")
    check_eq(names(tasktimer("json", "cloud_ignore_output")[1]), ["net_a", "b", "net_c"],
             "cloud_ignore_output leaves out names beginning with it")
    check_eq(names(tasktimer("json", "net", "output")[1]), ["net_a", "net_c"], "prefix net")
    check_eq(names(tasktimer("json", "net", "cloud_ignore_output")[1]), ["b", "cloud_ignore_output_x"],
             "not prefix net")
    check_eq(names(tasktimer("json", "", "output")[1]), ["net_a", "b", "net_c", "cloud_ignore_output_x"],
             "empty prefix")
    check_eq(tasktimer("json", "net", "/tmp/net.json"), (0, "", ""), "prefix into a file")
    doc = parse_json("{%s}" % read_text("/tmp/net.json"), "json file")
    check_eq(doc["schedule_list"][0], {"na": "net_a", "en": 1, "ac": 3, "mal": "00:11:22:33:44:55",
                                       "st": "2,0", "st_m": "6,0", "pi": "30:7:1:1:3e"}, "file object with mal")
    check_eq(len(doc["schedule_list"]), 2, "prefix filter for a file")


if __name__ == "__main__":
    sandbox.enter()
    run_tests([help_and_usage, show_add_del_mod, gen_table_files, json_export], fresh)

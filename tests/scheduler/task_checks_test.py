"""add and mod store only tasks that genTb and exec can use; del --mac
changes only the lists that hold the address; exec posts no log entry for
work it did not do.
"""
import os

from device import TASK_DIR, Recorder, add, cron_lines, fresh, show_rows, store_task, tasktimer
from testlib import sandbox
from testlib.checks import check, check_eq, each_case, run_tests

MAC = "00:11:22:33:44:55"
PERIOD = "30:7:1:1:3e"
WEEKDAYS = "30 7 * * 1,2,3,4,5 Tasktimer exec '%s' 0"
MACS_60 = ",".join("02:00:00:00:00:%02x" % i for i in range(60))

# name, MAC list, period
REFUSED = [
    ("n" * 32, MAC, PERIOD),
    ("n" * 300, MAC, PERIOD),
    ("", MAC, PERIOD),
    ("new\nline", MAC, PERIOD),
    ("carriage\rreturn", MAC, PERIOD),
    ("p", MAC, " 30:7:1:1:3e"),
    ("p", MAC, "30:7:1:1:3e "),
    ("p", MAC, "30:7:1:1"),
    ("p", MAC, "30:7:1:1:3e:0"),
    ("p", MAC, "60:7:1:1:3e"),
    ("p", MAC, "30:24:1:1:3e"),
    ("p", MAC, "30:7:0:2:1"),
    ("p", MAC, "30:7:32:2:1"),
    ("p", MAC, "30:7:1:1:x3e"),
    ("p", MAC, "30:7:1:1:-3e"),
    ("p", MAC, "30:7:1:1:0x"),
    ("p", MAC, "30:7:1:1:100000000"),
    ("p", MAC, ""),
    ("m", MACS_60, PERIOD),
    ("m", ",".join([MAC] * 51), PERIOD),
    ("m", MAC + "EXTRA", PERIOD),
    ("m", "x" * 100000, PERIOD),
]
# Action codes exec refuses at every fire time.
REFUSED_ACTIONS = ["0", "8", "9", "-1", "x", "99999999999"]


def rows():
    """show's rows, with long texts given as their length."""
    return [[c if len(c) < 80 else "%d characters" % len(c) for c in r] for r in show_rows()]


def refused_arguments():
    add("keep", 1, 5, MAC, period=PERIOD)
    table = cron_lines()
    before = rows()

    def case(name, action, macs, period):
        what = "%r %s %r %r" % (name[:40], action, macs[:40], period)  # long texts cut, for reading
        rc, out, _ = tasktimer("add", name, "1", action, macs, "0,0", "1,0", period)
        check_eq(rc, 1, "add " + what + ": exit status")
        check(out.startswith("Error:") and out.endswith("!\n"), "add %s: says why: %r" % (what, out))
        # mod changes the kept task, unless the name is what is wrong.
        target = name if (action, macs, period) == ("5", MAC, PERIOD) else "keep"
        rc, out2, _ = tasktimer("mod", target, "1", action, macs, "0,0", "1,0", period)
        check_eq((rc, out2), (1, out), "mod " + what + ": exit status and message")
    each_case([(name, "5", macs, period) for name, macs, period in REFUSED]
              + [("a", action, MAC, PERIOD) for action in REFUSED_ACTIONS], case)
    check_eq(tasktimer("add", "a", "1", "9", MAC, "0,0", "1,0", PERIOD)[:2],
             (1, "Error:action must be 1 to 7!\n"), "the action's message")
    check_eq(rows(), before, "nothing refused was stored, and the kept task is unchanged")
    check_eq(cron_lines(), table, "nor did the table change")


def accepted_arguments():
    cases = [
        ("hex", MAC, "30:7:1:1:0x3e"),
        ("HEX", MAC, "30:7:1:1:0X3E"),
        ("zeros", MAC, "30:07:01:01:00003e"),
        ("n" * 31, MAC, PERIOD),
        ("fifty", ",".join([MAC] * 50), PERIOD),
        ("no macs", "", PERIOD),
        ("empty pieces", ",," + MAC + ",,", PERIOD),
    ]
    for name, macs, period in cases:
        check_eq(tasktimer("add", name, "1", "5", macs, "0,0", "1,0", period)[:2], (0, ""), "add %r" % name)
    check_eq(cron_lines(), [WEEKDAYS % name for name, _, _ in cases], "each gets its line")
    # Every action code exec knows is stored, 1 and 2 included.
    for action in range(1, 8):
        check_eq(tasktimer("add", "action%d" % action, "1", str(action), MAC, "0,0", "1,0", PERIOD)[:2],
                 (0, ""), "add action %d" % action)
    check_eq([r[2] for r in show_rows() if r[0].startswith("action")], [str(a) for a in range(1, 8)],
             "the stored actions")
    check_eq(tasktimer("mod", "hex", "1", "5", MAC, "0,0", "1,0", "0:8:1:1:0x1")[:2], (0, ""), "mod")
    check_eq(cron_lines()[-1], "0 8 * * 0 Tasktimer exec 'hex' 0", "mod's line")


def store_directly(name, macs):
    store_task(name, macs=macs, period=PERIOD)


def macs_of():
    """Each task's MAC list; a long one as its length and its ends, so that
    a failed check stays readable."""
    def shown(macs):
        return macs if len(macs) < 80 else "%d characters: %s...%s" % (len(macs), macs[:20], macs[-20:])
    return {r[0]: shown(r[6] if len(r) > 6 else "") for r in show_rows()}


def del_mac_changes_only_lists_that_hold_it():
    huge = "f" * 100000
    add("plain", 1, 5, MAC + ",66:77:88:99:aa:bb")
    store_directly("sixty", MACS_60)
    store_directly("extra", MAC + "EXTRA,66:77:88:99:aa:bb")
    store_directly("huge", huge)
    store_directly("sixty_and_mac", MACS_60 + "," + MAC)
    before = macs_of()
    check_eq(tasktimer("del", "--mac", "0a:0b:0c:0d:0e:0f"), (0, "", ""), "del --mac of an address none holds")
    check_eq(macs_of(), before, "no list changed")
    check_eq(tasktimer("del", "--mac", MAC), (0, "", ""), "del --mac")
    check_eq(macs_of(), dict(before, plain="66:77:88:99:aa:bb", sixty_and_mac=before["sixty"]),
             "only the lists that held it changed, and every other entry stayed whole")


def exec_without_its_task_file():
    with Recorder() as recorder:
        long_name = "n" * 300
        add("blocked", 1, 5, MAC)
        store_directly(long_name, MAC)  # its task file name is too long for the file system
        add("reboot", 1, 7, MAC)
        add("piped", 1, 6, MAC, "1,0", "1,0")
        os.mkdir(os.path.join(TASK_DIR, "blocked"))
        os.mkdir(os.path.join(TASK_DIR, "reboot"))
        os.mkfifo(os.path.join(TASK_DIR, "piped"))
        for name in (long_name, "blocked", "reboot", "piped"):
            rc, out, _ = tasktimer("exec", name, timeout=20)
            check_eq((rc, out), (1, "Error:file can not be created!"), "exec %s: exit status" % name[:20])
            check_eq(recorder.take(), [], "exec %s: no log entry, no request" % name[:20])
        check(not os.path.exists(os.path.join(TASK_DIR, "piped")), "the FIFO in the task file's place is removed")
        os.rmdir(os.path.join(TASK_DIR, "blocked"))
        check_eq(tasktimer("exec", "blocked")[0], 0, "exec once the way is clear")
        check_eq([(m, p) for m, p, _, _ in recorder.take()],
                 [("POST", "/api/system/settings/log"), ("PATCH", "/api/ports/poe")], "exec then logs and runs")


if __name__ == "__main__":
    sandbox.enter()
    run_tests([refused_arguments, accepted_arguments, del_mac_changes_only_lists_that_hold_it,
               exec_without_its_task_file], fresh)

"""exec against a REST service on 127.0.0.1:8000, reached by the real curl."""
import os

from device import CROND_STOP, TASK_DIR, SilentService, add, fresh_with_rest, parse_json, store_task, tasktimer
from testlib import files, sandbox
from testlib.checks import check, check_eq, each_case, run_tests

CLEAN = (["Tasktimer.db", "crontabs"], ["crontab_cfg"])
POE = "/api/ports/poe"
LOG = "/api/system/settings/log"


def entries(ports):
    """The body the device sends: port numbers with their wanted state."""
    return [{"portNo": p, "enable": on} for p, on in ports]


def log_body(text, priority=5):
    return {"Priority": priority, "Log": text, "Type": "PoE"}


def run(recorder, name, *status):
    rc, out, err = tasktimer("exec", name, *status)
    got = recorder.take()
    return rc, out, [(m, p, parse_json(b, "body of %s %s" % (m, p)), t) for m, p, b, t in got], got


def requests_only(reqs):
    return [(m, p, b) for m, p, b, _ in reqs]


def left_files():
    return sorted(os.listdir(TASK_DIR)), sorted(os.listdir(TASK_DIR + "/crontabs"))


TABLE = [
    # name, action, status, mask, status argument, expected requests
    ("set", 3, "2,0", "6,0", [], [("PATCH", POE, entries([(2, True), (3, False)]))]),
    ("set", 3, "2,0", "6,0", ["2"], [("PATCH", POE, entries([(2, False), (3, False)]))]),
    ("set", 3, "2,0", "6,0", ["1"], [("PATCH", POE, entries([(2, True), (3, True)]))]),
    ("set", 3, "2,0", "6,0", ["0"], [("PATCH", POE, entries([(2, True), (3, False)]))]),
    ("set_none", 3, "ffff,0", "0,0", [], []),
    ("set_last", 3, "0,80000", "80000000,fffff", [], [
        ("PATCH", POE, entries([(32, False)] + [(p, p == 52) for p in range(33, 53)]))]),
    ("on_none", 5, "0,0", "0,0", [], [("POST", LOG, log_body("Port  power on as scheduled.")),
                                        ("PATCH", POE, [])]),
    ("on", 5, "0,0", "80000000,0", [], [("POST", LOG, log_body("Port 32 power on as scheduled.")),
                                          ("PATCH", POE, entries([(32, True)]))]),
    ("off", 6, "1,0", "3,0", [], [("POST", LOG, log_body("Port 1-2 power off as scheduled.")),
                                   ("PATCH", POE, entries([(1, False)]))]),
    ("off", 6, "1,0", "3,0", ["2"], [("POST", LOG, log_body("Port  power off as scheduled."))]),
    ("reboot", 7, "0,0", "0,0", [], [
        ("POST", LOG, log_body("Reboot device as scheduled", 2)),
        ("POST", "/api/system/reboot", {"factoryReset": False})]),
]


def each_action_sends_its_requests(recorder):
    def case(name, action, status, mask, argument, expected):
        tasktimer("del", name)
        add(name, 1, action, "00:11:22:33:44:55", status, mask)
        rc, out, reqs, raw = run(recorder, name, *argument)
        what = "exec %s %s (action %d, status %s, mask %s)" % (name, " ".join(argument), action, status, mask)
        check_eq(rc, 0, what + ": exit status")
        check_eq(requests_only(reqs), expected, what)
        check_eq(left_files(), CLEAN, what + ": no file left")
    each_case(TABLE, case)
    # The port entries have the device's exact spelling.
    add("raw", 1, 3, "", "2,0", "6,0")
    raw = run(recorder, "raw")[3]
    check_eq(raw[0][2], '[{"portNo": 2,"enable": true},{"portNo": 3,"enable": false}]', "raw body")


def reset_turns_ports_off_then_on(recorder):
    # Log, then off, then on two seconds after the off request.
    add("reset", 1, 4, "", "0,0", "f,1")
    rc, out, reqs, _ = run(recorder, "reset")
    ports = [1, 2, 3, 4, 33]
    check_eq(requests_only(reqs), [
        ("POST", LOG, log_body("Port 1-4,33 power reset as scheduled.")),
        ("PATCH", POE, entries([(p, False) for p in ports])),
        ("PATCH", POE, entries([(p, True) for p in ports]))], "reset")
    if len(reqs) == 3:
        gap = reqs[2][3] - reqs[1][3]
        check(2.0 <= gap < 6.0, "reset: the on request follows 2 s after the off request (%.2f s)" % gap)
    add("reset_none", 1, 4, "", "0,0", "0,0")
    check_eq(requests_only(run(recorder, "reset_none")[2]),
             [("POST", LOG, log_body("Port  power reset as scheduled."))], "reset of no port")


def unknown_actions_and_names_send_nothing(recorder):
    # Actions outside 1-7 (stored by another component; add refuses them):
    # exit status 1, nothing sent or written.
    for action in (0, 8, -1):
        name = "bad%d" % action
        store_task(name, 1, action, "", "1,0", "1,0")
        rc, out, reqs, _ = run(recorder, name)
        check_eq((rc, out, reqs), (1, "Error:wrong action selected!", []), "action %d" % action)
        check_eq(left_files(), CLEAN, "action %d: no file" % action)

    # A name that is not stored: exit status 1, nothing sent, no file.
    rc, out, reqs, _ = run(recorder, "missing")
    check_eq((rc, out, reqs), (1, "Error:task not found!", []), "unknown name")
    check_eq(left_files(), CLEAN, "unknown name: no file")


def actions_1_and_2_run_only_a_placed_file(recorder):
    # Actions 1 and 2 are not carried out, but a file placed under the name
    # runs; both the task file and the ssid file are removed afterwards.
    add("other", 1, 1, "", "1,0", "1,0")
    files.write(TASK_DIR + "/other", "touch /tmp/placed_ran")
    files.write(TASK_DIR + "/crontabs/wtp_ssid_cfg.other", "")
    rc, out, reqs, _ = run(recorder, "other")
    check_eq((rc, out, reqs), (0, "Error: wrong action.\n", []), "action 1")
    check(os.path.exists("/tmp/placed_ran"), "action 1 runs the placed file")
    check_eq(left_files(), CLEAN, "action 1: files removed")


def paused_or_unreachable(recorder):
    add("on", 1, 5, "", "0,0", "80000000,0")
    store_task("bad8", 1, 8, "", "1,0", "1,0")
    # Paused: nothing at all happens, whatever the task.
    files.write(CROND_STOP, "")
    for name in ("on", "bad8", "missing"):
        rc, out, reqs, _ = run(recorder, name)
        check_eq((rc, out, reqs), (0, "", []), "paused: exec " + name)
    files.remove(CROND_STOP)

    # The REST service down: nothing in the exit status.
    recorder.close()
    check_eq(tasktimer("exec", "on")[0], 0, "REST service down")
    check_eq(left_files(), CLEAN, "service down: no file")


def a_service_that_never_answers_holds_exec_for_a_bounded_while(recorder):
    # It takes the connections and never answers: each request gives up
    # after its own bound, so the reset's four steps (log, off, 2 s, on)
    # end within half a minute, and cron's job with them.
    add("reset", 1, 4, "", "0,0", "f,0")
    recorder.close()
    with SilentService():
        ran = tasktimer("exec", "reset", timeout=90)
    check_eq(ran.code, 0, "exec ends although the service never answers (took %.1f s)" % ran.seconds)
    check_eq(left_files(), CLEAN, "no file left")


if __name__ == "__main__":
    sandbox.enter()
    run_tests([each_action_sends_its_requests, reset_turns_ports_off_then_on,
               unknown_actions_and_names_send_nothing, actions_1_and_2_run_only_a_placed_file,
               paused_or_unreachable, a_service_that_never_answers_holds_exec_for_a_bounded_while],
              fresh_with_rest)

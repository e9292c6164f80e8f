"""manage.cgi's entries in the switch's log, run as the web server runs it
inside the device sandbox against the staged Tasktimer and a recorder of
the REST service: each schedule change names its task and what changed, a
run by hand names its task and comes before the task's own entries, a
reboot task's run says that the switch reboots, and a refused request
logs nothing. Also the values that Tasktimer would store other than asked
(a name over 31 characters, a day that none of the chosen months has)
are refused when sent directly."""
import json
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from manage_test import TASK, fresh_with_rest, ok, refused  # noqa: E402
from testlib import sandbox  # noqa: E402
from testlib.checks import check_eq, each_case, run_tests  # noqa: E402

LOG = "/api/system/settings/log"


def entries(recorder):
    """The page's own log entries (Type Schedule) since the last call, and every request."""
    got = recorder.take()
    logged = [json.loads(body) for method, path, body, _ in got if (method, path) == ("POST", LOG)]
    return [e["Log"] for e in logged if e.get("Type") == "Schedule"], [(m, p) for m, p, _, _ in got]


def changes_are_logged_with_the_name_and_what_changed(recorder):
    name = 'cams "night"; x'
    steps = [
        (dict(TASK, cmd="add", name=name),
         "Task 'cams \"night\"; x' added: power off of ports 1-4, 22:00 on Mon,Tue,Wed,Thu,Fri, enabled."),
        (dict(TASK, cmd="mod", original=name, name=name, enable="0"), "Task 'cams \"night\"; x' changed: disabled."),
        (dict(TASK, cmd="mod", original=name, name=name, enable="0", status="1f,80", mask="1f,80",
              period="5:3:15:2:4"),
         "Task 'cams \"night\"; x' changed: ports 1-4 to 1-5,40; time 22:00 on Mon,Tue,Wed,Thu,Fri to "
         "03:05 on day 15 of Mar."),
        (dict(TASK, cmd="mod", original=name, name="cams", action="4", status="f,0", mask="f,0"),
         "Task 'cams \"night\"; x' renamed to 'cams': enabled; action power off to power reset; ports 1-5,40 to 1-4; "
         "time 03:05 on day 15 of Mar to 22:00 on Mon,Tue,Wed,Thu,Fri."),
        (dict(TASK, cmd="mod", original="cams", name="cams", action="4", status="f,0", mask="f,0",
              macs="66:77:88:99:aa:bb"),
         "Task 'cams' changed: MAC list 00:11:22:33:44:55 to 66:77:88:99:aa:bb."),
        ({"cmd": "del", "name": "cams"},
         "Task 'cams' deleted (it was: power reset of ports 1-4, 22:00 on Mon,Tue,Wed,Thu,Fri, enabled)."),
    ]
    for fields, want in steps:
        ok(fields, fields["cmd"] + " " + fields.get("name", ""))
        check_eq(entries(recorder)[0], [want], "the entry of " + fields["cmd"])


def runs_by_hand_are_logged_before_the_tasks_own_entries(recorder):
    ok(dict(TASK, cmd="add", name="lights"), "add")
    ok(dict(TASK, cmd="add", name="restart", action="7", status="0,0", mask="0,0", period="30:3:1:2:fff"), "add")
    entries(recorder)
    ok({"cmd": "run", "name": "lights"}, "run now")
    logged, requests = entries(recorder)
    check_eq(logged, ["Task 'lights' run by hand: power off of ports 1-4, 22:00 on Mon,Tue,Wed,Thu,Fri, enabled."],
             "the run names the task")
    check_eq(requests, [("POST", LOG), ("POST", LOG), ("PATCH", "/api/ports/poe")], "first the entry, then the task's")
    ok({"cmd": "run", "name": "restart"}, "run the reboot task")
    logged, requests = entries(recorder)
    check_eq(logged, ["Task 'restart' run by hand: the switch reboots."], "a reboot task's run is a reboot")
    check_eq(requests[-1], ("POST", "/api/system/reboot"), "the reboot is asked for")


def refused_values_log_nothing(recorder):
    cases = [
        ("a name of 40 characters", dict(TASK, cmd="add", name="n" * 40), "longer than 31"),
        ("day 31 with only February", dict(TASK, cmd="add", name="feb", period="0:3:31:2:2"), "none of the chosen months"),
        ("day 31 with February and April", dict(TASK, cmd="add", name="feb", period="0:3:31:2:a"), None),
    ]
    each_case(cases, lambda what, fields, says: refused(fields, what, says))
    ok(dict(TASK, cmd="add", name="leap", period="0:3:29:2:2"), "day 29 of February (leap years)")
    refused(dict(TASK, cmd="mod", original="leap", name="leap", period="0:3:31:2:2"), "a change to day 31 of February")
    logged, _ = entries(recorder)
    check_eq(logged, ["Task 'leap' added: power off of ports 1-4, 03:00 on day 29 of Feb, enabled."],
             "only the stored task is logged")


if __name__ == "__main__":
    sandbox.require()
    run_tests([changes_are_logged_with_the_name_and_what_changed, runs_by_hand_are_logged_before_the_tasks_own_entries,
               refused_values_log_nothing], fresh_with_rest)

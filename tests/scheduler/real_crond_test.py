"""BusyBox's crontab takes the generated table and crond runs its exec line.

One task fires at the next whole minute (two minutes ahead when the
current one is nearly over); the test waits for its requests at the REST
service, at most about two minutes. The name carries a quote, a percent
sign and a command substitution, which must all reach exec unharmed.
"""
import datetime
import os
import subprocess

from device import CRONTAB, SPOOL, add, fresh_with_rest, tasktimer, write_time_conf
from testlib import checks, programs, sandbox
from testlib.checks import check, check_eq, run_tests
from testlib.files import read_text

NAME = "cron it's 50% $(touch /tmp/x)"


def crond_runs_the_installed_line(recorder):
    before = checks.failures()
    write_time_conf(tz=0)
    now = datetime.datetime.now(datetime.timezone.utc)
    target = (now + datetime.timedelta(minutes=2 if now.second >= 40 else 1)).replace(second=0, microsecond=0)
    period = "%d:%d:1:1:7f" % (target.minute, target.hour)
    check_eq(add(NAME, 1, 5, "", "0,0", "1,0", period)[:2], (0, ""), "add")
    line = "%d %d * * 0,1,2,3,4,5,6 Tasktimer exec 'cron it'\\''s 50%% $(touch /tmp/x)' 0" % (
        target.minute, target.hour)
    check_eq(read_text(CRONTAB, "").splitlines(), [line], "generated table")
    check_eq(programs.run(["crontab", "-l"]).out.splitlines(), [line], "crontab -l shows the installed table")

    crond = subprocess.Popen(["crond", "-f", "-l", "0", "-L", "/tmp/crond.log", "-c", SPOOL])
    try:
        wait = (target - datetime.datetime.now(datetime.timezone.utc)).total_seconds() + 50
        recorder.wait_for(2, max(wait, 1))
        arrived = datetime.datetime.now(datetime.timezone.utc)
    finally:
        programs.stop(crond)
    got = [(m, p, b) for m, p, b, _ in recorder.take()]
    check_eq(got, [
        ("POST", "/api/system/settings/log",
         '{"Priority": 5,"Log":"Port 1 power on as scheduled.","Type":"PoE"}'),
        ("PATCH", "/api/ports/poe", '[{"portNo": 1,"enable": true}]')], "crond ran the task")
    check(arrived >= target, "not before its minute (%s, due %s)" % (arrived, target))
    check(not os.path.exists("/tmp/x"), "nothing injected")
    if checks.failures() > before:
        print(read_text("/tmp/crond.log", "(no crond log)"))
    tasktimer("del", NAME)


if __name__ == "__main__":
    sandbox.enter()
    run_tests([crond_runs_the_installed_line], fresh_with_rest)

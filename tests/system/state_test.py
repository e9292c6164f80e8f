"""The whole switch keeps its state (label "system"), on one boot of its own:
the schedule, the time configuration, the stored configuration, the REST
service's port states and log live on across a restart, a power cut (the
last whole save) and an upgrade, a reboot task leaves the schedule whole, and a change of
daylight saving rewrites the cron table so that a task fires at its local
time. Figures (boot with the state restored, the save's cost, crond's log per
fired task) are printed as "figure: ..." lines."""
import calendar
import json
import os
import signal
import subprocess
import tempfile
import time
import urllib.request

from testlib.checks import check, check_eq, check_in
from whole_switch import BUILD, SRC, Switch, berlin_time_conf, run_booted

switch = Switch(os.path.join(BUILD, "system-state-test-state"))
work = tempfile.mkdtemp(prefix="system-state-test.", dir=BUILD)
REST_LOG = "http://127.0.0.1:8000/api/system/settings/log"

# Weekly, monthly and disabled tasks, as the page adds them.
TASKS = [
    "poe-off-night 1 6 00:11:22:33:44:55 ffffffff,fffff ffffffff,fffff 0:23:1:1:7f",
    "poe-on-morning 1 5 00:11:22:33:44:55 0,0 ffffffff,fffff 0:7:1:1:3e",
    "reboot-monthly 1 7 00:11:22:33:44:55 0,0 0,0 30:3:1:2:fff",
    "cameras-off 0 6 00:11:22:33:44:55 c,0 c,0 15:12:1:1:41",
]


def get(path):
    with urllib.request.urlopen(switch.url(path), timeout=30) as r:
        return r.read()


def rest_log():
    return json.loads(switch.out("curl -s " + REST_LOG))


def kept():
    """What the switch is meant to keep, as it shows it."""
    return {
        "tasks": switch.out("Tasktimer show"),
        "cron table": switch.out("crontab -l"),
        "files": switch.out("cd /tmp && sha256sum Config.conf timeConf"),
        "ports": json.loads(get("api/ports/poe")),
        "log": [(e["epoch"], e["Priority"], e["Log"], e["Type"]) for e in rest_log()],
    }


def wait_saved(timeout=30):
    """The platform saved the state as it is now (within its few seconds)."""
    return switch.sh('for i in $(seq %d); do [ "$(state-keep fingerprint)" = "$(cat /var/lib/state-keep/saved '
                     '2>/dev/null)" ] && exit 0; sleep 0.5; done; exit 1' % (timeout * 2))[0] == 0


def post_log(text):
    switch.out("curl -s -o /dev/null -X POST -d '{\"Priority\": 5,\"Log\":\"%s\",\"Type\":\"PoE\"}' %s" % (text, REST_LOG))


def set_ports(ports, on):
    body = json.dumps([{"portNo": n, "enable": on} for n in ports])
    switch.out("curl -s -o /dev/null -X PATCH -d '%s' http://127.0.0.1:8000/api/ports/poe" % body)


def restart(how):
    """Restarts the switch: "reboot" as its users do (the platform saves on
    the way down), "power" by ending the emulator as a power cut would."""
    ups = console_ups()
    if how == "reboot":
        switch.out("(sleep 1; reboot) > /dev/null 2>&1 &")
    else:
        os.kill(int(open(os.path.join(switch.state, "qemu.pid")).read()), signal.SIGKILL)
    check(switch.wait_down(60), "the switch goes down (%s)" % how)
    check(switch.wait_ready(180), "the switch comes up again (%s)" % how)
    check_eq(console_ups(), ups + 1, "one more boot (%s)" % how)


def console_ups():
    with open(os.path.join(switch.state, "console.log"), "rb") as f:
        return sum(1 for line in f if line.startswith(b"switch: up"))


def check_same(before, after, what):
    """after holds what before held; the log may have grown at its end."""
    for key in before:
        if key == "log":
            check_eq(after[key][:len(before[key])], before[key], "%s: the log's entries" % what)
        else:
            check_eq(after[key], before[key], "%s: %s" % (what, key))


def upload_config(text):
    path = os.path.join(work, "switch.cfg")
    with open(path, "w") as f:
        f.write(text)
    out = subprocess.run(["curl", "-s", "--max-time", "60", "-F", "file=@%s;filename=switch.cfg" % path,
                          switch.url("cgi-bin/data.cgi?cfg_upload")], stdout=subprocess.PIPE, check=True).stdout
    check_eq(json.loads(out)["cgi_res"]["errCode"], 0, "configuration stored")


def restart_keeps_state():
    """Tasks, the cron table, the time configuration, the stored
    configuration, port states and the log come back after a reboot, and
    the log says that the switch came up and with which firmware."""
    for task in TASKS:
        switch.out("Tasktimer add " + task)
    upload_config("hostname sw-kept\n" * 200)
    switch.out("echo %s | base64 -d > /tmp/timeConf && Tasktimer genTb" % berlin_time_conf())
    set_ports([3, 5, 52], False)
    post_log("before the restart")
    check(wait_saved(), "the state is saved within seconds")
    seconds = switch.out("a=$(cut -d' ' -f1 /proc/uptime); post() { curl -s -o /dev/null -X POST "
                         "-d '{\"Priority\": 5,\"Log\":\"timed\",\"Type\":\"PoE\"}' %s; }; post; "
                         "b=$(cut -d' ' -f1 /proc/uptime); state-keep save; c=$(cut -d' ' -f1 /proc/uptime); "
                         "echo $a $b $c; state-keep show" % REST_LOG)
    a, b, c = (float(x) for x in seconds.split()[:3])
    print("figure: one save of the state: %.2f s (%s)" % (c - b, " / ".join(seconds.splitlines()[1:])))
    print("figure: the platform's look for changes (every 2 s): %s" % switch.out(
        "f=$(grep '^/' /etc/state-keep.files); a=$(cut -d' ' -f1 /proc/uptime); for i in 1 2 3 4 5 6 7 8 9 10; do "
        "stat -c '%n %i %s %y' $f > /dev/null 2>&1; done; b=$(cut -d' ' -f1 /proc/uptime); "
        "echo \"$a $b\" | awk '{ printf \"%.0f ms each\", ($2 - $1) * 100 }'"))
    before = kept()
    check_in("hostname sw-kept", switch.out("head -n 1 /tmp/Config.conf"), "configuration in place")
    check_eq([p["portNo"] for p in before["ports"] if not p["enable"]], [3, 5, 52], "ports off before")
    restart("reboot")
    after = kept()
    check_same(before, after, "after a reboot")
    check_eq([e[2:] for e in after["log"][len(before["log"]):]],
             [("Switch up, firmware %s." % switch.out("cat /etc/firmware_version").strip(), "System")],
             "the log's entry for the boot")
    ups = [line for line in open(os.path.join(switch.state, "console.log"), "rb") if line.startswith(b"switch: up")]
    print("figure: boot with the state restored: page answers %s s after qemu started; %s" % (
        open(os.path.join(switch.state, "boot-seconds")).read().strip(), ups[-1].decode().strip()))


def power_cut_keeps_last_whole_save():
    """A save cut short leaves its copy broken: after a power cut the switch
    comes back with the save before it. Without a cut, a power cut loses
    nothing that was saved."""
    post_log("saved before the cut")
    check(wait_saved(), "first state saved")
    saved = kept()
    switch.out("Tasktimer add lost-in-the-cut 1 5 00:11:22:33:44:55 1,0 1,0 0:1:1:1:1")
    set_ports([7], False)
    check(wait_saved(), "second state saved")
    show = switch.out("state-keep show")
    newest = max((int(line.split()[3].rstrip(",")), int(line.split()[1].rstrip(":")))
                 for line in show.splitlines() if "whole" in line)[1]
    # The newest copy's payload half written over, as a cut in its save
    # would leave it.
    switch.out("head -c 64 /dev/urandom | dd of=/dev/vda bs=1 seek=$((0x5100000 + %d * 7864320 + 65536 + 16)) "
               "conv=notrunc,fsync 2>/dev/null; sync" % newest)
    check_in("copy %d: seq" % newest, switch.out("state-keep show"), "the newest copy still has its header")
    check_in("broken", switch.out("state-keep show"), "and is seen broken")
    restart("power")
    check_same(saved, kept(), "after a cut save and a power cut")
    check("lost-in-the-cut" not in switch.out("Tasktimer show"), "the cut save's task is not back")
    # The next save goes to the broken copy; the other one stays.
    post_log("after the cut")
    check(wait_saved(), "saved again")
    check_eq(switch.out("state-keep show").count("whole"), 2, "both copies whole again")
    before = kept()
    restart("power")
    check_same(before, kept(), "after a power cut with the state saved")


def upgrade_keeps_state():
    """An upgrade from the page boots the new firmware with every task, the
    stored configuration, the port states and the log as they were."""
    image = os.path.join(work, "upgrade.img")
    env = dict(os.environ, PATH=os.path.join(os.environ["DEVICE_STAGE"], "bin") + ":" + os.environ["PATH"])
    subprocess.run([os.path.join(SRC, "devsim/make-firmware"), "--version", "1.2.3", "--out", image,
                    "--system", os.path.join(BUILD, "system")], env=env, check=True, stdout=subprocess.DEVNULL)
    check(wait_saved(), "saved")
    before = kept()
    ups = console_ups()
    out = subprocess.run(["curl", "-s", "--max-time", "300", "-F", "file=@%s;filename=upgrade.img" % image,
                          switch.url("cgi-bin/data.cgi?image_upload")], stdout=subprocess.PIPE, check=True).stdout
    check_eq(json.loads(out)["cgi_res"]["errCode"], 0, "image uploaded")
    check_eq(json.loads(get("cgi-bin/data.cgi?image_check"))["cgi_res"]["errCode"], 0, "image checked")
    check(switch.wait_down(300), "the upgrade restarts the switch")
    check(switch.wait_ready(300), "the switch comes up with the new firmware")
    check_eq(console_ups(), ups + 1, "one more boot")
    check_eq(json.loads(get("cgi-bin/device.cgi"))["firmware"], "1.2.3", "the new firmware runs")
    check_same(before, kept(), "after the upgrade")


def crond_started(name):
    """The seconds of the schedule's starts of task name, from the page's helper."""
    text = get("cgi-bin/schedule.cgi?runs").decode()
    return [int(line.split(" ", 1)[0]) for line in text.splitlines() if line.split(" ", 1)[1:] == [name]]


def reboot_task_keeps_schedule():
    """A reboot task fires; the switch comes back with every task, the
    reboot task among them, and with its ports as they were."""
    # 1 July 2030, 00:02 UTC (no time zone): far from the real clock, which
    # the switch has again after the reboot, so the task fires once.
    switch.out("dd if=/dev/zero of=/tmp/timeConf bs=340 count=1 2>/dev/null")
    switch.out("Tasktimer add reboot-now 1 7 00:11:22:33:44:55 0,0 0,0 2:0:1:2:40")
    check_in("2 0 1 7 * Tasktimer exec 'reboot-now' 0", switch.out("crontab -l"), "the reboot task's line")
    check(wait_saved(), "saved")
    before = kept()
    ups = console_ups()
    switch.set_clock(calendar.timegm((2030, 7, 1, 0, 0, 5)))
    check(switch.wait_down(200), "the reboot task takes the switch down")
    check(switch.wait_ready(180), "the switch comes up again")
    check_eq(console_ups(), ups + 1, "one more boot")
    after = kept()
    check_same(before, after, "after the reboot task")
    check_in("Reboot device as scheduled", [e[2] for e in after["log"]], "the reboot task's log entry")
    switch.out("Tasktimer del reboot-now")


def dst_change_rewrites_table():
    """With the switch's zone at UTC+1 and the clock just before daylight
    saving starts, the platform's chkdls rewrites the cron table when it
    starts, and the tasks at 03:02 local fire at 01:02 UTC, not at 02:02.
    crond's log names them, with their times, for the page, and stays small."""
    start = calendar.timegm((2027, 3, 28, 1, 0, 0))  # 02:00 standard time, last Sunday of March
    names = ["dst-%d" % n for n in range(5)]
    switch.out("echo %s | base64 -d > /tmp/timeConf" % berlin_time_conf())
    switch.set_clock(start - 40)
    for name in names:
        switch.out("Tasktimer add %s 1 5 00:11:22:33:44:55 1,0 1,0 2:3:1:1:7f" % name)
    check_in("2 2 * * 0,1,2,3,4,5,6 Tasktimer exec 'dst-0' 0", switch.out("crontab -l"),
             "before the change: 03:02 local is 02:02 UTC")
    log_before = int(switch.out("stat -c %s /tmp/log/crond.log 2>/dev/null || echo 0"))
    records_before = int(switch.out("wc -l < /tmp/devsim/rest-requests.jsonl"))
    end = time.monotonic() + 60
    table = ""
    while time.monotonic() < end and "2 1 * * 0,1,2,3,4,5,6 Tasktimer exec 'dst-0' 0" not in table:
        time.sleep(2)
        table = switch.out("crontab -l")
    check_in("2 1 * * 0,1,2,3,4,5,6 Tasktimer exec 'dst-0' 0", table, "after the change: 03:02 local is 01:02 UTC")
    check_eq(switch.out("head -c 8 /tmp/app/dlsConf | tr -d '\\000'"), "on", "daylight saving on")
    fired = []
    end = time.monotonic() + 240
    while time.monotonic() < end and len(fired) < len(names):
        time.sleep(3)
        records = switch.out("tail -n +%d /tmp/devsim/rest-requests.jsonl" % (records_before + 1))
        fired = [r for r in (json.loads(line) for line in records.splitlines()) if r["method"] == "PATCH"]
    check_eq(len(fired), len(names), "every task fired")
    check(all(start + 120 <= r["time"] < start + 180 for r in fired),
          "fired at 01:02 UTC, 03:02 local: %r" % [r["time"] - start for r in fired])
    runs = crond_started("dst-3")
    check(runs and start + 120 <= runs[-1] < start + 180, "the page's helper sees the start: %r" % runs)
    crond_log = switch.out("cat /tmp/log/crond.log")
    check("% Total" not in crond_log, "no progress meters in crond's log")
    grown = int(switch.out("stat -c %s /tmp/log/crond.log")) - log_before
    print("figure: crond's log grew %d bytes for %d fired tasks (%d each)" % (grown, len(names), grown // len(names)))
    for name in names:
        switch.out("Tasktimer del " + name)


if __name__ == "__main__":
    run_booted(switch, [restart_keeps_state, power_cut_keeps_last_whole_save, reboot_task_keeps_schedule,
                        upgrade_keeps_state, dst_change_rewrites_table],
               "first boot (empty data partition) to a page that answers", work)

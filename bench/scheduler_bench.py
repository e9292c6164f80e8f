"""Runs inside the device sandbox (see scheduler_bench.sh)."""
import os
import subprocess
import statistics
import tempfile
import time

TASKS = 1000
ROUNDS = 30
DB = "/tmp/app/cron/Tasktimer.db"


def setup():
    os.makedirs("/tmp/app/cron/crontabs", exist_ok=True)
    # crontab's spool on a private tmpfs: the real crontab writes there.
    subprocess.run(["mount", "-t", "tmpfs", "bench-spool", "/var/spool"], check=True)
    os.makedirs("/var/spool/cron/crontabs")
    subprocess.run(["Tasktimer", "show"], stdout=subprocess.DEVNULL, check=True)  # creates the table
    rows = ",".join(
        "('task_%04d',1,%d,'00:11:22:33:44:55,66:77:88:99:aa:bb','%x,0','ffff,0','%d:%d:%d:%d:%x',0)"
        % (i, 3 + i % 5, i, i % 60, i % 24, 1 + i % 28, 1 + i % 2, 1 + i % 0xfff) for i in range(TASKS))
    sql = ("INSERT INTO schedule_task(name,enable,action,mac_list,status,status_mask,period,exec_status) "
           "VALUES " + rows + ";")
    subprocess.run(["sqlite3", DB, sql], check=True)


def seconds(*commands):
    """Median wall time of each command (argv, env), output to /dev/null.
    The commands take turns, so that a busy machine slows them alike."""
    times = [[] for _ in commands]
    for round in range(ROUNDS + 1):
        for (argv, env), spent in zip(commands, times):
            start = time.perf_counter()
            subprocess.run(argv, stdout=subprocess.DEVNULL, env=env, check=True)
            if round:  # the first round warms the caches
                spent.append(time.perf_counter() - start)
    return [statistics.median(t) for t in times]


def main():
    setup()
    # BusyBox's sh runs its own crontab applet whatever PATH says; with the
    # host's dash as /bin/sh (one more overlay layer, private to the sandbox)
    # PATH decides, so crontab can be /bin/true for one run and BusyBox's
    # crontab for the other.
    layer = tempfile.mkdtemp(dir="/tmp")
    os.symlink("/usr/bin/dash", os.path.join(layer, "sh"))
    subprocess.run(["mount", "-t", "overlay", "-o", "lowerdir=%s:/usr/bin" % layer, "bench-bin", "/usr/bin"],
                   check=True)
    stubs = tempfile.mkdtemp(dir="/tmp")
    os.symlink("/bin/true", os.path.join(stubs, "crontab"))
    stubbed = dict(os.environ, PATH=stubs + ":" + os.environ["PATH"])
    true, show, dump, gen, real = seconds(
        (["/bin/true"], None), (["Tasktimer", "show"], None), (["sqlite3", DB, ".dump"], None),
        (["Tasktimer", "genTb"], stubbed), (["Tasktimer", "genTb"], None))
    lines = sum(1 for _ in open("/tmp/app/cron/crontabs/crontab_cfg"))
    print("%d tasks, median of %d runs" % (TASKS, ROUNDS))
    print("  /bin/true (a process start)  %7.2f ms" % (true * 1000))
    print("  Tasktimer show               %7.2f ms" % (show * 1000))
    print("  sqlite3 DB .dump             %7.2f ms" % (dump * 1000))
    print("  show / dump                  %7.2f   (goal: at most 2)" % (show / dump))
    print("  Tasktimer genTb              %7.2f ms   (%d cron lines, crontab stubbed to /bin/true)"
          % (gen * 1000, lines))
    print("  genTb / dump                 %7.2f" % (gen / dump))
    print("  Tasktimer genTb              %7.2f ms   (BusyBox crontab installing the table)" % (real * 1000))


main()

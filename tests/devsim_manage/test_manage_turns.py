"""manage.cgi under pressure, inside the device sandbox: changes that are cut
(by the bound, or by a kill) never lose the task, concurrent changes take
turns and each answer tells what happened, and a bound ends everything a
request started."""
import contextlib
import fcntl
import os
import random
import signal
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scheduler"))
from device import CRONTAB_DIR, TASK_DIR, SilentService, parse_json, store_task, tasktimer  # noqa: E402
from test_manage import TASK, finish, fresh_with_rest, names, ok, request, start_request  # noqa: E402
from testlib import files, sandbox  # noqa: E402
from testlib.checks import check, check_eq, check_in, each_case, run_tests  # noqa: E402

# The endpoint's bound of one Tasktimer run, in seconds.
RUN_BOUND = 30


def stored(name):
    """The stored task of that name as the export shows it, or None."""
    rows = parse_json(tasktimer("json", "output")[1], "json") or {"schedule_list": []}
    return next((t for t in rows["schedule_list"] if t["na"] == name), None)


@contextlib.contextmanager
def cron_turn_held():
    """The cron table's turn held here, as a run of genTb stalled in crontab
    holds it: every change waits in its genTb. The block gets a function
    that lets the turn go early."""
    holder = os.open(CRONTAB_DIR, os.O_RDONLY | os.O_DIRECTORY)
    fcntl.flock(holder, fcntl.LOCK_EX)
    held = [True]

    def release():
        if held[0]:
            os.close(holder)
            held[0] = False
    try:
        yield release
    finally:
        release()


def processes():
    """(pid, argv) of every other process of the sandbox."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) in (os.getpid(), 1):
            continue
        try:
            with open("/proc/%s/cmdline" % entry, "rb") as f:
                argv = f.read().split(b"\0")
        except OSError:
            continue
        if argv and argv[0]:
            found.append((int(entry), argv))
    return found


def tasktimer_doing(word):
    """The pid of a running "Tasktimer <word>", or None (under qemu its
    command line begins with the emulator's)."""
    for pid, argv in processes():
        for i in range(len(argv) - 1):
            if argv[i].endswith(b"Tasktimer") and argv[i + 1] == word.encode():
                return pid
    return None


LEFT_WORDS = (b"sleep", b"curl", b"Tasktimer", b"manage.cgi")


def left_over():
    """The processes a request may have started that still run; each is
    ended, so that the next case starts clean."""
    left = [(pid, b" ".join(argv).decode("utf-8", "replace")) for pid, argv in processes()
            if any(w in part for part in argv for w in LEFT_WORDS)]
    for pid, _ in left:
        try:
            os.kill(pid, signal.SIGKILL)
        except OSError:
            pass
    return left


def a_change_cut_by_the_bound_keeps_the_task(recorder):
    ok(dict(TASK, cmd="add", name="kept"), "add")
    with cron_turn_held() as release:
        began = time.monotonic()
        running = start_request(dict(TASK, cmd="mod", original="kept", name="kept", period="5:6:1:1:7f"))
        # The turn is held past the bound, so that the change is cut inside
        # Tasktimer's mod, after its delete; then let go.
        files.wait_for(lambda: running.poll() is not None, RUN_BOUND + 10)
        release()
        code, answer, raw = finish(running)
    row = stored("kept")
    print("mod with the cron table busy: %r, task %s" % (answer, "kept" if row else "lost"))
    check(row is not None, "the task is still there after %.0f s: %s" % (time.monotonic() - began, raw[-300:]))
    if row and answer:
        want = "5:6:1:1:7f" if answer["ok"] else TASK["period"]
        check_eq(row["pi"], want, "the task is as the answer says: " + answer["message"])
        if not answer["ok"]:
            check_in("put back", answer["message"], "the answer says the task was put back")
    check_eq(left_over(), [], "nothing of the cut change is left")


def killed_changes_keep_the_task(recorder):
    # Tasktimer's mod killed at random moments, between its delete and its
    # add among them (the cron table's turn is held, so it waits there).
    rng = random.Random(22)
    rounds, lost, untrue = 8, 0, 0
    for n in range(rounds):
        old, new = "%d:3:1:1:7f" % n, "%d:4:1:1:7f" % n
        tasktimer("del", "k")
        tasktimer("add", "k", "1", "6", "", "f,0", "f,0", old)
        with cron_turn_held() as release:
            running = start_request(dict(TASK, cmd="mod", original="k", name="k", period=new))
            files.wait_for(lambda: tasktimer_doing("mod") is not None, 30, step=0.01)
            time.sleep(rng.uniform(0, 1.5))
            pid = tasktimer_doing("mod")
            if pid:
                os.kill(pid, signal.SIGKILL)
            release()
            code, answer, raw = finish(running)
        row = stored("k")
        if row is None:
            lost += 1
        elif answer and row["pi"] != (new if answer["ok"] else old):
            untrue += 1
    print("killed mods: %d of %d lost the task, %d answers untrue" % (lost, rounds, untrue))
    check_eq((lost, untrue), (0, 0), "no task lost, no untrue answer")
    check_eq(left_over(), [], "nothing of the killed changes is left")


def at_once(bodies):
    """The requests started together; their answers, in order."""
    began = time.monotonic()
    running = [start_request(b) for b in bodies]
    answers = [finish(r)[1] or {"ok": None, "message": ""} for r in running]
    print("%d requests at once took %.1f s" % (len(bodies), time.monotonic() - began))
    return answers


def concurrent_changes_take_turns(recorder):
    count = 20
    ok(dict(TASK, cmd="add", name="one"), "add")
    answers = at_once([dict(TASK, cmd="mod", original="one", name="r%d" % i) for i in range(count)])
    winners = [a for a in answers if a["ok"]]
    print("%d concurrent renames: %d answered success, %d tasks left" % (count, len(winners), len(names())))
    check_eq(len(winners), 1, "one rename wins: %r" % answers[:3])
    for a in answers:
        if not a["ok"]:
            check_in("no task", a["message"], "the other renames find no task")
    check_eq(len(names()), 1, "one task is left: %r" % names())

    answers = at_once([dict(TASK, cmd="add", name="same", period="%d:22:1:1:3e" % i) for i in range(count)])
    won = [i for i, a in enumerate(answers) if a["ok"]]
    print("%d concurrent adds of one name: %d answered success" % (count, len(won)))
    check_eq(len(won), 1, "one add wins")
    for a in answers:
        if not a["ok"]:
            check_in("exists already", a["message"], "the other adds hear that the name exists")
    row = stored("same")
    check(row is not None and won and row["pi"] == "%d:22:1:1:3e" % won[0], "the winner's task is stored")

    answers = at_once([dict(TASK, cmd="mod", original="same", name="same", period="%d:23:1:1:3e" % i)
                       for i in range(count)])
    refused = [a["message"] for a in answers if not a["ok"]]
    print("%d concurrent mods: %d refused" % (count, len(refused)))
    check_eq(refused, [], "every mod is carried out in its turn")
    row = stored("same")
    check(row is not None and row["pi"] in ["%d:23:1:1:3e" % i for i in range(count)], "the task is there")


def a_run_ends_all_it_started(recorder):
    # A service that never answers: the task's requests give up on their own.
    recorder.close()
    with SilentService():
        ok(dict(TASK, cmd="add", name="silent", action="5"), "add")
        code, answer, raw = request({"cmd": "run", "name": "silent"})
        left = left_over()
        print("run against a silent service: %r, %d processes left" % (answer, len(left)))
        check_eq(left, [], "nothing of the run is left")

    # Processes a task leaves behind, and one that outlasts the bound: a
    # task file placed under a name (action 1 runs it as it stands).
    cases = [("in the background", "sleep 301 &"),
             ("in a session of its own", "setsid sleep 302 &"),
             ("outlasting the bound", "sleep 303 & setsid sleep 304 & exec sleep 305")]
    if sandbox.ARCH == "host":
        # Found only where the kernel hands the orphans to the endpoint:
        # qemu-user refuses to make it their reaper.
        cases.append(("with a clean environment", "env -i setsid sleep 306 &"))

    def case(what, script):
        store_task("placed", 1, 1, "", "1,0", "1,0")
        files.write(TASK_DIR + "/placed", script)
        answer = request({"cmd": "run", "name": "placed"})[1]
        if "bound" in what:
            check_in("stopped", answer and answer["message"] or "", "the answer says the run was stopped")
        left = left_over()
        print("a child %s: %r, %d processes left" % (what, answer, len(left)))
        check_eq(left, [], "a child " + what + " is ended")
        tasktimer("del", "placed")
    each_case(cases, case)


if __name__ == "__main__":
    sandbox.require()
    run_tests([a_change_cut_by_the_bound_keeps_the_task, killed_changes_keep_the_task,
               concurrent_changes_take_turns, a_run_ends_all_it_started], fresh_with_rest)

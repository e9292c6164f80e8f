"""The client call Zt_System_Client_Exec_Process, through a small caller."""
import fcntl
import os
import select
import socket
import subprocess
import sys
import time

from exec_support import (ADDRESS, AS_NOBODY, CLIENT_TOOL, CROWDER, FDS_TO_FILE, SERVER,
                          SILENT_CONNECTOR, TURN_SQUATTER, TURN_TOOL, as_nobody, chosen_tests,
                          hold_turn,
                          pattern, parse_calls, print_bytes_script, run_client)
from testlib import programs, sandbox
from testlib.checks import check, check_eq, run_tests
from testlib.files import read_text, remove, wait_for

# A device path anyone may take first.
PLANTED = "/tmp/zt_system_exec.lock"


def servers_running():
    """Pids of live (not zombie) server processes in the sandbox."""
    pids = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        stat = read_text("/proc/%s/stat" % pid)
        if stat is None:
            continue
        comm, state = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2]
        if comm == "zt_system_exec" and state != "Z":
            pids.append(int(pid))
    return pids


def exit_code_and_output_come_back():
    check_eq(run_client("/bin/sh", "sh", "-c", "echo seven; exit 7"), [(7, "seven\n")], "exit 7")
    check_eq(run_client("/bin/sh", "sh", "-c", print_bytes_script(1030)),
             [(0, pattern(1008))], "1030 bytes")
    check_eq(servers_running(), [], "no server left running")


def input_reaches_the_program():
    check_eq(run_client("-i", "to stdin", "/bin/cat", "cat"), [(0, "to stdin")], "input")


def no_output_wanted():
    check_eq(run_client("-n", "/bin/sh", "sh", "-c", FDS_TO_FILE), [(0, None)], "call")
    check_eq(read_text("/tmp/fds"), "/dev/null /dev/null\n", "standard output and error")


def output_must_fit_with_its_nul():
    check_eq(run_client("-b", "5", "/bin/echo", "echo", "-n", "hello"), [(1, "")], "5 bytes")
    check_eq(run_client("-b", "6", "/bin/echo", "echo", "-n", "hello"), [(0, "hello")], "6 bytes")


def argument_limits():
    # 29 reach the program; 30 are refused by the server; 31 never leave.
    check_eq(run_client("/bin/echo", "echo", *(["a"] * 27), "z"),
             [(0, "a " * 27 + "z\n")], "29 arguments")
    check_eq(run_client("/bin/echo", "echo", *(["a"] * 29)), [(-1, None)], "30 arguments")
    check_eq(run_client("/bin/echo", "echo", *(["a"] * 30)), [(1, "")], "31 arguments")
    check_eq(run_client("/bin/echo"), [(-1, None)], "no arguments")


def missing_server_fails_and_frees_the_semaphore():
    # A server program that is not executable, for this test only.
    subprocess.run(["mount", "--bind", "/dev/null", SERVER], check=True)
    try:
        calls = run_client("-r", "2", "/bin/echo", "echo", "x")
    finally:
        subprocess.run(["umount", SERVER], check=True)
    check_eq(calls, [(1, ""), (1, "")], "calls without a server")
    check_eq(run_client("/bin/echo", "echo", "x"), [(0, "x\n")], "the next call")


def two_threads_run_one_after_the_other():
    script = "echo start >>/tmp/order; sleep 0.2; echo end >>/tmp/order"
    check_eq(run_client("-t", "/bin/sh", "sh", "-c", script), [(0, ""), (0, "")], "calls")
    check_eq(read_text("/tmp/order"), "start\nend\nstart\nend\n", "order")


def calls_from_many_processes_take_turns():
    callers = [subprocess.Popen([CLIENT_TOOL, "/bin/echo", "echo", str(i)],
                                stdout=subprocess.PIPE) for i in range(30)]
    results = [parse_calls(p.communicate(timeout=120)[0]) for p in callers]
    check_eq(results, [[(0, "%d\n" % i)] for i in range(30)], "30 callers")
    check_eq(servers_running(), [], "no server left running")


def a_call_waits_for_the_turn_of_another_process():
    held = hold_turn()
    try:
        caller = subprocess.Popen([CLIENT_TOOL, "/bin/echo", "echo", "later"],
                                  stdout=subprocess.PIPE)
        time.sleep(1)
        check(caller.poll() is None, "the call went on without its turn")
        check_eq(servers_running(), [], "no server while the turn is held")
    finally:
        held.close()
    check_eq(parse_calls(caller.communicate(timeout=60)[0]), [(0, "later\n")], "the call")


def a_turn_not_given_is_waited_for_only_the_bound():
    # A holder of the caller's own user may keep the turn: after the bound
    # the call goes on without it. A holder that ends frees the turn at once.
    def take(wait_ms):
        word, waited = programs.run([TURN_TOOL, str(wait_ms)], timeout=30).out.rsplit(" ", 1)
        return word, int(waited)
    held = hold_turn()
    word, waited = take(1000)
    check_eq(word, "not taken", "while held")
    check(1000 <= waited < 5000, "gave up after %d ms" % waited)
    held.close()
    holder = subprocess.Popen([TURN_TOOL, "0"], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    check_eq(holder.stdout.readline().split()[0], b"taken", "a free turn")
    check_eq(take(0)[0], "not taken", "held by another process")
    holder.kill()
    holder.wait()
    check_eq(take(5000)[0], "taken", "after the holder was killed")


def a_planted_file_denies_nothing():
    # Whatever stands at a device path, even a file held locked, the call
    # goes on at once; a link is never followed.
    def held_file():
        with open(PLANTED, "w"):
            pass
        holder = open(PLANTED)
        fcntl.flock(holder, fcntl.LOCK_EX)
        return holder
    plants = (("symlink", lambda: os.symlink("/tmp/elsewhere", PLANTED)),
              ("fifo", lambda: os.mkfifo(PLANTED)),
              ("directory", lambda: os.mkdir(PLANTED)),
              ("locked file", held_file))
    for what, plant in plants:
        remove(PLANTED)
        kept = plant()
        try:
            check_eq(run_client("/bin/echo", "echo", "x", timeout=20), [(0, "x\n")], what)
            check(not os.path.exists("/tmp/elsewhere"), what + ": the link was followed")
        finally:
            if kept:
                kept.close()
    remove(PLANTED)


def a_caller_during_a_silent_connection_succeeds():
    # A process of the same user that connects as soon as a server listens
    # and then sends nothing may take the server a call has just started;
    # the call is still served. Ten rounds, each with a fresh connector.
    served = hostile = 0
    for _ in range(10):
        silent = subprocess.Popen([programs.PYTHON3, "-c", SILENT_CONNECTOR],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        time.sleep(0.2)  # trying already
        try:
            calls = run_client("/bin/echo", "echo", "served", timeout=30)
            served += calls == [(0, "served\n")]
            if select.select([silent.stdout], [], [], 0.5)[0]:
                hostile += silent.stdout.readline() == b"connected\n"
        finally:
            silent.kill()
            silent.wait()
        check(wait_for(lambda: servers_running() == [], 10), "no server left running")
    print("silent connections: %d of 10 took a server; %d of 10 calls served" % (hostile, served))
    check_eq(served, 10, "calls served")
    check(hostile > 0, "no connection was silent in time: the rounds proved nothing")

    # A server already held by a silent connection is replaced.
    server = subprocess.Popen([SERVER], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    silent = subprocess.Popen([programs.PYTHON3, "-c", SILENT_CONNECTOR],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        check_eq(silent.stdout.readline(), b"connected\n", "the silent connection")
        check_eq(run_client("/bin/echo", "echo", "served", timeout=30), [(0, "served\n")],
                 "call while a server is held")
    finally:
        silent.kill()
        silent.wait()
        server.wait(timeout=10)


def a_call_is_served_while_another_user_crowds_the_server():
    # A process of another user connects to each new server as soon as it
    # listens: the server refuses it and goes on waiting for its own caller.
    crowd = as_nobody(CROWDER, "300")
    served = 0
    try:
        time.sleep(0.2)  # trying already
        for _ in range(10):
            served += run_client("/bin/echo", "echo", "served", timeout=30) == [(0, "served\n")]
        crowded = select.select([crowd.stdout], [], [], 0.5)[0] != []
    finally:
        crowd.kill()
        crowd.wait()
    check(crowded and crowd.stdout.readline() == b"connected\n", "the other user never connected")
    print("another user crowding the server: %d of 10 calls served" % served)
    check_eq(served, 10, "calls served")
    check(wait_for(lambda: servers_running() == [], 20), "no server left running")


def squatted_turn(how):
    squatter = as_nobody(TURN_SQUATTER, how)
    check_eq(squatter.stdout.readline(), b"holding\n", how + ": the other user holds the turn")
    return squatter


def release(squatter):
    squatter.kill()
    squatter.wait()


def a_turn_held_by_another_user_is_not_waited_for():
    # Only a turn held by the caller's own user or root is waited for; one
    # whose holder cannot be told is given up after a moment.
    for how in ("listening", "bound", "full"):
        squatter = squatted_turn(how)
        try:
            start = time.monotonic()
            calls = run_client("/bin/echo", "echo", "x", timeout=40)
            took = time.monotonic() - start
        finally:
            release(squatter)
        print("turn %s by another user: one call took %.2f s" % (how, took))
        check_eq(calls, [(0, "x\n")], how + ": the call")
        check(took < 10, how + ": the call took %.1f s" % took)


def calls_without_a_turn_leave_each_other_alone():
    # With the turn squatted, 4 callers of 2 calls each run at once without
    # it: no call ends the server of another, so every program that ran
    # answers its real result.
    script = "echo ran >>/tmp/ran.$0; sleep 0.3; echo $0"
    squatter = squatted_turn("listening")
    try:
        callers = [subprocess.Popen([CLIENT_TOOL, "-r", "2", "/bin/sh", "sh", "-c", script,
                                     str(i)], stdout=subprocess.PIPE) for i in range(4)]
        results = [parse_calls(p.communicate(timeout=280)[0]) for p in callers]
    finally:
        release(squatter)
    wrong = served = 0
    for i, calls in enumerate(results):
        ran = (read_text("/tmp/ran.%d" % i) or "").count("ran\n")
        right = calls.count((0, "%d\n" % i))
        wrong += ran - right
        served += right
    print("turn squatted, 4 callers of 2 calls: %d of 8 served, %d wrong results" % (served, wrong))
    check_eq(wrong, 0, "programs that ran without their real result")
    check_eq(served, 8, "calls served")
    check(wait_for(lambda: servers_running() == [], 20), "no server left running")


def a_server_that_never_takes_the_call_fails_it_in_time():
    # A listener on the service's name that accepts nothing, its queue full:
    # the call fails within seconds instead of waiting in its connect.
    squatter = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    squatter.bind(ADDRESS)
    squatter.listen(0)
    queued = []
    try:
        while len(queued) < 5:
            c = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
            c.setblocking(False)
            queued.append(c)
            c.connect(ADDRESS)
    except BlockingIOError:
        pass
    try:
        start = time.monotonic()
        check_eq(run_client("/bin/echo", "echo", "x", timeout=30), [(1, "")], "the call")
        check(time.monotonic() - start < 20, "the call took %.1f s" % (time.monotonic() - start))
        check_eq(servers_running(), [], "no server left running")
    finally:
        for c in queued:
            c.close()
        squatter.close()


def a_server_left_running_is_replaced():
    hanging = subprocess.Popen(["sh", "-c", "exec %s" % SERVER])
    time.sleep(0.1)
    check_eq(run_client("/bin/echo", "echo", "fresh"), [(0, "fresh\n")], "the call")
    status = hanging.wait(timeout=60)
    check(status < 0, "the old server was ended by the kill command (status %d)" % status)


def server_of_another_user_is_refused():
    squatter = (
        "import socket, sys\n"
        "s = socket.socket(socket.AF_UNIX)\n"
        "s.bind(b'\\0system_exec_process'.ljust(108, b'\\0'))\n"
        "s.listen(1)\n"
        "print('listening', flush=True)\n"
        "c, _ = s.accept()\n"
        "c.settimeout(5)\n"
        "try:\n"
        "    got = c.recv(2000)\n"
        "except OSError:\n"
        "    got = b''\n"
        "print(repr(got), flush=True)\n")
    fake = subprocess.Popen(AS_NOBODY + [programs.PYTHON3, "-c", squatter],
                            stdout=subprocess.PIPE)
    try:
        check_eq(fake.stdout.readline(), b"listening\n", "the other user's server listens")
        check_eq(run_client("/bin/echo", "echo", "secret"), [(1, "")], "the call")
        check_eq(fake.stdout.readline(), b"b''\n", "the other user's server was told nothing")
    finally:
        fake.kill()
        fake.wait()


if __name__ == "__main__":
    # The sandbox's first process reaps the servers the client call leaves
    # behind, as the device's init does.
    sandbox.enter()
    run_tests(chosen_tests(sys.argv[1:], [
        exit_code_and_output_come_back,
        input_reaches_the_program,
        no_output_wanted,
        output_must_fit_with_its_nul,
        argument_limits,
        missing_server_fails_and_frees_the_semaphore,
        two_threads_run_one_after_the_other,
        calls_from_many_processes_take_turns,
        a_call_waits_for_the_turn_of_another_process,
        a_turn_not_given_is_waited_for_only_the_bound,
        a_planted_file_denies_nothing,
        a_caller_during_a_silent_connection_succeeds,
        a_call_is_served_while_another_user_crowds_the_server,
        a_turn_held_by_another_user_is_not_waited_for,
        calls_without_a_turn_leave_each_other_alone,
        a_server_that_never_takes_the_call_fails_it_in_time,
        a_server_left_running_is_replaced,
        server_of_another_user_is_refused,
    ]))

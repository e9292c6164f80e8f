"""The client call Zt_System_Client_Exec_Process, through a small caller."""
import fcntl
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exec_support import (AS_NOBODY, CLIENT_TOOL, FDS_TO_FILE, SERVER, SYSTEM_PYTHON, pattern,
                          parse_calls, print_bytes_script, read_file, run_client, start_server)

LOCK = "/tmp/zt_system_exec.lock"


def servers_running():
    """Pids of live (not zombie) server processes in the sandbox."""
    pids = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        try:
            stat = read_file("/proc/%s/stat" % pid)
        except OSError:
            continue
        comm, state = stat[stat.index("(") + 1:stat.rindex(")")], stat[stat.rindex(")") + 2]
        if comm == "zt_system_exec" and state != "Z":
            pids.append(int(pid))
    return pids


class ClientTest(unittest.TestCase):
    def test_exit_code_and_output_come_back(self):
        calls = run_client("/bin/sh", "sh", "-c", "echo seven; exit 7")
        self.assertEqual(calls, [(7, "seven\n")])
        calls = run_client("/bin/sh", "sh", "-c", print_bytes_script(1030))
        self.assertEqual(calls, [(0, pattern(1008))])
        self.assertEqual(servers_running(), [])

    def test_input_reaches_the_program(self):
        calls = run_client("-i", "to stdin", "/bin/cat", "cat")
        self.assertEqual(calls, [(0, "to stdin")])

    def test_no_output_wanted(self):
        script = FDS_TO_FILE
        calls = run_client("-n", "/bin/sh", "sh", "-c", script)
        self.assertEqual(calls, [(0, None)])
        self.assertEqual(read_file("/tmp/fds"), "/dev/null /dev/null\n")

    def test_output_must_fit_with_its_nul(self):
        self.assertEqual(run_client("-b", "5", "/bin/echo", "echo", "-n", "hello"), [(1, "")])
        self.assertEqual(run_client("-b", "6", "/bin/echo", "echo", "-n", "hello"),
                         [(0, "hello")])

    def test_argument_limits(self):
        # 29 reach the program; 30 are refused by the server; 31 never leave.
        self.assertEqual(run_client("/bin/echo", "echo", *(["a"] * 27), "z"),
                         [(0, "a " * 27 + "z\n")])
        self.assertEqual(run_client("/bin/echo", "echo", *(["a"] * 29)), [(-1, None)])
        self.assertEqual(run_client("/bin/echo", "echo", *(["a"] * 30)), [(1, "")])
        self.assertEqual(run_client("/bin/echo"), [(-1, None)])  # no arguments

    def test_missing_server_fails_and_frees_the_semaphore(self):
        # A server program that is not executable, for this test only.
        subprocess.run(["mount", "--bind", "/dev/null", SERVER], check=True)
        try:
            calls = run_client("-r", "2", "/bin/echo", "echo", "x")
        finally:
            subprocess.run(["umount", SERVER], check=True)
        self.assertEqual(calls, [(1, ""), (1, "")])
        self.assertEqual(run_client("/bin/echo", "echo", "x"), [(0, "x\n")])

    def test_two_threads_run_one_after_the_other(self):
        script = "echo start >>/tmp/order; sleep 0.2; echo end >>/tmp/order"
        calls = run_client("-t", "/bin/sh", "sh", "-c", script)
        self.assertEqual(calls, [(0, ""), (0, "")])
        self.assertEqual(read_file("/tmp/order"), "start\nend\nstart\nend\n")

    def test_calls_from_many_processes_take_turns(self):
        callers = [subprocess.Popen([CLIENT_TOOL, "/bin/echo", "echo", str(i)],
                                    stdout=subprocess.PIPE) for i in range(30)]
        results = [parse_calls(p.communicate(timeout=120)[0]) for p in callers]
        self.assertEqual(results, [[(0, "%d\n" % i)] for i in range(30)])
        self.assertEqual(servers_running(), [])

    def test_a_call_waits_for_the_turn_of_another_process(self):
        with open(LOCK, "a") as held:
            fcntl.flock(held, fcntl.LOCK_EX)
            caller = subprocess.Popen([CLIENT_TOOL, "/bin/echo", "echo", "later"],
                                      stdout=subprocess.PIPE)
            time.sleep(1)
            self.assertIsNone(caller.poll(), "the call went on without its turn")
            self.assertEqual(servers_running(), [])
        self.assertEqual(parse_calls(caller.communicate(timeout=60)[0]), [(0, "later\n")])

    def test_no_turns_through_a_planted_lock_file(self):
        # A link or a FIFO in place of the lock file is never followed or
        # waited on: the call fails at once.
        for plant in (lambda: os.symlink("/tmp/elsewhere", LOCK), lambda: os.mkfifo(LOCK)):
            if os.path.lexists(LOCK):
                os.unlink(LOCK)
            plant()
            try:
                self.assertEqual(run_client("/bin/echo", "echo", "x", timeout=20), [(1, "")])
                self.assertFalse(os.path.exists("/tmp/elsewhere"))
            finally:
                os.unlink(LOCK)

    def test_a_server_left_running_is_replaced(self):
        hanging = subprocess.Popen(["sh", "-c", "exec %s" % SERVER])
        time.sleep(0.1)
        calls = run_client("/bin/echo", "echo", "fresh")
        self.assertEqual(calls, [(0, "fresh\n")])
        self.assertLess(hanging.wait(timeout=60), 0)  # ended by the kill command

    def test_server_of_another_user_is_refused(self):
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
        fake = subprocess.Popen(AS_NOBODY + [SYSTEM_PYTHON, "-c", squatter],
                                stdout=subprocess.PIPE)
        try:
            self.assertEqual(fake.stdout.readline(), b"listening\n")
            calls = run_client("/bin/echo", "echo", "secret")
            self.assertEqual(calls, [(1, "")])
            self.assertEqual(fake.stdout.readline(), b"b''\n")  # told nothing
        finally:
            fake.kill()
            fake.wait()


if __name__ == "__main__":
    unittest.main(verbosity=2)

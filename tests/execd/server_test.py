"""The one-shot server zt_system_exec, driven over its abstract socket."""
import os
import socket
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from exec_support import (ADDRESS, AS_NOBODY, SYSTEM_PYTHON, connect, exchange, pattern,
                          print_bytes_script, FDS_TO_FILE, read_file, receive_all, reply,
                          request, start_server)


class ServerTest(unittest.TestCase):
    def test_answers_one_request_and_prints_the_exchange(self):
        msg = request("/bin/echo", "echo", "hi")
        answer, status, out, _ = exchange(msg)
        self.assertEqual((answer, status), (reply(0, "hi\n"), 0))
        self.assertEqual(out,
                         "message from client :\n%s\n" % msg[:-1].decode()
                         + "exec result (0) hi\n\n"
                         + "message to client :\n%s\n" % answer[:-1].decode())

    def test_takes_no_second_connection(self):
        # The program runs until told to end; by then the server has
        # accepted and closed its listening socket.
        script = "touch /tmp/running; while [ ! -e /tmp/go ]; do sleep 0.01; done"
        server = start_server()
        with connect() as s:
            s.sendall(request("/bin/sh", "sh", "-c", script))
            while not os.path.exists("/tmp/running"):
                time.sleep(0.01)
            with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as second:
                with self.assertRaises(ConnectionRefusedError):
                    second.connect(ADDRESS)
            open("/tmp/go", "w").close()
            self.assertEqual(receive_all(s), reply(0))
        server.communicate(timeout=60)
        self.assertEqual(server.returncode, 0)

    def test_exit_codes_pass_through(self):
        for code in (0, 3, 7, 255):
            answer, status, _, _ = exchange(request("/bin/sh", "sh", "-c", "exit %d" % code))
            self.assertEqual((answer, status), (reply(code), 0))

    def test_output_capture_limits(self):
        # 1030 bytes: 16 pieces of 63 are kept, the 17th would reach 1024.
        answer, status, _, _ = exchange(request("/bin/sh", "sh", "-c", print_bytes_script(1030)))
        self.assertEqual((answer, status), (reply(0, pattern(1008)), 0))
        # 1018 bytes: the reply is 1023 characters and its NUL.
        answer, status, _, _ = exchange(request("/bin/sh", "sh", "-c", print_bytes_script(1018)))
        self.assertEqual((answer, status), (reply(0, pattern(1018)), 0))
        self.assertEqual(len(answer), 1024)
        # 1020 bytes are kept, but the reply does not fit: nothing is sent.
        answer, status, out, _ = exchange(request("/bin/sh", "sh", "-c", print_bytes_script(1020)))
        self.assertEqual((answer, status), (b"", 255))
        self.assertTrue(out.endswith("exec result (0) %s\ncannot pack exec_result\n" % pattern(1020)))

    def test_a_hundred_kilobytes_of_output_do_not_block(self):
        answer, status, _, _ = exchange(request("/bin/sh", "sh", "-c", print_bytes_script(100000)))
        self.assertEqual((answer, status), (reply(0, pattern(1008)), 0))

    def test_input_reaches_the_program(self):
        answer, _, _, _ = exchange(request("/bin/sh", "sh", "-c", "cat; echo '<eof>'",
                                           input_text="line 1\nline 2"))
        self.assertEqual(answer, reply(0, "line 1\nline 2<eof>\n"))

    def test_unwanted_output_goes_to_dev_null(self):
        script = FDS_TO_FILE
        answer, _, _, _ = exchange(request("/bin/sh", "sh", "-c", script, want_output=False))
        self.assertEqual(answer, reply(0))
        self.assertEqual(read_file("/tmp/fds"), "/dev/null /dev/null\n")

    def test_programs_that_cannot_run(self):
        with open("/tmp/not_executable", "w") as f:
            f.write("#!/bin/sh\necho ran\n")
        os.chmod("/tmp/not_executable", 0o644)
        cases = [
            (request("/bin/sh", "sh", "-c", "echo partial; kill -9 $$"), reply(-1)),
            (request("/tmp/not_executable", "x"), reply(-1)),
            (request("/nonexistent", "x"), reply(-1)),
            (request("/tmp", "x"), reply(255)),  # passes access, execv fails
        ]
        for msg, expected in cases:
            answer, status, _, _ = exchange(msg)
            self.assertEqual((answer, status), (expected, 0), msg)

    def test_refused_requests(self):
        cases = [
            request("/bin/echo"),                          # no arguments
            request("/bin/echo", *(["a"] * 30)),           # 30 arguments
            b"x" + request("/bin/echo", "echo")[1:],       # no CR
            b"\r\tT\t/bin/echo\techo\0",                   # cut short
            b"\0",                                         # empty
        ]
        for msg in cases:
            answer, status, out, _ = exchange(msg)
            self.assertEqual((answer, status), (reply(-1), 0), msg)
            self.assertIn("exec result (-1) \n", out)
        answer, _, _, _ = exchange(request("/bin/echo", "echo", *(["a"] * 27), "z"))
        self.assertEqual(answer, reply(0, "a " * 27 + "z\n"))  # 29 arguments

    def test_client_of_another_user_is_refused(self):
        connector = (
            "import socket\n"
            "s = socket.socket(socket.AF_UNIX)\n"
            "s.connect(b'\\0system_exec_process'.ljust(108, b'\\0'))\n"
            "try:\n"
            "    s.sendall(%r)\n"
            "    got = s.recv(100)\n"
            "except OSError:\n"
            "    got = b''\n"
            "print(repr(got))\n" % request("/bin/touch", "touch", "/tmp/ran"))
        server = start_server()
        for _ in range(500):  # until it listens; a connect as root would be served
            probe = subprocess.run(AS_NOBODY + [SYSTEM_PYTHON, "-c", connector],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            if b"ConnectionRefused" not in probe.stderr:
                break
        out, err = server.communicate(timeout=60)
        self.assertEqual(probe.stdout.decode(), "b''\n")  # no reply
        self.assertEqual(server.returncode, 1)
        self.assertNotIn("message from client", out.decode())
        self.assertIn("refused", err.decode())
        self.assertFalse(os.path.exists("/tmp/ran"))


if __name__ == "__main__":
    unittest.main(verbosity=2)

"""The one-shot server zt_system_exec, driven over its abstract socket."""
import os
import socket
import subprocess
import sys
import time

from exec_support import (ADDRESS, AS_NOBODY, FDS_TO_FILE, chosen_tests, connect, exchange,
                          pattern, print_bytes_script, receive_all, reply, request,
                          start_server)
from testlib import programs, sandbox
from testlib.checks import check, check_eq, check_in, run_tests
from testlib.files import read_text, write


def answers_one_request_and_prints_the_exchange():
    msg = request("/bin/echo", "echo", "hi")
    answer, status, out, _ = exchange(msg)
    check_eq((answer, status), (reply(0, "hi\n"), 0), "answer")
    check_eq(out,
             "message from client :\n%s\n" % msg[:-1].decode()
             + "exec result (0) hi\n\n"
             + "message to client :\n%s\n" % answer[:-1].decode(), "printed exchange")


def takes_no_second_connection():
    # The program runs until told to end; by then the server has
    # accepted and closed its listening socket.
    script = "touch /tmp/running; while [ ! -e /tmp/go ]; do sleep 0.01; done"
    server = start_server()
    with connect() as s:
        s.sendall(request("/bin/sh", "sh", "-c", script))
        while not os.path.exists("/tmp/running"):
            time.sleep(0.01)
        with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as second:
            try:
                second.connect(ADDRESS)
                check(False, "a second connection was taken")
            except ConnectionRefusedError:
                pass
        write("/tmp/go", "")
        check_eq(receive_all(s), reply(0), "answer of the first")
    server.communicate(timeout=60)
    check_eq(server.returncode, 0, "server exit code")


def exit_codes_pass_through():
    for code in (0, 3, 7, 255):
        answer, status, _, _ = exchange(request("/bin/sh", "sh", "-c", "exit %d" % code))
        check_eq((answer, status), (reply(code), 0), "exit %d" % code)


def output_capture_limits():
    # 1030 bytes: 16 pieces of 63 are kept, the 17th would reach 1024.
    answer, status, _, _ = exchange(request("/bin/sh", "sh", "-c", print_bytes_script(1030)))
    check_eq((answer, status), (reply(0, pattern(1008)), 0), "1030 bytes")
    # 1018 bytes: the reply is 1023 characters and its NUL.
    answer, status, _, _ = exchange(request("/bin/sh", "sh", "-c", print_bytes_script(1018)))
    check_eq((answer, status), (reply(0, pattern(1018)), 0), "1018 bytes")
    check_eq(len(answer), 1024, "1018 bytes: length of the reply")
    # 1020 bytes are kept, but the reply does not fit: nothing is sent.
    answer, status, out, _ = exchange(request("/bin/sh", "sh", "-c", print_bytes_script(1020)))
    check_eq((answer, status), (b"", 255), "1020 bytes")
    check(out.endswith("exec result (0) %s\ncannot pack exec_result\n" % pattern(1020)),
          "1020 bytes: printed " + out[-200:])


def a_hundred_kilobytes_of_output_do_not_block():
    answer, status, _, _ = exchange(request("/bin/sh", "sh", "-c", print_bytes_script(100000)))
    check_eq((answer, status), (reply(0, pattern(1008)), 0), "100000 bytes")


def input_reaches_the_program():
    answer, _, _, _ = exchange(request("/bin/sh", "sh", "-c", "cat; echo '<eof>'",
                                       input_text="line 1\nline 2"))
    check_eq(answer, reply(0, "line 1\nline 2<eof>\n"), "input")


def unwanted_output_goes_to_dev_null():
    answer, _, _, _ = exchange(request("/bin/sh", "sh", "-c", FDS_TO_FILE, want_output=False))
    check_eq(answer, reply(0), "answer")
    check_eq(read_text("/tmp/fds"), "/dev/null /dev/null\n", "standard output and error")


def programs_that_cannot_run():
    write("/tmp/not_executable", "#!/bin/sh\necho ran\n")
    os.chmod("/tmp/not_executable", 0o644)
    cases = [
        (request("/bin/sh", "sh", "-c", "echo partial; kill -9 $$"), reply(-1)),
        (request("/tmp/not_executable", "x"), reply(-1)),
        (request("/nonexistent", "x"), reply(-1)),
        (request("/tmp", "x"), reply(255)),  # passes access, execv fails
    ]
    for msg, expected in cases:
        answer, status, _, _ = exchange(msg)
        check_eq((answer, status), (expected, 0), repr(msg))


def refused_requests():
    cases = [
        request("/bin/echo"),                          # no arguments
        request("/bin/echo", *(["a"] * 30)),           # 30 arguments
        b"x" + request("/bin/echo", "echo")[1:],       # no CR
        b"\r\tT\t/bin/echo\techo\0",                   # cut short
        b"\0",                                         # empty
    ]
    for msg in cases:
        answer, status, out, _ = exchange(msg)
        check_eq((answer, status), (reply(-1), 0), repr(msg))
        check_in("exec result (-1) \n", out, repr(msg) + ": printed")
    answer, _, _, _ = exchange(request("/bin/echo", "echo", *(["a"] * 27), "z"))
    check_eq(answer, reply(0, "a " * 27 + "z\n"), "29 arguments")


def a_request_not_sent_in_time_is_dropped():
    # The whole request must arrive within a few seconds of the accept: a
    # silent client, and one that sends a byte now and then, are dropped
    # and nothing runs.
    msg = request("/bin/touch", "touch", "/tmp/ran")
    for what, pause in (("silent", None), ("dripping", 0.5)):
        server = start_server()
        with connect() as s:
            start = time.monotonic()
            try:
                for byte in (msg[:-1] if pause else b""):
                    s.send(bytes([byte]))
                    time.sleep(pause)
                    if server.poll() is not None:
                        break
                out, err = server.communicate(timeout=20)
            except (BrokenPipeError, ConnectionResetError):
                out, err = server.communicate(timeout=20)
            took = time.monotonic() - start
            check_eq(receive_all(s), b"", what + ": no reply")
        check_eq(server.returncode, 1, what + ": server exit code")
        check(2 <= took < 10, what + ": dropped after %.1f s" % took)
        check_in("cannot read client message", err.decode(), what + ": server's message")
        check("message from client" not in out.decode(), what + ": nothing handled")
        check(not os.path.exists("/tmp/ran"), what + ": the program ran")


def client_of_another_user_is_refused_and_the_own_caller_served():
    # The abstract socket has no permissions: a connection of another user
    # is refused unread, and the server goes on waiting for its own caller.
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
        probe = subprocess.run(AS_NOBODY + [programs.PYTHON3, "-c", connector],
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if b"ConnectionRefused" not in probe.stderr:
            break
    check_eq(probe.stdout.decode(), "b''\n", "no reply to the other user")
    with connect(timeout=5) as s:
        s.sendall(request("/bin/echo", "echo", "own"))
        answer = receive_all(s)
    out, err = server.communicate(timeout=60)
    check_eq((answer, server.returncode), (reply(0, "own\n"), 0), "the own caller's answer")
    check_eq(out.decode().count("message from client"), 1, "requests read")
    check_in("refused", err.decode(), "server's message")
    check(not os.path.exists("/tmp/ran"), "the other user's program ran")


def waits_for_its_caller_within_a_bound():
    # A name still taken (by a server about to take its caller) is waited
    # for; a caller that never comes is not.
    with socket.socket(socket.AF_UNIX, socket.SOCK_STREAM) as taken:
        taken.bind(ADDRESS)
        taken.listen(1)
        server = start_server()
        time.sleep(1)
    with connect(timeout=5) as s:
        s.sendall(request("/bin/echo", "echo", "late"))
        answer = receive_all(s)
    server.communicate(timeout=60)
    check_eq((answer, server.returncode), (reply(0, "late\n"), 0), "after the name was freed")
    server = start_server()
    start = time.monotonic()
    _, err = server.communicate(timeout=60)
    took = time.monotonic() - start
    check_eq(server.returncode, 1, "without a caller: exit code")
    check(5 <= took < 30, "without a caller: ended after %.1f s" % took)
    check_in("cannot accept client connect request", err.decode(), "server's message")


if __name__ == "__main__":
    sandbox.enter()
    run_tests(chosen_tests(sys.argv[1:], [
        answers_one_request_and_prints_the_exchange,
        takes_no_second_connection,
        exit_codes_pass_through,
        output_capture_limits,
        a_hundred_kilobytes_of_output_do_not_block,
        input_reaches_the_program,
        unwanted_output_goes_to_dev_null,
        programs_that_cannot_run,
        refused_requests,
        a_request_not_sent_in_time_is_dropped,
        client_of_another_user_is_refused_and_the_own_caller_served,
        waits_for_its_caller_within_a_bound,
    ]))

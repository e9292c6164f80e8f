"""The REST service stand-in (rest_standin), which both the quick emulation
and the whole switch run, on a free port of the host's loopback: what
Tasktimer exec and the page send, what it refuses, how it keeps texts, the
switch's local time in its log, the PoE reset it carries out itself, and
many connections at once.

  rest_standin_test.py PROGRAM
"""
import json
import os
import socket
import struct
import subprocess
import sys
import tempfile
import threading
import time

from testlib.checks import check, check_eq, check_in, each_case, run_tests

PROGRAM = sys.argv[1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def program_byte_order():
    """The byte order of the program's numbers (its ELF header's data byte):
    the time files are written in the switch's own."""
    with open(PROGRAM, "rb") as f:
        return ">" if f.read(6)[5] == 2 else "<"


class Service:
    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="rest.", dir=os.environ.get("DEVICE_BUILD", "."))
        self.tmp = os.path.join(self.dir, "tmp")
        os.makedirs(os.path.join(self.tmp, "app"))
        self.record = os.path.join(self.dir, "record.jsonl")
        self.rebooted = os.path.join(self.dir, "rebooted")
        self.state = os.path.join(self.dir, "state")
        self.start()
        return self

    def start(self):
        self.port = free_port()
        self.process = subprocess.Popen([PROGRAM, "--port", str(self.port), "--record", self.record,
                                         "--state", self.state, "--on-reboot", "touch " + self.rebooted,
                                         "--tmp", self.tmp], stderr=subprocess.DEVNULL)
        end = time.monotonic() + 30
        while time.monotonic() < end:
            try:
                socket.create_connection(("127.0.0.1", self.port), timeout=1).close()
                break
            except OSError:
                time.sleep(0.05)

    def restart(self):
        self.process.kill()
        self.process.wait()
        self.start()

    def __exit__(self, *exc):
        self.process.kill()
        self.process.wait()
        subprocess.run(["rm", "-rf", self.dir])

    def connect(self):
        return socket.create_connection(("127.0.0.1", self.port), timeout=30)

    def raw(self, data, sock=None):
        """Sends data as it is; gives (status, body bytes) of the answer,
        (None, b"") when the connection closed without one."""
        sock = sock or self.connect()
        with sock:
            if data:
                sock.sendall(data)
            answer = b""
            while True:
                piece = sock.recv(65536)
                if not piece:
                    break
                answer += piece
        head, _, body = answer.partition(b"\r\n\r\n")
        return (int(head.split()[1]) if head else None), body

    def ask_bytes(self, method, path, body=None):
        data = b"" if body is None else (body if isinstance(body, bytes) else body.encode())
        head = "%s %s HTTP/1.1\r\nHost: 127.0.0.1\r\n" % (method, path)
        if body is not None:
            head += "Content-Length: %d\r\n" % len(data)
        return self.raw(head.encode() + b"\r\n" + data)

    def ask(self, method, path, body=None):
        status, body = self.ask_bytes(method, path, body)
        return status, body.decode("utf-8")

    def log(self):
        return json.loads(self.ask("GET", "/api/system/settings/log")[1])

    def ports_off(self):
        return [p["portNo"] for p in json.loads(self.ask("GET", "/api/ports/poe")[1]) if not p["enable"]]

    def records(self):
        try:
            with open(self.record, "rb") as f:
                return [json.loads(line.decode("utf-8")) for line in f]
        except OSError:
            return []


def log_body(text, kind="PoE"):
    return '{"Priority": 5,"Log":"%s","Type":"%s"}' % (text, kind)


def schedule_requests(s):
    """The requests of Tasktimer exec change the state the page reads, and
    each is recorded."""
    ports = '[{"portNo": 3,"enable": false},{"portNo": 52,"enable": false}]'
    log = log_body("Port 3,52 power off as scheduled.")
    check_eq(s.ask("PATCH", "/api/ports/poe", ports), (200, '{"result": "ok", "ports": 2}'), "port power")
    check_eq(s.ask("POST", "/api/system/settings/log", log), (200, '{"result": "ok"}'), "log entry")
    check_eq(s.ports_off(), [3, 52], "port states")
    check_eq(len(json.loads(s.ask("GET", "/api/ports/poe")[1])), 52, "every port")
    check_eq([(e["Priority"], e["Log"], e["Type"]) for e in s.log()],
             [(5, "Port 3,52 power off as scheduled.", "PoE")], "log")
    check_eq([(r["method"], r["path"], r["body"], r["status"]) for r in s.records()],
             [("PATCH", "/api/ports/poe", ports, 200), ("POST", "/api/system/settings/log", log, 200)],
             "request record")
    page = s.ask("GET", "/")[1]
    check_in("<td class=\"off\">3<br>off</td>", page, "page shows port 3 off")
    check_in("<td>notice</td>", page, "page names the priority")


def reboot(s):
    """An accepted reboot is answered, then the reboot command runs."""
    check_eq(s.ask("POST", "/api/system/reboot", '{"factoryReset":false}'), (200, '{"result": "ok"}'), "reboot")
    end = time.monotonic() + 10
    while time.monotonic() < end and not os.path.exists(s.rebooted):
        time.sleep(0.05)
    check(os.path.exists(s.rebooted), "reboot command ran")
    check_in("Reboots requested: 1", s.ask("GET", "/")[1], "page counts the reboot")


def refusals(s):
    """Bodies of the wrong shape change nothing and are answered 400 (404 for
    unknown paths); the state stays as it was."""
    cases = [
        ("PATCH", "/api/ports/poe", '[{"portNo": 53,"enable": false}]', 400),
        ("PATCH", "/api/ports/poe", '[{"portNo": 0,"enable": false}]', 400),
        ("PATCH", "/api/ports/poe", '[{"portNo": 1.0,"enable": false}]', 400),
        ("PATCH", "/api/ports/poe", '[{"portNo": 1,"enable": 0}]', 400),
        ("PATCH", "/api/ports/poe", '[{"portNo": 1,"enable": false}, 5]', 400),
        ("PATCH", "/api/ports/poe", '[{"portNo": 1,"enable": false}', 400),
        ("PATCH", "/api/ports/poe", '[{"portNo": 1,"portNo": 2,"enable": false}]', 400),
        ("PATCH", "/api/ports/poe", '{"portNo": 1,"enable": false}', 400),
        ("PATCH", "/api/nothing", '[]', 404),
        ("POST", "/api/system/reboot", '{"factoryReset":"no"}', 400),
        ("POST", "/api/system/settings/log", '{"Priority": "5","Log":"x","Type":"PoE"}', 400),
        ("POST", "/api/system/settings/log", '{"Priority": 5,"Log":"x"}', 400),
        ("POST", "/api/system/settings/log", log_body("x", "T" * 32), 400),
        ("POST", "/api/nothing", '{}', 404),
        ("GET", "/api/nothing", None, 404),
        ("DELETE", "/api/ports/poe", None, 405),
    ]
    each_case(cases, lambda method, path, body, want: check_eq(s.ask(method, path, body)[0], want,
                                                               "%s %s %s" % (method, path, body)))
    check_eq(s.ports_off(), [], "no port changed")
    check_eq(s.log(), [], "no log entry")
    check(not os.path.exists(s.rebooted), "no reboot")


def http_reader(s):
    """What the HTTP reader takes and refuses; a request may come in pieces."""
    log = log_body("in pieces").encode()
    cases = [
        ("plain", b"GET / HTTP/1.1\r\n\r\n", 200),
        ("a query", b"GET /api/ports/poe?all=1 HTTP/1.0\r\n\r\n", 200),
        ("no version", b"GET /\r\n\r\n", 400),
        ("not a request", b"HELLO\r\n\r\n", 400),
        ("two lengths", b"POST /api/system/settings/log HTTP/1.1\r\nContent-Length: 2\r\nContent-Length: 3\r\n\r\n{}", 400),
        ("length not a number", b"POST /api/system/settings/log HTTP/1.1\r\nContent-Length: 1x\r\n\r\n{}", 400),
        ("chunked", b"POST /api/system/settings/log HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400),
        ("body over 64 KiB", b"POST /api/system/settings/log HTTP/1.1\r\nContent-Length: 65537\r\n\r\n", 413),
        ("length of 30 digits", b"POST / HTTP/1.1\r\nContent-Length: " + b"9" * 30 + b"\r\n\r\n", 413),
        ("head over 8 KiB", b"GET / HTTP/1.1\r\nX: " + b"a" * 9000 + b"\r\n\r\n", 400),
        ("a zero byte in the head", b"GET /\0 HTTP/1.1\r\n\r\n", 400),
    ]
    for what, data, want in cases:
        check_eq(s.raw(data)[0], want, what)
    sock = s.connect()
    for piece in (b"POST /api/system/settings/log HT", b"TP/1.1\r\nContent-Length: %d\r\n\r" % len(log), b"\n",
                  log[:10], log[10:]):
        sock.sendall(piece)
        time.sleep(0.1)
    check_eq(s.raw(b"", sock), (200, b'{"result": "ok"}'), "a request in pieces")


def texts(s):
    """One behaviour for each case where the two former stand-ins differed:
    a name given twice, U+0000, a text longer than the log holds, a lone
    surrogate, bytes that are not UTF-8 and nesting beyond 16 are refused
    (what is kept is never a guess and never cut); a surrogate pair becomes
    its one character; a text of 255 characters is kept whole, however many
    bytes they take. Every answer is valid UTF-8."""
    deep = '{"Priority": 5,"Log":"deep","Type":"PoE","more":%s}'
    cases = [
        ("name given twice", b'{"Priority": 5,"Log":"a","Log":"b","Type":"PoE"}', 400, None),
        ("U+0000", log_body("a\\u0000b").encode(), 400, None),
        ("300 characters", log_body("x" * 300).encode(), 400, None),
        ("255 characters", log_body("x" * 255).encode(), 200, "x" * 255),
        ("255 two-byte characters", log_body("\u00e9" * 255).encode(), 200, "\u00e9" * 255),
        ("256 two-byte characters", log_body("\u00e9" * 256).encode(), 400, None),
        ("surrogate pair", log_body("smile \\ud83d\\ude00").encode(), 200, "smile \U0001F600"),
        ("the same character as UTF-8", log_body("smile \U0001F600").encode(), 200, "smile \U0001F600"),
        ("lone high surrogate", log_body("\\ud83d x").encode(), 400, None),
        ("lone low surrogate", log_body("\\ude00").encode(), 400, None),
        ("not UTF-8", log_body("caf\xe9").encode("latin-1"), 400, None),
        ("overlong UTF-8", log_body("").encode().replace(b'""', b'"\xc0\xaf"', 1), 400, None),
        ("UTF-8 of a surrogate", log_body("").encode().replace(b'""', b'"\xed\xa0\xbd"', 1), 400, None),
        ("nesting 20 deep", (deep % ("[" * 20 + "]" * 20)).encode(), 400, None),
        ("nesting 10 deep", (deep % ("[" * 10 + "]" * 10)).encode(), 200, "deep"),
        ("escapes", log_body('a \\"q\\" \\\\ <b>&</b> \\u00e9 \\n end').encode(), 200,
         'a "q" \\ <b>&</b> \u00e9 \n end'),
    ]

    def case(what, body, want, kept):
        before = len(s.log())
        check_eq(s.ask_bytes("POST", "/api/system/settings/log", body)[0], want, what)
        entries = s.log()
        check_eq([e["Log"] for e in entries[before:]], [kept] if kept is not None else [], what + ": kept")
    each_case(cases, case)
    for path in ("/api/system/settings/log", "/"):
        body = s.ask_bytes("GET", path)[1]
        try:
            body.decode("utf-8")
        except UnicodeDecodeError as e:
            check(False, "%s answers valid UTF-8: %s" % (path, e))
    check_in("&lt;b&gt;&amp;&lt;/b&gt;", s.ask("GET", "/")[1], "escaped in the page")
    # The record holds what came, bytes that are not UTF-8 as U+FFFD.
    check(any('"Log":"caf\ufffd"' in r["body"] for r in s.records()), "record of a body that is not UTF-8")


def local_time(s):
    """Each log entry has its epoch (UTC seconds) and its time in the
    switch's local time: the daylight-saving record's offset when there is
    one, else the time configuration's, else UTC; a planted link counts as
    no file."""
    order = program_byte_order()
    time_conf = os.path.join(s.tmp, "timeConf")
    dls_conf = os.path.join(s.tmp, "app", "dlsConf")
    elsewhere = os.path.join(s.dir, "elsewhere")

    def write(path, data):
        with open(path, "wb") as f:
            f.write(data)

    def lay_out(files):
        for path in (time_conf, dls_conf):
            if os.path.lexists(path):
                os.unlink(path)
        if "tz" in files:
            write(time_conf, bytes(280) + struct.pack(order + "i", files["tz"]) + bytes(56))
        if "dls" in files:
            write(dls_conf, b"on".ljust(8, b"\0") + struct.pack(order + "i", files["dls"]))
        if "link" in files:
            write(elsewhere, bytes(280) + struct.pack(order + "i", files["link"]) + bytes(56))
            os.symlink(elsewhere, time_conf)

    check_eq(s.ask("POST", "/api/system/settings/log", log_body("now"))[0], 200, "entry")
    cases = [
        ("no time files: UTC", {}, 0),
        ("time configuration", {"tz": 120}, 120),
        ("west of UTC", {"tz": -330}, -330),
        ("daylight-saving record first", {"tz": 60, "dls": 120}, 120),
        ("a link is not followed", {"link": 60}, 0),
    ]

    def case(what, files, offset):
        lay_out(files)
        entry = s.log()[-1]
        check(isinstance(entry.get("epoch"), int) and abs(entry["epoch"] - time.time()) < 60, what + ": epoch")
        want = time.strftime("%Y-%m-%d %H:%M:%S", time.gmtime(entry["epoch"] + offset * 60))
        check_eq(entry["time"], want, what + ": time")
    each_case(cases, case)


def poe_reset(s):
    """A reset is one request: the switch turns the port off at once, logs
    it, and turns it on again 2 s later by itself, logging that too. A bad
    body is 400, a port the switch does not have 404."""
    started = time.monotonic()
    check_eq(s.ask("POST", "/api/ports/poe/reset", '{"port": 7}'), (200, '{"port": 7, "reset": "started"}'),
             "reset")
    check_eq(s.ports_off(), [7], "off at once")
    check_eq([e["Log"] for e in s.log()], ["Port 7 power reset: power off."], "logged")
    while time.monotonic() - started < 10 and s.ports_off():
        time.sleep(0.1)
    took = time.monotonic() - started
    check_eq(s.ports_off(), [], "on again")
    check(1.8 <= took <= 4, "on again after %.1f s, want about 2" % took)
    check_eq([(e["Log"], e["Type"]) for e in s.log()],
             [("Port 7 power reset: power off.", "PoE"), ("Port 7 power reset: power on again.", "PoE")],
             "both steps logged")
    cases = [('{"port": 0}', 404), ('{"port": 53}', 404), ('{"port": "7"}', 400), ('{"port": 7.5}', 400),
             ('[7]', 400), ('{}', 400), ('{"port": 7', 400)]
    each_case(cases, lambda body, want: check_eq(s.ask("POST", "/api/ports/poe/reset", body)[0], want, body))
    check_eq(s.ports_off(), [], "no port changed")
    check_eq(s.records()[-1]["path"], "/api/ports/poe/reset", "recorded")
    # A client that leaves as soon as it has asked (a closed browser tab)
    # leaves no port off.
    with s.connect() as sock:
        sock.sendall(b'POST /api/ports/poe/reset HTTP/1.1\r\nContent-Length: 12\r\n\r\n{"port": 12}')
    end = time.monotonic() + 10
    while time.monotonic() < end and 12 not in s.ports_off():
        time.sleep(0.05)
    while time.monotonic() < end and s.ports_off():
        time.sleep(0.1)
    check_eq(s.ports_off(), [], "on again after the client left")
    check_eq(s.log()[-1]["Log"], "Port 12 power reset: power on again.", "logged after the client left")


def open_idle(s, count):
    idle = []
    for _ in range(count):
        idle.append(s.connect())
    return idle


def idle_connections(s):
    """With 200 idle connections open, a request is answered within 1 s, and
    an idle connection that sends its request later is answered too."""
    idle = open_idle(s, 200)
    try:
        idle[0].sendall(b"GET /api/ports/poe HT")
        time.sleep(0.2)
        started = time.monotonic()
        status = s.ask("GET", "/api/ports/poe")[0]
        took = time.monotonic() - started
        check_eq(status, 200, "answered")
        check(took < 1, "answered after %.2f s with 200 idle connections, want within 1 s" % took)
        check_eq(s.raw(b"TP/1.1\r\n\r\n", idle.pop(0))[0], 200, "a slow client's request")
    finally:
        for sock in idle:
            sock.close()


def beyond_the_cap(s):
    """Beyond the 256 connections it keeps, the one idle the longest makes
    room: a request still gets its answer."""
    idle = open_idle(s, 300)
    try:
        time.sleep(0.5)
        check_eq(s.ask("GET", "/api/ports/poe")[0], 200, "answered")
        idle[0].settimeout(5)
        check_eq(s.raw(b"", idle.pop(0)), (None, b""), "the oldest idle connection was closed")
    finally:
        for sock in idle:
            sock.close()


def simultaneous(s):
    """200 requests at once all get their answer."""
    results = []
    lock = threading.Lock()
    gate = threading.Barrier(200)

    def one(n):
        try:
            gate.wait(timeout=30)
            status = s.ask("POST", "/api/system/settings/log", log_body("request %d" % n))[0]
        except Exception as e:  # noqa: BLE001 - any failure is an unanswered request
            status = repr(e)
        with lock:
            results.append(status)
    threads = [threading.Thread(target=one, args=(n,)) for n in range(200)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    check_eq(results.count(200), 200, "answered of 200 (others: %r)" % [r for r in results if r != 200][:5])
    check_eq(len(s.log()), 200, "each logged")


def kept_state(s):
    """Port states, the log (times, odd texts and all) and the reboot count
    come back after a restart from the state file, also a reset's power-on
    that came after its answer; a damaged state file is not read, and the
    service then starts as new."""
    check_eq(s.ask("PATCH", "/api/ports/poe", '[{"portNo": 1,"enable": false},{"portNo": 52,"enable": false}]')[0],
             200, "ports 1 and 52 off")
    texts = ["Port 1,52 power off as scheduled.", "100% done\nnext line", "  blanks  ", ""]
    for text in texts:
        s.ask("POST", "/api/system/settings/log", json.dumps({"Priority": 5, "Log": text, "Type": "Po E%"}))
    s.ask("POST", "/api/ports/poe/reset", '{"port": 7}')
    time.sleep(3)  # the reset's power-on, 2 s after its answer, is kept too
    s.ask("POST", "/api/system/reboot", '{"factoryReset":false}')
    before = (s.ask("GET", "/api/ports/poe")[1], s.ask("GET", "/api/system/settings/log")[1])
    entries = json.loads(before[1])
    check_eq([(e["Log"], e["Type"]) for e in entries if e["Type"] == "Po E%"], [(t, "Po E%") for t in texts],
             "log before the restart")
    check_eq(s.ports_off(), [1, 52], "ports off before the restart")
    time.sleep(1.1)  # a restored entry keeps its own time, not the restart's
    s.restart()
    check_eq((s.ask("GET", "/api/ports/poe")[1], s.ask("GET", "/api/system/settings/log")[1]), before,
             "ports and log after the restart")
    check_in("Reboots requested: 1", s.ask("GET", "/")[1], "reboot count after the restart")
    with open(s.state, "a") as f:
        f.write("something else\n")
    s.restart()
    check_eq(s.ports_off(), [], "a damaged state file is not read")


if __name__ == "__main__":
    run_tests([schedule_requests, reboot, refusals, http_reader, texts, local_time, poe_reset, idle_connections,
               beyond_the_cap, simultaneous, kept_state], Service)

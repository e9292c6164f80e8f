"""The whole switch's REST service stand-in (rest_standin), run on a free
port of the host: what Tasktimer exec sends, what the page reads, what it
refuses, and the state it keeps in its state file across a restart."""
import json
import os
import socket
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.request

from testlib.checks import check, check_eq, each_case, run_tests

PROGRAM = sys.argv[1]


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Service:
    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="rest.", dir=os.environ.get("DEVICE_BUILD", "."))
        self.record = os.path.join(self.dir, "record.jsonl")
        self.rebooted = os.path.join(self.dir, "rebooted")
        self.state = os.path.join(self.dir, "state")
        self.start()
        return self

    def start(self):
        self.port = free_port()
        self.process = subprocess.Popen([PROGRAM, "--port", str(self.port), "--record", self.record,
                                         "--state", self.state, "--on-reboot", "touch " + self.rebooted],
                                        stderr=subprocess.DEVNULL)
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

    def ask(self, method, path, body=None):
        request = urllib.request.Request("http://127.0.0.1:%d%s" % (self.port, path), method=method,
                                         data=body.encode() if body is not None else None)
        try:
            with urllib.request.urlopen(request, timeout=30) as r:
                return r.status, r.read().decode()
        except urllib.error.HTTPError as e:
            return e.code, e.read().decode()

    def records(self):
        try:
            with open(self.record) as f:
                return [json.loads(line) for line in f]
        except OSError:
            return []


def schedule_requests(s):
    """The requests of Tasktimer exec change the state the page reads, and
    each is recorded."""
    ports = '[{"portNo": 3,"enable": false},{"portNo": 52,"enable": false}]'
    log = '{"Priority": 5,"Log":"Port 3,52 power off as scheduled.","Type":"PoE"}'
    check_eq(s.ask("PATCH", "/api/ports/poe", ports), (200, '{"result": "ok", "ports": 2}'), "port power")
    check_eq(s.ask("POST", "/api/system/settings/log", log), (200, '{"result": "ok"}'), "log entry")
    status, body = s.ask("GET", "/api/ports/poe")
    off = [p["portNo"] for p in json.loads(body) if not p["enable"]]
    check_eq((status, off, len(json.loads(body))), (200, [3, 52], 52), "port states")
    entries = json.loads(s.ask("GET", "/api/system/settings/log")[1])
    check_eq([(e["Priority"], e["Log"], e["Type"]) for e in entries],
             [(5, "Port 3,52 power off as scheduled.", "PoE")], "log")
    check_eq([(r["method"], r["path"], r["body"], r["status"]) for r in s.records()],
             [("PATCH", "/api/ports/poe", ports, 200), ("POST", "/api/system/settings/log", log, 200)],
             "request record")
    check("<td class=\"off\">3<br>off</td>" in s.ask("GET", "/")[1], "page shows port 3 off")


def reboot(s):
    """An accepted reboot is answered, then the reboot command runs."""
    check_eq(s.ask("POST", "/api/system/reboot", '{"factoryReset":false}'), (200, '{"result": "ok"}'), "reboot")
    end = time.monotonic() + 10
    while time.monotonic() < end and not os.path.exists(s.rebooted):
        time.sleep(0.05)
    check(os.path.exists(s.rebooted), "reboot command ran")
    check("Reboots requested: 1" in s.ask("GET", "/")[1], "page counts the reboot")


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
        ("PATCH", "/api/ports/poe", '[' * 40 + ']' * 40, 400),
        ("PATCH", "/api/ports/poe", '{"portNo": 1,"enable": false}', 400),
        ("POST", "/api/system/reboot", '{"factoryReset":"no"}', 400),
        ("POST", "/api/system/settings/log", '{"Priority": "5","Log":"x","Type":"PoE"}', 400),
        ("POST", "/api/system/settings/log", '{"Priority": 5,"Log":"x"}', 400),
        ("POST", "/api/nothing", '{}', 404),
        ("GET", "/api/nothing", None, 404),
    ]
    each_case(cases, lambda method, path, body, want: check_eq(s.ask(method, path, body)[0], want,
                                                               "%s %s %s" % (method, path, body)))
    status, body = s.ask("GET", "/api/ports/poe")
    check(all(p["enable"] for p in json.loads(body)), "no port changed")
    check_eq(json.loads(s.ask("GET", "/api/system/settings/log")[1]), [], "no log entry")
    check(not os.path.exists(s.rebooted), "no reboot")
    big = s.ask("POST", "/api/system/settings/log", "x" * 70000)
    check_eq(big[0], 413, "a body over 64 KiB")


def escapes(s):
    """Texts come back as they were sent, escaped for JSON and HTML."""
    text = 'a \\"quoted\\" \\\\ <b>&</b> \\u00e9 \\n end'
    check_eq(s.ask("POST", "/api/system/settings/log",
                   '{"Priority": 2,"Log":"%s","Type":"PoE"}' % text)[0], 200, "log entry with escapes")
    entries = json.loads(s.ask("GET", "/api/system/settings/log")[1])
    check_eq(entries[0]["Log"], 'a "quoted" \\ <b>&</b> \u00e9 \n end', "decoded and encoded again")
    check("&lt;b&gt;&amp;&lt;/b&gt;" in s.ask("GET", "/")[1], "escaped in the page")


def kept_state(s):
    """Port states, the log (times, odd texts and all) and the reboot count
    come back after a restart from the state file; a damaged state file is
    not read, and the service then starts as new."""
    check_eq(s.ask("PATCH", "/api/ports/poe", '[{"portNo": 1,"enable": false},{"portNo": 52,"enable": false}]')[0],
             200, "ports 1 and 52 off")
    texts = ["Port 1,52 power off as scheduled.", "100% done\nnext line", "  blanks  ", ""]
    for text in texts:
        s.ask("POST", "/api/system/settings/log", json.dumps({"Priority": 5, "Log": text, "Type": "Po E%"}))
    s.ask("POST", "/api/system/reboot", '{"factoryReset":false}')
    before = (s.ask("GET", "/api/ports/poe")[1], s.ask("GET", "/api/system/settings/log")[1])
    entries = json.loads(before[1])
    check_eq([(e["Log"], e["Type"]) for e in entries],
             [(t, "Po E%") for t in texts] + [("Reboot requested (factory reset: false)", "System")],
             "log before the restart")
    check(all(abs(e["epoch"] - time.time()) < 60 for e in entries), "each entry has its time in seconds")
    time.sleep(1.1)  # a restored entry keeps its own time, not the restart's
    s.restart()
    check_eq((s.ask("GET", "/api/ports/poe")[1], s.ask("GET", "/api/system/settings/log")[1]), before,
             "ports and log after the restart")
    check("Reboots requested: 1" in s.ask("GET", "/")[1], "reboot count after the restart")
    with open(s.state, "a") as f:
        f.write("something else\n")
    s.restart()
    status, body = s.ask("GET", "/api/ports/poe")
    check(all(p["enable"] for p in json.loads(body)), "a damaged state file is not read")


if __name__ == "__main__":
    run_tests([schedule_requests, reboot, refusals, escapes, kept_state], Service)

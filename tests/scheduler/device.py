"""What the Tasktimer tests know of the device: its paths, the time and DST
files in the target's byte order, runs of Tasktimer and of the test probe,
stand-ins for tools, and a recorder of the REST requests that exec sends.
Checks, the report, the sandbox, program runs and files come from testlib.
"""
import contextlib
import http.server
import json
import os
import socket
import sqlite3
import struct
import subprocess
import tempfile
import threading
import time

from testlib import checks, files, programs, sandbox

# /tmp/timeConf and /tmp/app/dlsConf hold numbers in the device's own byte order.
ENDIAN = ">" if sandbox.ARCH == "mips" else "<"

TASK_DIR = "/tmp/app/cron"
CRONTAB_DIR = "/tmp/app/cron/crontabs"
CRONTAB = "/tmp/app/cron/crontabs/crontab_cfg"
DLS_CONF = "/tmp/app/dlsConf"
TIME_CONF = "/tmp/timeConf"
CROND_STOP = "/tmp/crond_stop"
SPOOL = "/var/spool/cron/crontabs"
INSTALLED = SPOOL + "/root"
PROBE = os.path.join(sandbox.BUILD, "scheduler", "tasktimer_probe")
TASK_DB = "/tmp/app/cron/Tasktimer.db"
# Set for the runs against the build of the task database library that
# answers success with 1 (found first through LD_LIBRARY_PATH).
ODD_RESULTS = os.environ.get("DAL_ODD_RESULTS") == "1"


def setup_device():
    """Fresh device folders; crontab's spool on a private tmpfs."""
    sandbox.require()
    if not os.path.ismount("/var/spool"):
        sandbox.mount_tmpfs("/var/spool", mode="0755", name="tasktimer-spool")
    os.makedirs(SPOOL, exist_ok=True)
    for path in ("/tmp/app", TIME_CONF, CROND_STOP):
        files.remove(path)
    os.makedirs(CRONTAB_DIR)
    # Which build of the library the programs load: a run meant for the odd
    # one that loaded the usual one would prove nothing.
    answer = probe(["dal", "/tmp/probe.db"])
    files.remove("/tmp/probe.db")
    checks.check_eq(answer, ["1" if ODD_RESULTS else "0"],
                    "the task database library answers success with")


@contextlib.contextmanager
def fresh():
    """The fixture of run_tests: each test starts on fresh device folders."""
    setup_device()
    yield


@contextlib.contextmanager
def fresh_with_rest():
    """As fresh, and the test gets a Recorder of the REST requests, taken
    down after the test."""
    setup_device()
    with Recorder() as recorder:
        yield recorder


def tasktimer(*args, env=None, timeout=120):
    """Runs Tasktimer; a Ran that compares as (exit status, stdout, stderr),
    with the exit status "hung" when it did not end within timeout seconds."""
    return programs.run(["Tasktimer", *args], env=env, timeout=timeout)


def add(name, enable=1, action=5, macs="00:11:22:33:44:55", status="0,0", mask="1,0",
        period="0:12:1:1:7f"):
    return tasktimer("add", name, str(enable), str(action), macs, status, mask, period)


def store_task(name, enable=1, action=5, macs="00:11:22:33:44:55", status="0,0", mask="1,0",
               period="0:12:1:1:7f"):
    """A task written straight into the database, as another component of
    the switch (or an older version of this program) may have stored it:
    add refuses what exec cannot run."""
    tasktimer("show")  # the library makes the database on its first use
    db = sqlite3.connect(TASK_DB)
    db.execute("INSERT INTO schedule_task(name,enable,action,mac_list,status,status_mask,period,exec_status)"
               " VALUES(?,?,?,?,?,?,?,0)", (name, enable, action, macs, status, mask, period))
    db.commit()
    db.close()


def show_rows():
    """The rows of show (header left out), split into their columns."""
    return [line.split() for line in tasktimer("show").out.splitlines()[1:]]


def cron_lines():
    """The lines of the generated cron table; None when it cannot be read."""
    text = files.read_text(CRONTAB)
    return None if text is None else text.splitlines()


def probe(args, text=""):
    """The lines the test probe prints for args and its input text; a probe
    that fails is a failed check."""
    ran = programs.run([PROBE, *args], input=text.encode())
    checks.check_eq((ran.code, ran.err), (0, ""), "probe %s" % " ".join(args))
    return ran.out.splitlines()


def probe_cron(year, offset, tasks):
    """The cron lines the program writes for (name, period) pairs."""
    return probe(["cron", str(year), str(offset)], "".join("%s\t%s\n" % t for t in tasks))


def write_time_conf(tz=0, mode=0, shift=0, start_rule=(0, 0, 0, 0, 0), end_rule=(0, 0, 0, 0, 0),
                    fixed_start=(0, 0, 0, 0, 0), fixed_end=(0, 0, 0, 0, 0), path=TIME_CONF):
    """A 340-byte time configuration; the other bytes are filled with noise."""
    data = bytearray(b"\xa5" * 340)
    struct.pack_into(ENDIAN + "i", data, 280, tz)
    struct.pack_into(ENDIAN + "i", data, 296, mode)
    struct.pack_into(ENDIAN + "I", data, 308, 0xDEADBEEF)  # computed, never read
    struct.pack_into(ENDIAN + "I", data, 312, 0xDEADBEEF)
    struct.pack_into(ENDIAN + "H", data, 316, shift)
    data[318:323] = bytes(start_rule)
    data[323:328] = bytes(end_rule)
    struct.pack_into(ENDIAN + "H", data, 328, fixed_start[0])
    data[330:334] = bytes(fixed_start[1:])
    struct.pack_into(ENDIAN + "H", data, 334, fixed_end[0])
    data[336:340] = bytes(fixed_end[1:])
    files.write(path, bytes(data))


def read_dls_conf():
    """The recorded DST state and offset; None unless the record is whole."""
    data = files.read(DLS_CONF)
    if data is None or len(data) != 12:
        return None
    return data[:8].rstrip(b"\0").decode(), struct.unpack(ENDIAN + "i", data[8:12])[0]


def write_dls_conf(state, offset, path=DLS_CONF):
    files.write(path, state.encode().ljust(8, b"\0") + struct.pack(ENDIAN + "i", offset))


def stub_tool(name, script):
    """A shell script standing in for a tool, in a private folder; returns
    the folder and an environment with the folder first in PATH."""
    folder = tempfile.mkdtemp(prefix="stubs.", dir="/tmp")
    os.chmod(files.write(os.path.join(folder, name), "#!/bin/sh\n" + script), 0o755)
    return folder, dict(os.environ, PATH=folder + ":" + os.environ["PATH"])


def use_path_shell():
    """Makes /bin/sh the host's dash for the rest of this sandbox.

    BusyBox's sh runs its own applets (crontab among them) whatever PATH
    says; dash looks tools up on PATH, so a stand-in put in front of PATH
    replaces crontab too. One more overlay layer, private to the sandbox."""
    layer = tempfile.mkdtemp(prefix="shell.", dir="/tmp")
    os.symlink("/usr/bin/dash", os.path.join(layer, "sh"))
    subprocess.run(["mount", "-t", "overlay", "-o", "lowerdir=%s:/usr/bin" % layer, "dash-sh", "/usr/bin"],
                   check=True)


class Recorder:
    """The REST service on 127.0.0.1:8000: records method, path, body and
    time. A context manager; close() takes the service down."""

    def __init__(self, port=8000):
        self.requests = []
        recorder = self

        class Handler(http.server.BaseHTTPRequestHandler):
            protocol_version = "HTTP/1.1"  # answers curl's Expect: 100-continue at once

            def handle_one(self):
                length = int(self.headers.get("Content-Length") or 0)
                body = self.rfile.read(length).decode("utf-8", "surrogateescape")
                recorder.requests.append((self.command, self.path, body, time.monotonic()))
                self.send_response(200)
                self.send_header("Content-Type", "application/json")
                self.send_header("Content-Length", "2")
                self.end_headers()
                self.wfile.write(b"{}")

            do_GET = do_POST = do_PATCH = do_PUT = do_DELETE = handle_one

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()

    def take(self):
        got, self.requests = self.requests, []
        return got

    def wait_for(self, count, timeout):
        return files.wait_for(lambda: len(self.requests) >= count, timeout, step=0.1)

    def close(self):
        if self.server:
            self.server.shutdown()
            self.server.server_close()
            self.server = None


class SilentService:
    """A REST service on 127.0.0.1:8000 that takes every connection and
    never answers: connections wait in its backlog. A context manager."""

    def __init__(self, port=8000):
        self.socket = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        self.socket.bind(("127.0.0.1", port))
        self.socket.listen(64)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.socket.close()


def parse_json(text, what):
    try:
        return json.loads(text)
    except ValueError as e:
        checks.fail("%s does not parse as JSON (%s): %r" % (what, e, text))
        return None

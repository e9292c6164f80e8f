"""Helpers for the Tasktimer tests that run inside the device sandbox.

They lay out the device's folders, run Tasktimer, write /tmp/timeConf in
the target's byte order, and record the REST requests that exec sends.
"""
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

ARCH = os.environ.get("DEVICE_ARCH", "host")
BUILD = os.environ.get("DEVICE_BUILD", "")
# /tmp/timeConf and /tmp/app/dlsConf hold numbers in the device's own byte order.
ENDIAN = ">" if ARCH == "mips" else "<"

TASK_DIR = "/tmp/app/cron"
CRONTAB = "/tmp/app/cron/crontabs/crontab_cfg"
DLS_CONF = "/tmp/app/dlsConf"
TIME_CONF = "/tmp/timeConf"
SPOOL = "/var/spool/cron/crontabs"
PROBE = os.path.join(BUILD, "scheduler", "tasktimer_probe")
TASK_DB = "/tmp/app/cron/Tasktimer.db"
# Set for the runs against the build of the task database library that
# answers success with 1 (found first through LD_LIBRARY_PATH).
ODD_RESULTS = os.environ.get("DAL_ODD_RESULTS") == "1"

failures = []


def check(cond, what):
    if not cond:
        failures.append(what)
        print("FAIL:", what, file=sys.stderr)


def check_eq(got, want, what):
    check(got == want, "%s: got %r, want %r" % (what, got, want))


def finish():
    if failures:
        print("%d failed checks" % len(failures), file=sys.stderr)
        sys.exit(1)
    print("all checks passed")


def in_sandbox():
    # The sandbox gives /tmp a tmpfs of its own; refuse to touch the host's.
    with open("/proc/self/mountinfo") as f:
        return any(" /tmp " in line and "devsim-tmp" in line for line in f)


def setup_device():
    """Fresh device folders; crontab's spool on a private tmpfs."""
    if not in_sandbox():
        sys.exit("run this test inside devsim/sandbox")
    if not os.path.ismount("/var/spool"):
        subprocess.run(["mount", "-t", "tmpfs", "-o", "mode=0755", "tasktimer-spool", "/var/spool"],
                       check=True)
    os.makedirs(SPOOL, exist_ok=True)
    for path in ("/tmp/app", TIME_CONF, "/tmp/crond_stop"):
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.lexists(path):
            os.unlink(path)
    os.makedirs(TASK_DIR + "/crontabs")
    # Which build of the library the programs load: a run meant for the odd
    # one that loaded the usual one would prove nothing.
    answer = subprocess.run([PROBE, "dal", "/tmp/probe.db"], capture_output=True).stdout.decode().strip()
    os.unlink("/tmp/probe.db")
    check_eq(answer, "1" if ODD_RESULTS else "0", "the task database library answers success with")


def tasktimer(*args, env=None, timeout=120):
    """Runs Tasktimer; returns (exit status, stdout, stderr) as text, with
    the exit status "hung" when it did not end within timeout seconds."""
    try:
        p = subprocess.run(["Tasktimer"] + list(args), capture_output=True, env=env, timeout=timeout)
    except subprocess.TimeoutExpired:
        return "hung", "", ""
    return p.returncode, p.stdout.decode("utf-8", "surrogateescape"), p.stderr.decode("utf-8", "surrogateescape")


def add(name, enable=1, action=5, macs="00:11:22:33:44:55", status="0,0", mask="1,0",
        period="0:12:1:1:7f"):
    return tasktimer("add", name, str(enable), str(action), macs, status, mask, period)


def show_rows():
    """The rows of show (header left out), split into their columns."""
    rc, out, _ = tasktimer("show")
    return [line.split() for line in out.splitlines()[1:]]


def read_file(path, mode="r"):
    with open(path, mode) as f:
        return f.read()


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
    with open(path, "wb") as f:
        f.write(data)


def read_dls_conf():
    data = read_file(DLS_CONF, "rb")
    if len(data) != 12:
        return None
    return data[:8].rstrip(b"\0").decode(), struct.unpack(ENDIAN + "i", data[8:12])[0]


def write_dls_conf(state, offset):
    with open(DLS_CONF, "wb") as f:
        f.write(state.encode().ljust(8, b"\0") + struct.pack(ENDIAN + "i", offset))


def cron_lines():
    return read_file(CRONTAB).splitlines()


def probe_cron(year, offset, tasks):
    """The cron lines the program writes for (name, period) pairs."""
    text = "".join("%s\t%s\n" % t for t in tasks)
    p = subprocess.run([PROBE, "cron", str(year), str(offset)], input=text.encode(),
                       capture_output=True, check=True)
    return p.stdout.decode().splitlines()


def stub_tool(name, script):
    """A shell script standing in for a tool, in a private folder; returns
    the folder and an environment with the folder first in PATH."""
    folder = tempfile.mkdtemp(prefix="stubs.", dir="/tmp")
    path = os.path.join(folder, name)
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + script)
    os.chmod(path, 0o755)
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
    """The REST service on 127.0.0.1:8000: records method, path, body and time."""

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

    def take(self):
        got, self.requests = self.requests, []
        return got

    def wait_for(self, count, timeout):
        deadline = time.monotonic() + timeout
        while len(self.requests) < count and time.monotonic() < deadline:
            time.sleep(0.1)
        return len(self.requests) >= count

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def parse_json(text, what):
    try:
        return json.loads(text)
    except ValueError as e:
        check(False, "%s does not parse as JSON (%s): %r" % (what, e, text))
        return None

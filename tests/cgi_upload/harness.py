"""The cgi's own part of the upload tests: device paths and state, requests
to data.cgi behind lighttpd made with curl like the web interface, and its
answers. Checks, files, the web server and firmware images come from the
test library (tests/lib/testlib).

Every test module runs inside devsim/sandbox (its own /tmp, network and
processes), so it may use the device's paths freely.
"""
import contextlib
import http.client
import json
import os
import shutil
import subprocess
import tempfile
import time

from testlib import checks, files, programs, sandbox
from testlib.webserver import HOST, Server

CALLS_LOG = "/tmp/devsim/calls.log"
PROGRESS = "/tmp/cgi/cgic_progress"
CANCEL = "/tmp/cgi/Cancel_Cgic_Process.txt"
UPLOAD_MARKER = "/tmp/Firmware_uploading.txt"
HOLDING_MARKER = "/tmp/Firmware_holding.txt"
ENV_INFO = "/tmp/Env_Info.txt"
FIRMWARE = "/tmp/Firmware.img"
CONFIG = "/tmp/Config.conf"
WORK_AREA = "/tmp/upgrade"
SIZE_LIMIT = "/tmp/cgi/data_cgi_file_size_limit"
RESTRICTED = "/tmp/firmware_restricted"
# Where the image check's lock once was a file.
CHECK_LOCK_FILE = "/tmp/Firmware_check.lock"


# ---- device state -------------------------------------------------------

def reset_device():
    """Brings /tmp back to a switch at rest: no upload, no markers, no logs."""
    for path in (PROGRESS, CANCEL, UPLOAD_MARKER, HOLDING_MARKER, ENV_INFO, FIRMWARE,
                 CONFIG, WORK_AREA, "/tmp/devsim", RESTRICTED, SIZE_LIMIT):
        files.remove(path)
    os.makedirs("/tmp/cgi", exist_ok=True)
    os.makedirs("/tmp/devsim", exist_ok=True)


def set_env_info(series_name, series_magic="09600001", magic_number="0000abcd"):
    files.write(ENV_INFO, "SERIES_MAGIC: %s\nSERIES_NAME: %s\nMAGIC_NUMBER: %s\n"
                % (series_magic, series_name, magic_number))


def calls():
    """The device stubs' call log, one call a line."""
    return files.read(CALLS_LOG, b"").decode("utf-8", "replace").splitlines()


def live_data_cgi():
    """A process that /proc shows as a sleeping data.cgi: a stand-in for an
    upload that is running. Give it back to programs.stop."""
    directory = tempfile.mkdtemp(dir="/tmp", prefix="fake")
    program = os.path.join(directory, "data.cgi")
    shutil.copy("/bin/sleep", program)
    return subprocess.Popen([program, "300"])


def stop_stub(pid_file):
    """Ends a device stub that is still running, by the id it recorded."""
    try:
        pid = int(files.read(pid_file, b"").strip())
    except ValueError:
        return
    if pid > 1:
        try:
            os.kill(pid, 15)
        except OSError:
            pass


SLOW_TOOL = """#!/bin/sh
# The image tool on a slow switch: the header at once, the work area later.
# Unpacking is called as: Blobsmith -g MAGIC -d IMAGE -o FOLDER
real=%s
[ "$1" = -g ] && [ "$5" = -o ] || exec "$real" "$@"
later=$(mktemp -d /mnt/slow-unpack-XXXXXX)
"$real" -g "$2" -d "$4" -o "$later"
status=$?
sleep %d
mv "$later"/* "$6"/
rmdir "$later"
exit $status
"""


@contextlib.contextmanager
def slow_image_tool(scratch, seconds):
    """/bin/Blobsmith replaced, for the time of the block, by the tool run
    into a scratch folder whose files reach the work area seconds after
    the header was printed."""
    real = os.path.join(scratch, "Blobsmith.real")
    shutil.copy("/bin/Blobsmith", real)
    slow = os.path.join(scratch, "Blobsmith.slow")
    files.write(slow, SLOW_TOOL % (real, seconds))
    os.chmod(slow, 0o755)
    subprocess.run(["mount", "--bind", slow, "/bin/Blobsmith"], check=True)
    try:
        yield
    finally:
        # Lazily: a tool still running (after a refusal) keeps the mount busy.
        subprocess.run(["umount", "-l", "/bin/Blobsmith"], check=True)


# ---- requests ---------------------------------------------------------------

class Answer:
    """One HTTP answer: status code, reason, raw body, and the body as JSON
    when it parses."""

    def __init__(self, status, reason, body, elapsed):
        self.status = status
        self.reason = reason
        self.body = body
        self.elapsed = elapsed
        try:
            self.json = json.loads(body.decode("utf-8"))
        except (UnicodeDecodeError, ValueError):
            self.json = None

    def res(self, key, default=None):
        if not self.json:
            return default
        return self.json.get("cgi_res", {}).get(key, default)

    def __repr__(self):
        return "<%d %s %r>" % (self.status, self.reason, self.body[:300])


def _parse_curl(headers_path, body_path, elapsed):
    head = files.read(headers_path, b"").decode("latin-1")
    status, reason = 0, ""
    for line in head.split("\r\n"):
        if line.startswith("HTTP/"):
            parts = line.split(" ", 2)
            status = int(parts[1])
            reason = parts[2] if len(parts) > 2 else ""
    return Answer(status, reason, files.read(body_path, b""), elapsed)


def curl(args, timeout=300):
    """Runs curl with args and gives its Answer."""
    work = tempfile.mkdtemp(prefix="curl-", dir="/mnt")
    headers, body = os.path.join(work, "h"), os.path.join(work, "b")
    start = time.monotonic()
    subprocess.run(["curl", "-s", "-D", headers, "-o", body] + args, timeout=timeout)
    answer = _parse_curl(headers, body, time.monotonic() - start)
    shutil.rmtree(work, ignore_errors=True)
    return answer


def start_curl(args):
    """Starts curl in the background; finish_curl(handle) gives the Answer."""
    work = tempfile.mkdtemp(prefix="curl-", dir="/mnt")
    headers, body = os.path.join(work, "h"), os.path.join(work, "b")
    process = subprocess.Popen(["curl", "-s", "-D", headers, "-o", body] + args)
    return (process, work, time.monotonic())


def finish_curl(handle, timeout=300):
    process, work, start = handle
    process.wait(timeout)
    answer = _parse_curl(os.path.join(work, "h"), os.path.join(work, "b"),
                         time.monotonic() - start)
    shutil.rmtree(work, ignore_errors=True)
    return answer


def data_cgi_url(server, command):
    """The address of data.cgi with command as its query string."""
    return server.url("cgi-bin/data.cgi?" + command)


def get(server, command):
    return curl([data_cgi_url(server, command)])


def upload(server, command, path, filename=None, field="file", extra=()):
    form = "%s=@%s" % (field, path)
    if filename is not None:
        form += ";filename=%s" % filename
    return curl(list(extra) + ["-F", form, data_cgi_url(server, command)])


DATA_CGI = os.path.join(sandbox.STAGE, "www/cgi-bin/data.cgi")


def data_cgi_env(command, method="GET", length=0, content_type=""):
    """The CGI environment of a request to data.cgi started without the web
    server."""
    env = {"PATH": os.environ["PATH"], "REQUEST_METHOD": method, "QUERY_STRING": command,
           "SERVER_PORT": "80", "CONTENT_LENGTH": str(length), "CONTENT_TYPE": content_type}
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "QEMU_LD_PREFIX"):
        if name in os.environ:
            env[name] = os.environ[name]
    return env


def run_data_cgi(command, body, boundary, umask=None):
    """Posts a multipart body to data.cgi started without the web server,
    with umask if given; gives the Ran (out: the bytes of the answer)."""
    env = data_cgi_env(command, "POST", len(body), "multipart/form-data; boundary=" + boundary)
    before = os.umask(umask) if umask is not None else None
    try:
        return programs.run([DATA_CGI], input=body, env=env, encoding=None, timeout=120)
    finally:
        if before is not None:
            os.umask(before)


def result(answer):
    """(errCode, message) of a JSON answer, or None when it does not parse."""
    if answer.json is None:
        return None
    return (answer.res("errCode"), answer.res("message"))


def post_in_two_steps(server, command, body, boundary, split, between):
    """Posts a multipart body in two pieces: body[:split], then between(),
    then the rest. Gives the Answer."""
    connection = http.client.HTTPConnection(HOST, server.port, timeout=120)
    connection.putrequest("POST", "/cgi-bin/data.cgi?" + command)
    connection.putheader("Content-Type", "multipart/form-data; boundary=" + boundary)
    connection.putheader("Content-Length", str(len(body)))
    connection.endheaders()
    start = time.monotonic()
    connection.send(body[:split])
    between()
    connection.send(body[split:])
    response = connection.getresponse()
    answer = Answer(response.status, response.reason, response.read(), time.monotonic() - start)
    connection.close()
    return answer


# ---- running the cases -------------------------------------------------------

@contextlib.contextmanager
def device_at_rest(server, *more):
    """One test on a device at rest; gives (server, *more). After a test that
    failed, the web server's error log is printed."""
    reset_device()
    before = checks.failures()
    yield (server,) + more
    if checks.failures() > before:
        print(server.error_log(), flush=True)


def run_cases(name, cases):
    """Runs each case(server, scratch) on a device at rest behind one server,
    with a scratch folder under /mnt, and ends the program with the report."""
    with Server() as server, files.scratch_folder("/mnt", name + "-") as scratch:
        checks.run_tests(list(cases), lambda: device_at_rest(server, scratch))

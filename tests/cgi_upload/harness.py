"""Runs data.cgi behind lighttpd inside the device sandbox, as the switch
does, and drives it with curl like the web interface.

Every test module runs inside devsim/sandbox (its own /tmp, network and
processes), so it may use the device's paths freely.
"""
import hashlib
import json
import os
import shutil
import socket
import subprocess
import sys
import tempfile
import time

STAGE = os.environ.get("DEVICE_STAGE", "")
SRC = os.environ.get("DEVICE_SRC", "")
ARCH = os.environ.get("DEVICE_ARCH", "host")
HOST = "127.0.0.1"

CALLS_LOG = "/tmp/devsim/calls.log"
PROGRESS = "/tmp/cgi/cgic_progress"
CANCEL = "/tmp/cgi/Cancel_Cgic_Process.txt"
UPLOAD_MARKER = "/tmp/Firmware_uploading.txt"
HOLDING_MARKER = "/tmp/Firmware_holding.txt"
ENV_INFO = "/tmp/Env_Info.txt"
FIRMWARE = "/tmp/Firmware.img"
CONFIG = "/tmp/Config.conf"
WORK_AREA = "/tmp/upgrade"

_failures = 0


def check(cond, what):
    """Records a failed expectation and goes on, so one run shows them all."""
    global _failures
    if not cond:
        _failures += 1
        print("FAIL:", what, flush=True)
    return cond


def check_eq(got, want, what):
    return check(got == want, "%s: got %r, want %r" % (what, got, want))


def failures():
    return _failures


def finish():
    print("%d failed checks" % _failures, flush=True)
    sys.exit(1 if _failures else 0)


# ---- device state -------------------------------------------------------

def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb" if isinstance(data, bytes) else "w") as f:
        f.write(data)


def read(path, default=None):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError:
        return default


def remove(path):
    if os.path.isdir(path) and not os.path.islink(path):
        shutil.rmtree(path, ignore_errors=True)
    elif os.path.lexists(path):
        os.unlink(path)


def reset_device():
    """Brings /tmp back to a switch at rest: no upload, no markers, no logs."""
    for path in (PROGRESS, CANCEL, UPLOAD_MARKER, HOLDING_MARKER, ENV_INFO, FIRMWARE,
                 CONFIG, WORK_AREA, "/tmp/devsim", "/tmp/firmware_restricted",
                 "/tmp/cgi/data_cgi_file_size_limit"):
        remove(path)
    os.makedirs("/tmp/cgi", exist_ok=True)
    os.makedirs("/tmp/devsim", exist_ok=True)


def set_env_info(series_name, series_magic="09600001", magic_number="0000abcd"):
    write(ENV_INFO, "SERIES_MAGIC: %s\nSERIES_NAME: %s\nMAGIC_NUMBER: %s\n"
          % (series_magic, series_name, magic_number))


def calls():
    """The device stubs' call log, one call a line."""
    data = read(CALLS_LOG, b"")
    return data.decode("utf-8", "replace").splitlines()


def wait_for(predicate, timeout, step=0.05):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        if predicate():
            return True
        time.sleep(step)
    return predicate()


def sha256_of(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        while True:
            block = f.read(1 << 20)
            if not block:
                return h.hexdigest()
            h.update(block)


def random_file(path, size, seed=1):
    """A file of size pseudo-random bytes (quick to make, never compressible)."""
    block = hashlib.sha256(str(seed).encode()).digest() * 2048  # 64 KiB
    with open(path, "wb") as f:
        left = size
        n = 0
        while left > 0:
            chunk = hashlib.sha256(block[:32] + n.to_bytes(4, "big")).digest() * 2048
            f.write(chunk[:min(left, len(chunk))])
            left -= min(left, len(chunk))
            n += 1


def live_data_cgi():
    """A process that /proc shows as a sleeping data.cgi: a stand-in for an
    upload that is running. Give it back to stop_process."""
    directory = tempfile.mkdtemp(dir="/tmp", prefix="fake")
    program = os.path.join(directory, "data.cgi")
    shutil.copy("/bin/sleep", program)
    return subprocess.Popen([program, "300"])


def stop_process(process):
    process.kill()
    process.wait()


def stop_stub(pid_file):
    """Ends a device stub that is still running, by the id it recorded."""
    try:
        pid = int(read(pid_file, b"").strip())
    except ValueError:
        return
    if pid > 1:
        try:
            os.kill(pid, 15)
        except OSError:
            pass


# ---- the web server -------------------------------------------------------

class Server:
    """lighttpd with mod_cgi serving the stage's www on loopback.

    The request body is streamed to the CGI as it arrives
    (server.stream-request-body = 2), or the progress could not follow an
    upload. Its files live outside /tmp, which a test may replace."""

    def __init__(self, port=80):
        self.port = port
        self.dir = tempfile.mkdtemp(prefix="lighttpd-", dir="/mnt")
        self.process = None

    def __enter__(self):
        conf = os.path.join(self.dir, "lighttpd.conf")
        with open(conf, "w") as f:
            f.write('server.document-root = "%s/www"\n' % STAGE)
            f.write('server.bind = "%s"\n' % HOST)
            f.write("server.port = %d\n" % self.port)
            f.write('server.modules = ("mod_cgi")\n')
            f.write('cgi.assign = (".cgi" => "")\n')
            f.write("server.stream-request-body = 2\n")
            f.write("server.max-request-size = 0\n")
            f.write('server.upload-dirs = ("%s")\n' % self.dir)
            f.write('server.errorlog = "%s/error.log"\n' % self.dir)
        self.process = subprocess.Popen(["lighttpd", "-D", "-f", conf])
        ok = wait_for(self._accepting, 10)
        if not ok:
            self.__exit__(None, None, None)
            raise RuntimeError("lighttpd did not start:\n" + self.error_log())
        return self

    def _accepting(self):
        try:
            with socket.create_connection((HOST, self.port), timeout=0.5):
                return True
        except OSError:
            return False

    def error_log(self):
        return (read(os.path.join(self.dir, "error.log"), b"") or b"").decode("utf-8", "replace")

    def __exit__(self, *exc):
        if self.process:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
            self.process = None
        shutil.rmtree(self.dir, ignore_errors=True)

    def url(self, command):
        return "http://%s:%d/cgi-bin/data.cgi?%s" % (HOST, self.port, command)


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
    head = read(headers_path, b"").decode("latin-1")
    status, reason = 0, ""
    for line in head.split("\r\n"):
        if line.startswith("HTTP/"):
            parts = line.split(" ", 2)
            status = int(parts[1])
            reason = parts[2] if len(parts) > 2 else ""
    return Answer(status, reason, read(body_path, b""), elapsed)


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


def get(server, command):
    return curl([server.url(command)])


def upload(server, command, path, filename=None, field="file", extra=()):
    form = "%s=@%s" % (field, path)
    if filename is not None:
        form += ";filename=%s" % filename
    return curl(list(extra) + ["-F", form, server.url(command)])


def result(answer):
    """(errCode, message) of a JSON answer, or None when it does not parse."""
    if answer.json is None:
        return None
    return (answer.res("errCode"), answer.res("message"))


# ---- firmware images --------------------------------------------------------

_CHECK_SCRIPT = """#!/bin/sh
# Compatibility check carried by a test image: logs its call, prints its verdict.
mkdir -p /tmp/devsim
echo "%s $* (in $(pwd))" >> /tmp/devsim/calls.log
%s
"""


def _verdict(line):
    return "" if line is None else "echo '%s'" % line


def make_image(directory, version="1.0.3", controller="2", magic="09600001",
               check_line="0", vrn_line="0", kernel_size=2000, padding=0, check_after=""):
    """Makes a firmware image with Blobsmith as the release process does: a
    tar archive holding image/kix_imagecheck.sh, image/kix_imagecheck_vrn.sh
    and image/series_vmlinux.bix (a kernel image made by mkimage), wrapped
    in the image header. check_line and vrn_line are what the two scripts
    print (None: nothing); check_after is shell that kix_imagecheck.sh runs
    after printing. padding adds a file of that many random bytes to the
    archive, to make the image bigger. Gives the image's path."""
    work = tempfile.mkdtemp(prefix="image-", dir=directory)
    image_dir = os.path.join(work, "image")
    os.makedirs(image_dir)
    for name, line in (("kix_imagecheck.sh", check_line), ("kix_imagecheck_vrn.sh", vrn_line)):
        path = os.path.join(image_dir, name)
        tail = "\n" + check_after if name == "kix_imagecheck.sh" else ""
        write(path, _CHECK_SCRIPT % (name, _verdict(line) + tail))
        os.chmod(path, 0o755)
    kernel = os.path.join(work, "vmlinux.bin")
    random_file(kernel, kernel_size, seed=kernel_size)
    subprocess.run(["mkimage", "-A", "mips", "-O", "linux", "-T", "kernel", "-C", "none",
                    "-a", "0x80000000", "-e", "0x80000000", "-n", "Linux-test", "-d", kernel,
                    os.path.join(image_dir, "series_vmlinux.bix")],
                   check=True, stdout=subprocess.DEVNULL)
    if padding:
        random_file(os.path.join(image_dir, "rootfs.squashfs"), padding, seed=padding)
    subprocess.run(["tar", "-cf", "payload.tar", "image"], cwd=work, check=True)
    out = os.path.join(work, "out")
    os.makedirs(out)
    command = ["Blobsmith", "-e", "-g", magic, "-v", version]
    if controller is not None:
        command += ["-b", controller]
    command += ["-m", "SW24", "-c", "Velmar", "-f", os.path.join(work, "payload.tar"),
                "-o", out]
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return os.path.join(out, "MAV-RTL93xx.img")




def post_in_two_steps(server, command, body, boundary, split, between):
    """Posts a multipart body in two pieces: body[:split], then between(),
    then the rest. Gives the Answer."""
    import http.client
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


def run_cases(name, cases):
    """Runs each case(server, scratch) on a fresh device behind one server,
    with a scratch folder of its own, and ends the test."""
    scratch = tempfile.mkdtemp(prefix=name + "-", dir="/mnt")
    with Server() as server:
        for case in cases:
            reset_device()
            case(server, scratch)
        if failures():
            print(server.error_log())
    finish()

"""Running data.cgi as the web server runs it, inside the device sandbox."""
import os
import shutil
import subprocess
import time

STAGE = os.environ["DEVICE_STAGE"]
CGI = os.path.join(STAGE, "www/cgi-bin/data.cgi")
UNKNOWN = b'Content-type: application/json\r\n\r\n{"cgi_res":{"errCode": 0,"message":"Query not exist"}}'
PROGRESS = "/tmp/cgi/cgic_progress"
CANCEL = "/tmp/cgi/Cancel_Cgic_Process.txt"
MARKER = "/tmp/Firmware_uploading.txt"
HOLDING = "/tmp/Firmware_holding.txt"
LIMIT = "/tmp/cgi/data_cgi_file_size_limit"
STUBS = "/tmp/test-stubs"
RECOVER_LOG = "/tmp/recover.log"


def status(code, text):
    return b"Status: %d %s\r\n\r\n" % (code, text.encode())


# Each run gets a query string of its own: the recover script logs it, so a
# late script of an earlier run is told apart.
last_query = ["q0"]


def next_query():
    last_query[0] = "q%d" % (int(last_query[0][1:]) + 1)
    return last_query[0]


def cgi_env(method="GET", query=None, content_type=None, length=None, port="80"):
    if query is None:
        query = next_query()
    env = {
        "PATH": STUBS + ":" + os.environ.get("PATH", "/bin:/usr/bin"),
        "REQUEST_METHOD": method,
        "QUERY_STRING": query,
        "SERVER_PORT": port,
        "GATEWAY_INTERFACE": "CGI/1.1",
    }
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "QEMU_LD_PREFIX"):
        if name in os.environ:
            env[name] = os.environ[name]
    if content_type is not None:
        env["CONTENT_TYPE"] = content_type
    if length is not None:
        env["CONTENT_LENGTH"] = str(length)
    return env


def run(body=b"", timeout=60, **kw):
    """(exit status, standard output, seconds until the output closed)."""
    start = time.monotonic()
    p = subprocess.run([CGI], input=body, stdout=subprocess.PIPE, env=cgi_env(**kw), timeout=timeout)
    return p.returncode, p.stdout, time.monotonic() - start


def multipart(fields, boundary="AaB03x"):
    """fields: (name, file name or None, data bytes)."""
    out = b""
    for name, file_name, data in fields:
        out += b"--" + boundary.encode() + b"\r\n"
        out += b'Content-Disposition: form-data; name="' + name.encode() + b'"'
        if file_name is not None:
            out += b'; filename="' + file_name.encode() + b'"\r\nContent-Type: application/octet-stream'
        out += b"\r\n\r\n" + data + b"\r\n"
    return out + b"--" + boundary.encode() + b"--\r\n"


def fresh_device(series="HDQ-1234"):
    """Empties the device's /tmp state and puts a recording recover script in place."""
    for path in (MARKER, HOLDING, "/tmp/Env_Info.txt", RECOVER_LOG):
        if os.path.exists(path):
            os.remove(path)
    shutil.rmtree("/tmp/cgi", ignore_errors=True)
    os.makedirs("/tmp/cgi")
    os.makedirs(STUBS, exist_ok=True)
    script = os.path.join(STUBS, "zt_firmware_upgrade.sh")
    # Replaced, not rewritten: the last test's copy may still be running.
    with open(script + ".new", "w") as f:
        # Noisy and slow on purpose: neither may reach the CGI's answer.
        f.write('#!/bin/sh\necho "$QUERY_STRING $*" >> %s\necho noise\necho noise >&2\nsleep 3\n' % RECOVER_LOG)
    os.chmod(script + ".new", 0o755)
    os.replace(script + ".new", script)
    if series is not None:
        with open("/tmp/Env_Info.txt", "w") as f:
            f.write("SERIES_MAGIC: 0x12345678\nSERIES_NAME: %s\nMAGIC_NUMBER: 0x1\n" % series)


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except FileNotFoundError:
        return None


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def recover_requested(wait=2.0):
    """Whether the last run asked the upgrade script to recover."""
    line = ("%s recover\n" % last_query[0]).encode()
    deadline = time.monotonic() + wait
    while time.monotonic() < deadline:
        if line in (read(RECOVER_LOG) or b"").splitlines(True):
            return True
        time.sleep(0.05)
    return False


def temp_files():
    return [n for n in os.listdir("/tmp") if n.startswith("cgic")]


failures = 0


def check(condition, what):
    global failures
    print(("ok   " if condition else "FAIL ") + what, flush=True)
    if not condition:
        failures += 1


def finish():
    print("%d failed checks" % failures)
    raise SystemExit(1 if failures else 0)

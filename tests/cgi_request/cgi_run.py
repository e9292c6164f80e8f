"""The cgi's own part of the request tests: data.cgi run as the web server
runs it (CGI environment, the body on standard input) inside the device
sandbox, its device paths, request bodies and status answers. Checks, files
and program runs come from the test library (tests/lib/testlib)."""
import os
import shutil

from testlib import files, programs, sandbox

CGI = os.path.join(sandbox.STAGE, "www/cgi-bin/data.cgi")
UNKNOWN = b'Content-type: application/json\r\n\r\n{"cgi_res":{"errCode": 0,"message":"Query not exist"}}'
PROGRESS = "/tmp/cgi/cgic_progress"
CANCEL = "/tmp/cgi/Cancel_Cgic_Process.txt"
MARKER = "/tmp/Firmware_uploading.txt"
HOLDING = "/tmp/Firmware_holding.txt"
LIMIT = "/tmp/cgi/data_cgi_file_size_limit"
ENV_INFO = "/tmp/Env_Info.txt"
FIRMWARE = "/tmp/Firmware.img"
# Where the guards' locks once were files, and the names in the abstract
# socket namespace that they are now.
MARKER_LOCK_FILE = "/tmp/Firmware_uploading.lock"
MARKER_LOCK_NAME = "Firmware_uploading.lock"
CHECK_LOCK_NAME = "Firmware_check.lock"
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


def run_cgi(body=b"", timeout=60, **env):
    """One request: a Ran of data.cgi (code, out and err as bytes; .seconds
    until its output closed), with the CGI environment of cgi_env(**env)."""
    return programs.run([CGI], input=body, env=cgi_env(**env), timeout=timeout, encoding=None)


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
    for path in (MARKER, HOLDING, ENV_INFO, FIRMWARE, RECOVER_LOG):
        files.remove(path)
    shutil.rmtree("/tmp/cgi", ignore_errors=True)
    os.makedirs("/tmp/cgi")
    # Noisy and slow on purpose: neither may reach the CGI's answer. Replaced,
    # not rewritten: the last test's copy may still be running.
    script = os.path.join(STUBS, "zt_firmware_upgrade.sh")
    files.write(script + ".new", '#!/bin/sh\necho "$QUERY_STRING $*" >> %s\necho noise\n'
                'echo noise >&2\nsleep 3\n' % RECOVER_LOG)
    os.chmod(script + ".new", 0o755)
    os.replace(script + ".new", script)
    if series is not None:
        files.write(ENV_INFO, "SERIES_MAGIC: 0x12345678\nSERIES_NAME: %s\nMAGIC_NUMBER: 0x1\n"
                    % series)


def recover_requested(wait=2.0):
    """Whether the last run asked the upgrade script to recover."""
    line = ("%s recover\n" % last_query[0]).encode()
    return files.wait_for(lambda: line in (files.read(RECOVER_LOG) or b"").splitlines(True), wait)


def temp_files():
    return [n for n in os.listdir("/tmp") if n.startswith("cgic")]

"""Bodies made by real clients (curl -F, Python's email package, a browser
form) are stored exactly: every field's bytes come back unchanged."""
import email.generator
import email.mime.application
import email.mime.multipart
import email.mime.text
import email.policy
import http.server
import io
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading

from cgi_run import cgi_env
from testlib import checks
from testlib.checks import check

DUMP = sys.argv[1]


def parse(body, content_type):
    """(parse result, [(name, file name, content type, length, kind, data)])."""
    out_dir = tempfile.mkdtemp(dir="/tmp")
    env = cgi_env(method="POST", content_type=content_type, length=len(body))
    p = subprocess.run([DUMP, out_dir], input=body, stdout=subprocess.PIPE, env=env, timeout=120)
    lines = p.stdout.decode("latin-1").splitlines()
    result = int(lines[0].split()[1]) if lines else -1
    entries = []
    for i, line in enumerate(lines[1:]):
        name, file_name, ctype, length, kind = line[len("entry "):].split("|")
        with open(os.path.join(out_dir, str(i)), "rb") as f:
            entries.append((name, file_name, ctype, int(length), kind, f.read()))
    shutil.rmtree(out_dir)
    return result, entries


def hostile_data(size, boundary):
    """Random bytes with beginnings of the boundary and line breaks strewn in."""
    rng = random.Random(size)
    pieces = []
    while sum(map(len, pieces)) < size:
        pieces.append(rng.randbytes(rng.randrange(1, 3000)))
        cut = rng.randrange(1, len(boundary) + 4)
        pieces.append((b"\r\n--" + boundary)[:cut])
    return b"".join(pieces)[:size]


def python_email():
    msg = email.mime.multipart.MIMEMultipart("form-data")
    text = email.mime.text.MIMEText("hello\r\nworld", "plain")
    text.add_header("Content-Disposition", "form-data", name="greeting")
    msg.attach(text)
    # The generator writes every line end as CR LF: the data has no other kind.
    data = hostile_data(300000, b"===============").replace(b"\r", b"").replace(b"\n", b"\r\n")
    app = email.mime.application.MIMEApplication(data, "octet-stream", email.encoders.encode_noop)
    app.add_header("Content-Disposition", "form-data", name="file", filename="fw.bin")
    msg.attach(app)
    buf = io.BytesIO()
    email.generator.BytesGenerator(buf, policy=email.policy.HTTP).flatten(msg)
    raw = buf.getvalue()
    head, body = raw.split(b"\r\n\r\n", 1)
    boundary = msg.get_boundary()
    result, entries = parse(body, "multipart/form-data; boundary=" + boundary)
    check(result == 0 and len(entries) == 2, "python email: two fields")
    if len(entries) == 2:
        check(entries[0][0] == "greeting" and entries[0][4] == "memory", "python email: text field")
        check(entries[0][5] == b"hello\r\nworld", "python email: text bytes")
        check(entries[1][:5] == ("file", "fw.bin", "application/octet-stream", len(data), "file"),
              "python email: file field")
        check(entries[1][5] == data, "python email: file bytes exact")


class Capture(http.server.BaseHTTPRequestHandler):
    bodies = []

    def do_POST(self):
        length = int(self.headers["Content-Length"])
        Capture.bodies.append((self.headers["Content-Type"], self.rfile.read(length)))
        self.send_response(200)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def log_message(self, *args):
        pass


def curl_form():
    server = http.server.HTTPServer(("127.0.0.1", 0), Capture)
    thread = threading.Thread(target=server.serve_forever)
    thread.start()
    work = tempfile.mkdtemp(dir="/tmp")
    data = hostile_data(1500000, b"------------------------")
    path = os.path.join(work, "image.bin")
    with open(path, "wb") as f:
        f.write(data)
    empty = os.path.join(work, "empty.cfg")
    open(empty, "wb").close()
    url = "http://127.0.0.1:%d/cgi-bin/data.cgi?image_upload" % server.server_port
    subprocess.run(["curl", "-s", "-o", "/dev/null", "-F", "note=a b;c", "-F",
                    "file=@%s;type=application/x-fw" % path, "-F", "cfg=@%s" % empty, url],
                   check=True, timeout=60)
    server.shutdown()
    thread.join()
    shutil.rmtree(work)
    content_type, body = Capture.bodies[-1]
    result, entries = parse(body, content_type)
    check(result == 0 and len(entries) == 3, "curl -F: three fields")
    if len(entries) == 3:
        check(entries[0][0] == "note" and entries[0][5] == b"a b", "curl -F: text field")
        check(entries[1][:5] == ("file", "image.bin", "application/x-fw", len(data), "file"),
              "curl -F: file field")
        check(entries[1][5] == data, "curl -F: file bytes exact")
        check(entries[2][1:6] == ("empty.cfg", "application/octet-stream", 0, "file", b""),
              "curl -F: empty file")


def browser_form():
    boundary = b"----WebKitFormBoundary7MA4YWxkTrZu0gW"
    data = hostile_data(70000, boundary)
    body = (b"--" + boundary + b"\r\n"
            b'Content-Disposition: form-data; name="comment"\r\n\r\n'
            b"caf\xc3\xa9 \"quoted\"\r\nsecond line\r\n"
            b"--" + boundary + b"\r\n"
            b'Content-Disposition: form-data; name="file"; filename="fw image.bin"\r\n'
            b"Content-Type: application/octet-stream\r\n\r\n" + data + b"\r\n"
            b"--" + boundary + b"\r\n"
            b'Content-Disposition: form-data; name="other"; filename=""\r\n'
            b"Content-Type: application/octet-stream\r\n\r\n\r\n"
            b"--" + boundary + b"--\r\n")
    result, entries = parse(body, "multipart/form-data; boundary=" + boundary.decode())
    check(result == 0 and len(entries) == 3, "browser form: three fields")
    if len(entries) == 3:
        check(entries[0][5] == b"caf\xc3\xa9 \"quoted\"\r\nsecond line", "browser form: text bytes")
        check(entries[1][1] == "fw image.bin" and entries[1][5] == data, "browser form: file exact")
        check(entries[2][1:6] == ("", "application/octet-stream", 0, "memory", b""),
              "browser form: empty file input kept in memory")


checks.run_tests([python_email, curl_form, browser_form])

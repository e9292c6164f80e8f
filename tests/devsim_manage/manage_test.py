"""manage.cgi, the schedule's management endpoint, run as the web server
runs it inside the device sandbox against the staged Tasktimer: hostile
names and values are refused or stored as they are and travel as one
argument, nothing is run through a shell, and malformed requests are
refused before anything runs."""
import contextlib
import json
import os
import subprocess
import sys
import urllib.parse

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "scheduler"))
from device import CRONTAB_DIR, SPOOL, TASK_DB, Recorder, cron_lines, parse_json, tasktimer  # noqa: E402
from testlib import files, programs, sandbox  # noqa: E402
from testlib.checks import check, check_eq, check_in, each_case, run_tests  # noqa: E402

# The emulation's endpoint, not the device's: it is not in the stage.
CGI = os.path.join(sandbox.BUILD, "devsim/page/manage/manage.cgi")
INJECTED = ["/tmp/x", "/tmp/y", "/tmp/z", "/tmp/q"]
TASK = {"enable": "1", "action": "6", "macs": "00:11:22:33:44:55", "status": "f,0", "mask": "f,0",
        "period": "0:22:1:1:3e"}


@contextlib.contextmanager
def fresh_with_rest():
    """Empty task database and cron table; a recorder of the REST requests."""
    if not os.path.ismount("/var/spool"):
        sandbox.mount_tmpfs("/var/spool", mode="0755", name="manage-spool")
    os.makedirs(SPOOL, exist_ok=True)
    for path in ["/tmp/app"] + INJECTED:
        files.remove(path)
    os.makedirs(CRONTAB_DIR)
    with Recorder() as recorder:
        yield recorder


def start_request(body, method="POST", content_type="application/x-www-form-urlencoded", header="manage",
                  length=None):
    """Starts one request as the web server would; finish() gives its answer."""
    data = body if isinstance(body, bytes) else urllib.parse.urlencode(body).encode()
    env = {"PATH": "/bin:/usr/bin", "REQUEST_METHOD": method, "GATEWAY_INTERFACE": "CGI/1.1",
           "CONTENT_TYPE": content_type, "CONTENT_LENGTH": str(len(data) if length is None else length),
           "SERVER_PORT": "80", "HTTP_COOKIE": "", "HTTP_X_SOMETHING": "() { :; }; touch /tmp/x"}
    if header is not None:
        env["HTTP_X_REQUESTED_WITH"] = header
    for name in ("ASAN_OPTIONS", "UBSAN_OPTIONS", "QEMU_LD_PREFIX"):
        if name in os.environ:
            env[name] = os.environ[name]
    process = subprocess.Popen([CGI], stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                               env=env)
    # A body fits in the pipe: it is written whole before the program reads.
    try:
        process.stdin.write(data)
        process.stdin.close()
    except BrokenPipeError:
        pass
    process.stdin = None
    return process


def finish(process, timeout=300):
    """(HTTP status, answer as a dict or None, raw output) of a started request."""
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        programs.stop(process)
        out, err = process.communicate()
    out, err = out.decode("utf-8", "surrogateescape"), err.decode("utf-8", "surrogateescape")
    check(process.returncode in (0, 1), "manage.cgi ends normally (%r): %s" % (process.returncode, err[-400:]))
    head, _, rest = out.partition("\r\n\r\n")
    code = 200
    for line in head.split("\r\n"):
        if line.startswith("Status: "):
            code = int(line.split()[1])
    try:
        answer = json.loads(rest)
    except ValueError:
        answer = None
    check(answer is not None, "the answer is one JSON object: %r" % out[:300])
    return code, answer, out


def request(body, **kw):
    """One request: (HTTP status, answer as a dict or None, raw output)."""
    return finish(start_request(body, **kw))


def ok(body, what):
    code, answer, raw = request(body)
    check_eq((code, answer and answer["ok"]), (200, True), what + ": " + raw[-300:])


def refused(body, what, contains=None):
    code, answer, raw = request(body)
    check(answer is not None and answer["ok"] is False, what + " is refused: " + raw[-300:])
    if contains and answer:
        check_in(contains, answer["message"], what + ": the answer says why")


def names():
    rows = parse_json(tasktimer("json", "output")[1], "json") or {"schedule_list": []}
    return [t["na"] for t in rows["schedule_list"]]


HOSTILE_KEPT = [
    "it's",
    'say "hi"',
    "$(touch /tmp/x)",
    "`touch /tmp/y`; touch /tmp/z #",
    "'; touch /tmp/q; '",
    "a;b|c&d>e<f",
    "back\\slash",
    "{\"na\":\"x\",\"en\":",
    "1234567890123456789012345678901",
]
HOSTILE_REFUSED = [
    ("32 characters", "12345678901234567890123456789012"),
    ("a line break", "two\nlines"),
    ("a carriage return", "cr\rhere"),
    ("a tab", "tab\there"),
    ("a byte above ASCII", "caf\u00e9"),
    ("a leading dash", "--mac"),
    ("no name", ""),
]


def hostile_names_are_stored_whole_or_refused(recorder):
    for name in HOSTILE_KEPT:
        ok(dict(TASK, cmd="add", name=name), "add %r" % name)
    check_eq(names(), HOSTILE_KEPT, "every name stored exactly as sent")
    check_eq(len(cron_lines()), len(HOSTILE_KEPT), "one cron line per task")
    refused(dict(TASK, cmd="add", name="it's"), "a second task of a taken name", "exists already")
    each_case(HOSTILE_REFUSED, lambda what, name: refused(dict(TASK, cmd="add", name=name), "a name with " + what))
    refused(b"cmd=add&name=nul%00after&enable=1&action=6&macs=&status=f,0&mask=f,0&period=0:22:1:1:3e",
            "a name with an encoded NUL")
    # A raw NUL would cut the value: the request would reach "victim".
    ok(dict(TASK, cmd="add", name="victim"), "add victim")
    refused(b"cmd=del&name=victim\0tail", "a name with a raw NUL")
    refused(b"cmd=add&name=raw\0nul&enable=1&action=6&macs=&status=f,0&mask=f,0&period=0:22:1:1:3e",
            "a new name with a raw NUL")
    check("victim" in names() and "raw" not in names(), "the NUL cut no name: %r" % names())
    ok({"cmd": "del", "name": "victim"}, "delete victim")
    check_eq(names(), HOSTILE_KEPT, "no refused name reached the database")
    # Changed, renamed, run and deleted by their hostile names.
    for name in HOSTILE_KEPT:
        ok(dict(TASK, cmd="mod", original=name, name=name, enable="0"), "disable %r" % name)
    rows = parse_json(tasktimer("json", "output")[1], "json") or {"schedule_list": []}
    check_eq([t["en"] for t in rows["schedule_list"]], [0] * len(HOSTILE_KEPT), "all disabled")
    ok(dict(TASK, cmd="mod", original="it's", name="renamed $(x)"), "rename")
    check("it's" not in names() and "renamed $(x)" in names(), "renamed: %r" % names())
    for name in names():
        ok({"cmd": "del", "name": name}, "delete %r" % name)
    check_eq(names(), [], "every task deleted by its name")
    refused({"cmd": "del", "name": "never-there"}, "deleting a task that is not there", "no task")
    for path in INJECTED:
        check(not os.path.exists(path), "nothing injected: " + path)
    check(os.path.getsize(TASK_DB) > 0, "the database is intact")


BAD_VALUES = [
    ("enable", "2"), ("enable", "1;id"), ("action", "8"), ("action", "1"), ("action", "5 "),
    ("macs", "00:11:22:33:44:55;touch /tmp/x"), ("macs", "$(touch /tmp/x)"),
    ("status", "f,0,0"), ("status", "$(id),0"), ("mask", "ffffffff,100000"), ("mask", ""),
    ("period", "0:24:1:1:7f"), ("period", "0:22:1:1:0"), ("period", "0:22:1:3:7f"),
    ("period", "0:22:1:1:7f;touch /tmp/x"), ("period", "0:22:1:1:3e\n* * * * * touch /tmp/x"),
    ("macs", "00:11:22:33:44:55," * 50 + "00:11:22:33:44:55"),
]


def bad_values_are_refused_before_anything_runs(recorder):
    each_case(BAD_VALUES, lambda field, value: refused(dict(TASK, cmd="add", name="t", **{field: value}),
                                                       "%s=%r" % (field, value)))
    check_eq(names(), [], "nothing stored")
    for path in INJECTED:
        check(not os.path.exists(path), "nothing injected: " + path)


def malformed_requests_are_refused(recorder):
    body = dict(TASK, cmd="add", name="t")
    cases = [
        ("a GET", dict(method="GET"), 405),
        ("no header of the page", dict(header=None), 403),
        ("another site's header value", dict(header="XMLHttpRequest"), 403),
        ("a multipart body", dict(content_type="multipart/form-data; boundary=x"), 400),
        ("a body longer than 4096 bytes", dict(length=5000), 413),
        ("a body shorter than its length", dict(length=300), 400),
        ("a negative length", dict(length=-1), 400),
    ]
    for what, kw, status in cases:
        code, answer, raw = request(body, **kw)
        check_eq(code, status, what + ": " + raw[-200:])
        check(answer is not None and answer["ok"] is False, what + " refused")
    code, answer, raw = request(b"cmd=nosuch&name=t")
    check_eq(code, 400, "an unknown command")
    code, answer, raw = request(b"x" * 4096)
    check_eq(code, 400, "a body of one nameless field")
    check_eq(names(), [], "nothing stored")


def run_now_reaches_the_rest_service(recorder):
    ok(dict(TASK, cmd="add", name="cams; off"), "add")
    recorder.take()
    code, answer, raw = request({"cmd": "run", "name": "cams; off"})
    check_eq((code, answer), (200, {"ok": True, "message": "The task ran."}), "run now: " + raw[-300:])
    got = [(m, p) for m, p, _, _ in recorder.take()]
    check_eq(got, [("POST", "/api/system/settings/log")] * 2 + [("PATCH", "/api/ports/poe")],
             "manage.cgi's entry and the task's requests")
    refused({"cmd": "run", "name": "not there"}, "running a task that is not there", "no task")


if __name__ == "__main__":
    sandbox.require()
    run_tests([hostile_names_are_stored_whole_or_refused, bad_values_are_refused_before_anything_runs,
               malformed_requests_are_refused, run_now_reaches_the_rest_service], fresh_with_rest)

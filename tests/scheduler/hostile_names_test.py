"""Task names that shells, paths and JSON care about.

Each name stays one argument in its cron line (the line's command is run
through sh against a recording stand-in of Tasktimer), exec writes no file
outside /tmp/app/cron and runs nothing injected, and json gives every name
back exactly.
"""
import os
import shlex

from device import (CRONTAB, TASK_DB, add, cron_lines, fresh_with_rest, parse_json, show_rows, stub_tool,
                    tasktimer)
from testlib import files, programs, sandbox
from testlib.checks import check, check_eq, fail, run_tests
from testlib.files import read_text

NAMES = [
    "it's",
    'say "hi"',
    "a b",
    "$(touch /tmp/x)",
    "a/b",
    "../x",
    "back\\slash",
    "`touch /tmp/y`; touch /tmp/z #",
    "'; touch /tmp/q; '",
    "%2F",
    "..",
    "Tasktimer.db",
    "-n",
    "tab\there",
]
INJECTED = ["/tmp/x", "/tmp/y", "/tmp/z", "/tmp/q"]


def macs(name):
    """The name as a MAC list entry, cut to what an entry may hold."""
    return name[:17]


def tmp_listing(skip):
    found = set()
    for top, dirs, names in os.walk("/tmp"):
        dirs[:] = [d for d in dirs if os.path.join(top, d) not in skip]
        found.update(os.path.join(top, f) for f in names + dirs)
    return found


def names_stay_whole_everywhere(recorder):
    for name in NAMES:
        check_eq(add(name, 1, 5, macs(name), "0,0", "1,0", "7:8:1:1:7f")[:2], (0, ""), "add %r" % name)

    # Cron lines: one per name; each name one argument.
    lines = cron_lines()
    check_eq(len(lines), len(NAMES), "one line per name")
    args_file = "/tmp/stub_args"
    stubs, env = stub_tool("Tasktimer", "printf '%%s\\0' \"$@\" > %s\n" % args_file)
    for name, line in zip(NAMES, lines):
        command = line.split(" ", 5)[5]
        files.remove(args_file)
        programs.run(["sh", "-c", command], env=env, timeout=30)
        got = files.read(args_file, b"").split(b"\0")[:-1]
        check_eq([a.decode() for a in got], ["exec", name, "0"], "cron line of %r: %s" % (name, line))
        check_eq(shlex.split(command), ["Tasktimer", "exec", name, "0"], "line of %r as shell words" % name)
    for path in INJECTED:
        check(not os.path.exists(path), "nothing injected from the cron lines: " + path)

    # exec: the requests go out, and no file is left or made anywhere else.
    before = tmp_listing({stubs})
    for name in NAMES:
        rc, out, err = tasktimer("exec", name)
        check_eq(rc, 0, "exec %r" % name)
        got = [(m, p) for m, p, _, _ in recorder.take()]
        check_eq(got, [("POST", "/api/system/settings/log"), ("PATCH", "/api/ports/poe")],
                 "exec %r requests" % name)
    check_eq(sorted(tmp_listing({stubs}) - before), [], "exec made no file")
    check_eq(sorted(before - tmp_listing({stubs})), [], "exec removed no file")
    check(os.path.getsize(TASK_DB) > 0, "the database is intact")
    for path in INJECTED:
        check(not os.path.exists(path), "nothing injected by exec: " + path)

    # json: every name and MAC list comes back exactly.
    rc, out, _ = tasktimer("json", "output")
    doc = parse_json(out, "json output")
    if doc:
        check_eq([t["na"] for t in doc["schedule_list"]], NAMES, "json names")
    rc, out, _ = tasktimer("json", "/tmp/names.json")
    doc = parse_json("{%s}" % read_text("/tmp/names.json"), "json file")
    if doc:
        check_eq([t["mal"] for t in doc["schedule_list"]], [macs(n) for n in NAMES], "json MAC lists")
    rc, out, _ = tasktimer("json", "$(touch /tmp/x)", "output")
    doc = parse_json(out, "json with a prefix")
    if doc:
        check_eq([t["na"] for t in doc["schedule_list"]], ["$(touch /tmp/x)"], "prefix taken literally")

    # Bytes that are not UTF-8 are written as the Latin-1 characters they
    # would be: the output stays strict UTF-8 and parses.
    add("caf\udce9", 1, 5, "\udcff\udcc3", "\udcf0\udc9f\udc98", "1,0", "7:8:1:1:7f")
    for target in ("output", "/tmp/latin.json"):
        rc, out, _ = tasktimer("json", "caf", target)
        if target != "output":
            out = "{%s}" % read_text(target)
        try:
            text = out.encode("utf-8", "surrogateescape").decode("utf-8")
        except UnicodeDecodeError as e:
            fail("json %s is not UTF-8: %s" % (target, e))
            continue
        doc = parse_json(text, "json %s with bytes that are not UTF-8" % target)
        if doc:
            task = doc["schedule_list"][0]
            check_eq((task["na"], task["st"], task.get("mal")),
                     ("caf\u00e9", "\u00f0\u009f\u0098", "\u00ff\u00c3" if target != "output" else None),
                     "json %s: the bytes read as Latin-1" % target)
    tasktimer("del", "caf\udce9")

    for name in NAMES:
        tasktimer("del", name)
    check_eq(show_rows(), [], "every name deleted by name")
    check_eq(read_text(CRONTAB), "", "empty table")
    for path in INJECTED:
        check(not os.path.exists(path), "nothing injected at all: " + path)



if __name__ == "__main__":
    sandbox.enter()
    run_tests([names_stay_whole_everywhere], fresh_with_rest)

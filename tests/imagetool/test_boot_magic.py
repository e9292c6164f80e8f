"""The boot magic check (-a) against the stubbed boot-environment tools."""
import os
import shutil
import signal

from blobsmith_lib import ENV, HELP, run, main
from testlib import programs, sandbox
from testlib.checks import check, check_eq

FW = "/tmp/fw_env"
APP = "/tmp/app"


def reset(boot=None, sys=None, image1=None, image2=None):
    for p in (FW, APP):
        shutil.rmtree(p, ignore_errors=True)
    for sub, values in (("boot", boot or {}), ("sys", sys or {})):
        os.makedirs(os.path.join(FW, sub))
        for name, value in values.items():
            with open(os.path.join(FW, sub, name), "w") as f:
                f.write(value)
    os.makedirs(APP)
    for name, text in (("image1.txt", image1), ("image2.txt", image2)):
        if text is not None:
            with open(os.path.join(APP, name), "w") as f:
                f.write(text)


def calls():
    try:
        with open(os.path.join(FW, "calls.log")) as f:
            return f.read().splitlines()
    except FileNotFoundError:
        return []


def boot_value(name):
    try:
        with open(os.path.join(FW, "boot", name)) as f:
            return f.read()
    except FileNotFoundError:
        return None


IMG1 = "Filename: a.img\nmagic number: 0x09600001\ndate: 2023/11/14 22:13\n"
IMG2 = "magic number:0x09600002 trailing\n"
PRINT = ["fw_printenv magic_number", "fw_printsys bootpartition"]


def test_decisions_by_boot_partition(d):
    cases = [
        # boot env, system env, expected calls after the two queries, stored value
        ("set already", {"magic_number": "0x1"}, {"bootpartition": "1"},
         ["fw_printenv magic_number"], "0x1"),
        ("partition 0", {}, {"bootpartition": "0"},
         PRINT + ["fw_setenv magic_number 0x09600001"], "0x09600001"),
        ("partition 1", {}, {"bootpartition": "1"},
         PRINT + ["fw_setenv magic_number 0x09600002"], "0x09600002"),
        ("partition 2", {}, {"bootpartition": "2"}, PRINT, None),
        ("no partition", {}, {},
         PRINT + ["fw_setsys bootpartition 0", "fw_setenv magic_number 0x09600001"], "0x09600001"),
        ("partition 10", {}, {"bootpartition": "10"},
         PRINT + ["fw_setsys bootpartition 0", "fw_setenv magic_number 0x09600001"], "0x09600001"),
    ]
    for what, boot, sys, want_calls, want_value in cases:
        reset(boot, sys, IMG1, IMG2)
        check_eq(run("-a", "x")[0:2], (1, ""), what + ": exit code")
        check_eq(calls(), want_calls, what + ": calls")
        check_eq(boot_value("magic_number"), want_value, what + ": magic_number")
    reset({}, {}, IMG1, IMG2)
    run("-a", "x")
    with open(os.path.join(FW, "sys", "bootpartition")) as fh:
        check_eq(fh.read(), "0", "bootpartition set to 0")


def test_missing_image_text_sets_an_empty_value(d):
    reset({}, {"bootpartition": "1"}, IMG1, None)
    check_eq(run("-a", "x")[0], 1, "exit code")
    check_eq(calls(), PRINT + ["fw_setenv magic_number"], "fw_setenv without a value")


def test_an_image_text_of_many_lines_is_read_whole(d):
    # The first word is taken, and the pipeline that found it must be let
    # finish: cut short, it fails and leaves nothing to set.
    for lines, runs in ((2, 10), (2001, 3)):
        text = "magic number: 0x09600001\n" * lines
        for i in range(runs):
            reset({}, {"bootpartition": "0"}, text, None)
            run("-a", "x")
            check_eq(boot_value("magic_number"), "0x09600001", "%d lines, run %d" % (lines, i))


def test_a_failed_read_writes_nothing(d):
    # A word longer than the capture buffer is a failed read: neither the
    # boot partition nor the boot environment is written from it.
    long_word = "0x" + "9" * 300
    cases = [
        ("image text", {"bootpartition": "0"}, "magic number: %s\n" % long_word),
        ("boot partition", {"bootpartition": long_word}, IMG1),
    ]
    for what, sys_env, image1 in cases:
        reset({}, sys_env, image1, None)
        check_eq(run("-a", "x")[0], 1, what + ": exit code")
        check_eq(calls(), PRINT, what + ": calls")
        check_eq(boot_value("magic_number"), None, what + ": magic_number")


def test_word_from_the_image_text_cannot_start_a_command(d):
    words = ["0x1;touch${IFS}/tmp/pwned", "0x1'$(touch${IFS}/tmp/pwned)'", "`touch${IFS}/tmp/pwned`",
             "0x1|touch${IFS}/tmp/pwned", "$(touch${IFS}/tmp/pwned)&"]
    for word in words:
        reset({}, {"bootpartition": "0"}, "magic number: %s\n" % word, None)
        run("-a", "x")
        check(not os.path.exists("/tmp/pwned"), "a command ran from %r" % word)
        check_eq(boot_value("magic_number"), word, "stored literally")


def test_forms_of_the_option(d):
    reset({}, {"bootpartition": "0"}, IMG1, None)
    # -a alone lacks its argument: help, and the check does not run.
    code, out, err = run("-a")
    check_eq((code, out), (0, HELP), "-a alone")
    check_eq(calls(), [], "no check without an argument")
    check_eq(run("--acheckmagicnumber")[0], 1, "long form")
    check_eq(boot_value("magic_number"), "0x09600001", "long form ran the check")
    # -a ends the run: a later action never runs.
    reset({"magic_number": "0x1"}, {}, None, None)
    os.mkdir(d + "/o")
    with open(d + "/p", "w") as fh:
        fh.write("x")
    check_eq(run("-a", "x", "-e", "-f", d + "/p", "-o", d + "/o")[0], 1, "-a then -e")
    check_eq(os.listdir(d + "/o"), [], "no image after -a")


# The tool with a bound of 1.5 s on each command in place of 30 s (a test
# build); BLOBSMITH_SHORT_WAIT names another build of it.
SHORT_WAIT_TOOL = os.environ.get("BLOBSMITH_SHORT_WAIT") or os.path.join(
    sandbox.BUILD, "tests", "imagetool", "Blobsmith_short_wait")

# A boot-environment tool that never answers: it notes its call, starts a
# pipeline in the background and a command in a session of its own (out of
# its process group), and waits.
NEVER_ANSWERS = """#!/bin/sh
echo "${0##*/}${*:+ $*}" >>/tmp/fw_env/calls.log
sleep 401 | sleep 401 &
setsid sleep 401 &
sleep 401
"""
# The same with a command in a session of its own, without its environment,
# whose parent ends at once: where the tool cannot be the reaper of its
# command's orphans, only the output it holds names it.
NEVER_ANSWERS_BARE = """#!/bin/sh
echo "${0##*/}${*:+ $*}" >>/tmp/fw_env/calls.log
(env -i setsid sleep 401 &)
sleep 401
"""
# One that is ended by a signal before it answers.
CRASHES = """#!/bin/sh
echo "${0##*/}${*:+ $*}" >>/tmp/fw_env/calls.log
kill -SEGV $$
"""
# What a command of the check, or anything it started, shows in its command line.
LEFT_MARKS = (b"401", b"stubs-under-test", b"image1.txt", b"magic number")


def left_running():
    """Pids of the sandbox's processes that a capture started and that are
    still there; each is killed, so that the next case starts clean."""
    found = []
    for pid in os.listdir("/proc"):
        if not pid.isdigit() or int(pid) == os.getpid():
            continue
        try:
            with open("/proc/%s/cmdline" % pid, "rb") as f:
                line = f.read()
        except OSError:
            continue
        if any(mark in line for mark in LEFT_MARKS):
            found.append(int(pid))
            try:
                os.kill(int(pid), signal.SIGKILL)
            except OSError:
                pass
    return found


def test_a_read_that_gives_no_answer_writes_nothing_and_leaves_nothing_running(d):
    # Only fw_printenv's "no" says that the variable is missing. A command
    # still running at the bound, or ended by a signal, gave no answer: the
    # boot environment keeps what it holds, and nothing the command started
    # outlives the tool.
    stubs = d + "/stubs-under-test"
    no_magic_line = "Filename: a.img\n"
    cases = [
        # what, stub (name, text), boot env, image1.txt (None: a FIFO nobody writes), calls, value
        ("fw_printenv never answers", ("fw_printenv", NEVER_ANSWERS), {"magic_number": "0xAAAA0001"},
         IMG1, ["fw_printenv magic_number"], "0xAAAA0001"),
        ("fw_printenv never answers, no magic line", ("fw_printenv", NEVER_ANSWERS),
         {"magic_number": "0xAAAA0001"}, no_magic_line, ["fw_printenv magic_number"], "0xAAAA0001"),
        ("fw_printenv never answers, a child without its environment",
         ("fw_printenv", NEVER_ANSWERS_BARE), {"magic_number": "0xAAAA0001"}, IMG1,
         ["fw_printenv magic_number"], "0xAAAA0001"),
        ("fw_printenv ended by a signal", ("fw_printenv", CRASHES), {"magic_number": "0xAAAA0001"},
         IMG1, ["fw_printenv magic_number"], "0xAAAA0001"),
        ("fw_printsys never answers", ("fw_printsys", NEVER_ANSWERS), {}, IMG1, PRINT, None),
        ("the image text never ends", None, {}, None, PRINT, None),
    ]
    for what, stub, boot, image1, want_calls, want_value in cases:
        reset(boot, {"bootpartition": "0"}, image1, None)
        if image1 is None:
            os.mkfifo(os.path.join(APP, "image1.txt"))
        shutil.rmtree(stubs, ignore_errors=True)
        os.mkdir(stubs)
        if stub:
            with open(os.path.join(stubs, stub[0]), "w") as f:
                f.write(stub[1])
            os.chmod(os.path.join(stubs, stub[0]), 0o755)
        ran = programs.run([SHORT_WAIT_TOOL, "-a", "x"], env=dict(ENV, PATH=stubs + ":" + ENV["PATH"]),
                           timeout=60)
        check_eq(ran.code, 1, what + ": exit code")
        check_eq(calls(), want_calls, what + ": calls")
        check_eq(boot_value("magic_number"), want_value, what + ": magic_number")
        check_eq(left_running(), [], what + ": processes left after the bound")


if __name__ == "__main__":
    main([test_decisions_by_boot_partition, test_missing_image_text_sets_an_empty_value,
          test_an_image_text_of_many_lines_is_read_whole, test_a_failed_read_writes_nothing,
          test_word_from_the_image_text_cannot_start_a_command, test_forms_of_the_option,
          test_a_read_that_gives_no_answer_writes_nothing_and_leaves_nothing_running])

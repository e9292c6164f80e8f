"""Captured runs of programs: exit status, standard output and error, time
taken, and peak memory, with a bound on every wait."""
import collections
import os
import subprocess
import sys
import tempfile
import time

# The exit status of a run that outlasted its bound and was ended.
HUNG = "hung"

# The tests' Python (Debian's, which the user nobody can run too): the one
# the build found, else the one running.
PYTHON3 = os.environ.get("DEVICE_PYTHON3") or sys.executable


class Ran(collections.namedtuple("Ran", "code out err")):
    """One run: compares as the tuple (code, out, err); .seconds is the time
    it took and .peak_kib its peak resident memory when measured."""
    seconds = 0.0
    peak_kib = None


def _text(data, encoding):
    if data is None:
        return ""
    return data if encoding is None else data.decode(encoding, "surrogateescape")


def run(argv, input=None, env=None, cwd=None, timeout=300, encoding="utf-8",
        stdout=subprocess.PIPE, stderr=subprocess.PIPE):
    """Runs argv to its end; gives a Ran. input is bytes for its standard
    input (none: /dev/null); the outputs are text in `encoding` (undecodable
    bytes kept as surrogates), or bytes when encoding is None. A run that
    outlasts `timeout` seconds is killed and gives the code HUNG."""
    start = time.monotonic()
    try:
        p = subprocess.run(argv, input=input, stdin=None if input is not None else subprocess.DEVNULL,
                           stdout=stdout, stderr=stderr, env=env, cwd=cwd, timeout=timeout)
        ran = Ran(p.returncode, _text(p.stdout, encoding), _text(p.stderr, encoding))
    except subprocess.TimeoutExpired as e:
        ran = Ran(HUNG, _text(e.stdout, encoding), _text(e.stderr, encoding))
    ran.seconds = time.monotonic() - start
    return ran


def run_measured(argv, env=None, cwd=None, encoding="utf-8"):
    """As run, and ran.peak_kib is the program's peak resident memory in KiB.
    The outputs go through files; the run has no bound (wait4 takes none)."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
        start = time.monotonic()
        p = subprocess.Popen(argv, stdin=subprocess.DEVNULL, stdout=out, stderr=err, env=env,
                             cwd=cwd)
        _, status, usage = os.wait4(p.pid, 0)
        p.returncode = os.waitstatus_to_exitcode(status)
        out.seek(0)
        err.seek(0)
        ran = Ran(p.returncode, _text(out.read(), encoding), _text(err.read(), encoding))
        ran.seconds = time.monotonic() - start
        ran.peak_kib = usage.ru_maxrss
        return ran


def stop(process, timeout=10):
    """Ends a started process (TERM, then KILL after `timeout` seconds) and
    reaps it."""
    if process.poll() is None:
        process.terminate()
        try:
            process.wait(timeout)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

"""The device sandbox (devsim/sandbox) as the tests see it: the build they
test, whether this process runs inside the sandbox, and how to get there.

Tests that use the device's paths (/tmp, /bin, /etc, the abstract socket)
call enter() first: inside the sandbox it does nothing; run by hand on the
host, it starts the same program again inside a new sandbox (as root, with
the staged programs of the build), so that no test ever touches the host's
/tmp. ctest starts them inside already (device_sandbox_test)."""
import contextlib
import os
import subprocess
import sys

SRC = os.environ.get("DEVICE_SRC") or os.path.dirname(
    os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))))
BUILD = os.environ.get("DEVICE_BUILD") or os.path.join(SRC, "build", "host")
STAGE = os.environ.get("DEVICE_STAGE") or os.path.join(BUILD, "stage")
ARCH = os.environ.get("DEVICE_ARCH", "host")
SANDBOX = os.path.join(SRC, "devsim", "sandbox")


def in_sandbox():
    """Whether /tmp is the sandbox's own tmpfs."""
    try:
        with open("/proc/self/mountinfo") as f:
            return any(" /tmp " in line and "devsim-tmp" in line for line in f)
    except OSError:
        return False


def require():
    """Ends the program with a one-line reason unless it runs inside the
    sandbox, before it touches a device path."""
    if not in_sandbox():
        sys.exit("%s: run inside devsim/sandbox" % os.path.basename(sys.argv[0]))


def command(argv, tmp_size=None):
    """The command line that runs argv inside a new sandbox over the stage."""
    line = [SANDBOX, "--stage", STAGE]
    if tmp_size:
        line += ["--tmp-size", tmp_size]
    return line + ["--"] + list(argv)


def enter(tmp_size=None):
    """Returns at once inside the sandbox; otherwise runs this program again
    inside a new one and ends with its exit status."""
    if in_sandbox():
        return
    if os.geteuid() != 0 or not os.path.isdir(STAGE):
        sys.exit("%s: run inside devsim/sandbox (as root, with the build staged in %s)"
                 % (os.path.basename(sys.argv[0]), STAGE))
    env = dict(os.environ, DEVICE_SRC=SRC, DEVICE_BUILD=BUILD, DEVICE_STAGE=STAGE,
               DEVICE_ARCH=ARCH,
               PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    argv = command([sys.executable, os.path.abspath(sys.argv[0])] + sys.argv[1:], tmp_size)
    sys.stdout.flush()
    os.execve(argv[0], argv, env)


def mount_tmpfs(path, size=None, mode=None, name="test-tmpfs"):
    """Mounts a private tmpfs on the folder path (made when missing), for the
    rest of the sandbox; inside the sandbox only."""
    if not in_sandbox():
        raise RuntimeError("tmpfs mounts are made inside the sandbox only")
    os.makedirs(path, exist_ok=True)
    options = ",".join(o for o in ("size=%s" % size if size else "",
                                   "mode=%s" % mode if mode else "") if o)
    subprocess.run(["mount", "-t", "tmpfs"] + (["-o", options] if options else []) + [name, path],
                   check=True)


@contextlib.contextmanager
def tmpfs(path, size=None, name="test-tmpfs"):
    """A private tmpfs on the folder path for the with block."""
    mount_tmpfs(path, size=size, name=name)
    try:
        yield path
    finally:
        subprocess.run(["umount", path], check=True)

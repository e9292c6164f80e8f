"""Helpers of the execution service's whole-program tests; they run inside
the device sandbox, where /bin/zt_system_exec is the staged server."""
import os
import socket
import subprocess
import time

from testlib import programs, sandbox

SERVER = "/bin/zt_system_exec"
# The abstract name padded with NULs to the whole sun_path: the server binds
# with the full address length, so only that length matches.
ADDRESS = b"\0system_exec_process".ljust(108, b"\0")
# The turn the client calls of different processes take: an abstract name
# of the same length rule, held while it is bound.
TURN_ADDRESS = b"\0zt_system_exec.turn".ljust(108, b"\0")
AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]
CLIENT_TOOL = os.path.join(sandbox.BUILD, "tests", "execd", "exec_client_tool")
TURN_TOOL = os.path.join(sandbox.BUILD, "tests", "execd", "exec_turn_tool")


def request(path, *args, input_text="", want_output=True):
    """An exec request with its NUL, as the client packs it."""
    msg = "\r" + input_text + "\t" + ("T" if want_output else "F") + "\t" + path + "\t"
    msg += "".join(a + "\t" for a in args)
    return (msg + "\n").encode() + b"\0"


def reply(code, output=""):
    return ("\r%d\t%s\t\n" % (code, output)).encode() + b"\0"


def print_bytes_script(n):
    """A shell script that prints n bytes "abc...zabc..." and no newline."""
    return "awk 'BEGIN { for (i = 0; i < %d; i++) printf \"%%c\", 97 + i %% 26 }'" % n


# Writes where the shell's standard output and error lead to /tmp/fds, then
# prints a line that must not come back.
FDS_TO_FILE = ("out=$(readlink /proc/$$/fd/1); err=$(readlink /proc/$$/fd/2); "
               "echo $out $err >/tmp/fds; echo visible")


# Connects to the server as soon as one listens (trying without a pause),
# says "connected" and then sends nothing until its standard input ends.
SILENT_CONNECTOR = (
    "import socket, sys, time\n"
    "end = time.monotonic() + 60\n"
    "while True:\n"
    "    s = socket.socket(socket.AF_UNIX)\n"
    "    try:\n"
    "        s.connect(%r)\n"
    "        break\n"
    "    except OSError:\n"
    "        s.close()\n"
    "        if time.monotonic() > end:\n"
    "            sys.exit(1)\n"
    "print('connected', flush=True)\n"
    "sys.stdin.read()\n" % ADDRESS)


def hold_turn():
    """The turn held as a call holds it: bound to the name and listening, so
    that waiters can tell who holds it. Held until the socket closes."""
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.bind(TURN_ADDRESS)
    s.listen(16)
    return s


# Run as another user: connects to each server as soon as it listens, and
# again as soon as that connection is closed or refused, for SECONDS; says
# "connected" once, at its first connection.
CROWDER = (
    "import socket, sys, time\n"
    "end = time.monotonic() + float(sys.argv[1])\n"
    "said = False\n"
    "while time.monotonic() < end:\n"
    "    s = socket.socket(socket.AF_UNIX)\n"
    "    try:\n"
    "        s.connect(%r)\n"
    "        if not said:\n"
    "            print('connected', flush=True)\n"
    "            said = True\n"
    "        s.settimeout(5)\n"
    "        s.recv(1)\n"
    "    except OSError:\n"
    "        time.sleep(0.001)\n"
    "    s.close()\n" % ADDRESS)


# Run as another user: takes the turn's name and holds it until its standard
# input ends. How: "listening" (as a call holds it), "bound" (never listens),
# or "full" (listens and fills its own queue, so no one can connect).
TURN_SQUATTER = (
    "import socket, sys\n"
    "how = sys.argv[1]\n"
    "s = socket.socket(socket.AF_UNIX)\n"
    "s.bind(%r)\n"
    "queued = []\n"
    "if how != 'bound':\n"
    "    s.listen(0 if how == 'full' else 16)\n"
    "while how == 'full':\n"
    "    c = socket.socket(socket.AF_UNIX)\n"
    "    c.setblocking(False)\n"
    "    try:\n"
    "        c.connect(%r)\n"
    "    except BlockingIOError:\n"
    "        break\n"
    "    queued.append(c)\n"
    "print('holding', flush=True)\n"
    "sys.stdin.read()\n" % (TURN_ADDRESS, TURN_ADDRESS))


def as_nobody(script, *args):
    """Starts a Python script as the user nobody, its standard input and
    output piped."""
    return subprocess.Popen(AS_NOBODY + [programs.PYTHON3, "-c", script] + list(args),
                            stdin=subprocess.PIPE, stdout=subprocess.PIPE)


def pattern(n):
    return "".join(chr(97 + i % 26) for i in range(n))


def connect(timeout=20.0):
    """Connects to the server as soon as it listens."""
    end = time.monotonic() + timeout
    while True:
        s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        try:
            s.connect(ADDRESS)
            return s
        except (ConnectionRefusedError, FileNotFoundError):
            s.close()
            if time.monotonic() > end:
                raise
            time.sleep(0.01)


def receive_all(s):
    data = b""
    while True:
        chunk = s.recv(4096)
        if not chunk:
            return data
        data += chunk


def start_server():
    return subprocess.Popen([SERVER], stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def exchange(msg):
    """Starts a server, sends msg and gives (reply, exit code, stdout, stderr)."""
    server = start_server()
    with connect() as s:
        s.sendall(msg)
        answer = receive_all(s)
    out, err = server.communicate(timeout=60)
    return answer, server.returncode, out.decode(errors="replace"), err.decode(errors="replace")


def run_client(*args, timeout=60):
    """Runs the test caller of the client call; gives its calls' results as
    (result, output or None) pairs. A caller that fails is an error."""
    ran = programs.run([CLIENT_TOOL] + list(args), timeout=timeout, encoding=None)
    if ran.code != 0:
        raise RuntimeError("exec_client_tool %s: exit %r: %r" % (args, ran.code, ran.err))
    return parse_calls(ran.out)


def parse_calls(stdout):
    """The test caller's printed calls as (result, output or None) pairs."""
    text = stdout.decode()
    calls = []
    while text:
        line, text = text.split("\n", 1)
        result = int(line.split()[1])
        output = None
        if text.startswith("output "):
            line, text = text.split("\n", 1)
            length = int(line.split()[1])
            output, text = text[:length], text[length + 1:]
        calls.append((result, output))
    return calls


def chosen_tests(names, tests):
    """The tests named on the command line (by hand), or all of them."""
    return [t for t in tests if not names or t.__name__ in names]

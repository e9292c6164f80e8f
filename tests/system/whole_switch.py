"""The emulated whole switch for the system tests: boots it with
devsim/system/start on free ports and runs commands in it over its command
channel. The emulator is always stopped at the end, also on failure."""
import base64
import os
import shutil
import signal
import socket
import struct
import subprocess
import sys
import time

SRC = os.environ.get("DEVICE_SRC", os.path.abspath(os.path.join(os.path.dirname(__file__), "../..")))
BUILD = os.environ.get("DEVICE_BUILD", os.path.join(SRC, "build/musl"))
sys.path.insert(0, os.path.join(SRC, "devsim/system"))
import channel  # noqa: E402

BOOT_TIMEOUT = 240


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Switch:
    def __init__(self, state, start_args=()):
        self.state = state
        self.http = free_port()
        self.shell_port = free_port()
        self.start_args = list(start_args)
        self.process = None

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.http, path)

    def start(self):
        os.makedirs(self.state, exist_ok=True)
        out = open(os.path.join(self.state, "start.out"), "wb")
        self.process = subprocess.Popen(
            [os.path.join(SRC, "devsim/system/start"), "--kernel", os.path.join(BUILD, "system/vmlinux"),
             "--initrd", os.path.join(BUILD, "system/initramfs.cpio.gz"), "--state", self.state,
             "--http", str(self.http), "--shell-port", str(self.shell_port)] + self.start_args,
            stdout=out, stderr=subprocess.STDOUT, stdin=subprocess.DEVNULL)
        out.close()
        if not self.wait_ready(BOOT_TIMEOUT):
            raise RuntimeError("the switch did not come up:\n" + self.tail())
        return float(open(os.path.join(self.state, "boot-seconds")).read())

    def wait_ready(self, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if os.path.exists(os.path.join(self.state, "ready")):
                return True
            if self.process.poll() is not None:
                return False
            time.sleep(0.2)
        return False

    def wait_down(self, timeout):
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if not os.path.exists(os.path.join(self.state, "ready")):
                return True
            time.sleep(0.1)
        return False

    def tail(self, lines=40):
        text = ""
        for name in ("start.out", "console.log", "qemu.log"):
            try:
                with open(os.path.join(self.state, name), "rb") as f:
                    body = f.read().decode("utf-8", "replace").splitlines()[-lines:]
                text += "---- %s ----\n%s\n" % (name, "\n".join(body))
            except OSError:
                pass
        return text

    def stop(self):
        if self.process and self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(20)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        # qemu left behind by a controller killed hard
        subprocess.run([os.path.join(SRC, "devsim/system/stop"), "--state", self.state],
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def sh(self, command, timeout=120):
        """(status, output text) of command run by the switch's sh."""
        status, out = channel.run(self.shell_port, command, timeout)
        return status, out.decode("utf-8", "replace")

    def out(self, command, timeout=120):
        """The output of command, which must succeed."""
        status, text = self.sh(command, timeout)
        if status != 0:
            raise RuntimeError("in the switch: %r ended with %d:\n%s" % (command, status, text))
        return text

    def clock(self):
        return int(self.out("date +%s").strip())

    def set_clock(self, epoch):
        self.out("date -s @%d > /dev/null" % epoch)


def berlin_time_conf():
    """/tmp/timeConf in base64 for UTC+1, and +2 from the last Sunday of
    March 02:00 to the last Sunday of October 03:00."""
    data = bytearray(340)
    struct.pack_into(">i", data, 280, 60)
    struct.pack_into(">H", data, 316, 60)
    data[318:323] = bytes((5, 0, 3, 2, 0))
    data[323:328] = bytes((5, 0, 10, 3, 0))
    return base64.b64encode(bytes(data)).decode()


def run_booted(switch, tests, boot_figure, work):
    """Boots switch, prints boot_figure with the seconds to a page that
    answers, then runs tests (testlib's run_tests, which ends the program).
    The switch is stopped and the folder work removed at the end, also on
    failure; the switch's last words are shown when something raised."""
    from testlib.checks import run_tests
    try:
        print("figure: %s: %.1f s" % (boot_figure, switch.start()), flush=True)
        run_tests(tests)
    except SystemExit:
        raise
    except BaseException:
        print(switch.tail())
        raise
    finally:
        switch.stop()
        shutil.rmtree(work, ignore_errors=True)

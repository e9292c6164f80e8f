"""Inner part of bench/cgi_upload.sh; runs inside the device sandbox."""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lib"))
from testlib import sandbox  # noqa: E402
from testlib.files import random_file  # noqa: E402
from testlib.webserver import Server  # noqa: E402

UPLOAD_SIZE = 30 * 1048576
ROUNDS = 7
POLLS = 100

COPY_CGI = """#!/bin/sh
cat > /tmp/Firmware.img; printf 'Content-type: application/json\\r\\n\\r\\n{}'
"""


def docroot(stage, work):
    """A document root with data.cgi and its two yardsticks side by side."""
    cgi_bin = os.path.join(work, "www", "cgi-bin")
    os.makedirs(cgi_bin)
    shutil.copy(os.path.join(stage, "www", "cgi-bin", "data.cgi"), cgi_bin)
    with open(os.path.join(cgi_bin, "copy.cgi"), "w") as f:
        f.write(COPY_CGI)
    os.chmod(os.path.join(cgi_bin, "copy.cgi"), 0o755)
    os.symlink("/bin/true", os.path.join(cgi_bin, "true.cgi"))
    return os.path.join(work, "www")


def timed(args):
    start = time.monotonic()
    subprocess.run(["curl", "-s", "-o", "/dev/null"] + args, check=True)
    return time.monotonic() - start


def clean_device():
    for path in ("/tmp/Firmware.img", "/tmp/Firmware_uploading.txt", "/tmp/cgi/cgic_progress"):
        if os.path.exists(path):
            os.unlink(path)


def main():
    sandbox.require()
    stage = sys.argv[1]
    work = tempfile.mkdtemp(prefix="bench-", dir="/mnt")
    www = docroot(stage, work)
    os.makedirs("/tmp/cgi", exist_ok=True)
    # The default limit of 30 MB would refuse 30 MiB plus the form's framing.
    with open("/tmp/cgi/data_cgi_file_size_limit", "w") as f:
        f.write("64\n")
    payload = os.path.join(work, "firmware.bin")
    random_file(payload, UPLOAD_SIZE)

    url = "http://127.0.0.1/cgi-bin/%s"
    with Server(docroot=www):
        data_cgi, copy_cgi = [], []
        for _ in range(ROUNDS):
            clean_device()
            data_cgi.append(timed(["-F", "file=@" + payload, url % "data.cgi?image_upload"]))
            clean_device()
            copy_cgi.append(timed(["-F", "file=@" + payload, url % "copy.cgi?image_upload"]))
        clean_device()
        parse_only = []
        for _ in range(ROUNDS):
            clean_device()
            parse_only.append(timed(["-F", "file=@" + payload, url % "data.cgi?cfg_upload"]))
        clean_device()
        status = timed(["-o", "/dev/null", url % "data.cgi?upload_status"] * POLLS) / POLLS
        true = timed(["-o", "/dev/null", url % "true.cgi"] * POLLS) / POLLS

    # The best of several rounds: the machine may be busy with other work,
    # which only ever adds time.
    d, c = min(data_cgi), min(copy_cgi)
    print("image_upload 30 MiB   data.cgi %7.3f s   copy CGI %7.3f s   ratio %.2fx (goal 1.3x)"
          % (d, c, d / c))
    p = min(parse_only)
    print("  of which the body's parse (cfg_upload, refused after it) %7.3f s, %.2fx" % (p, p / c))
    print("upload_status         data.cgi %7.1f ms  /bin/true %6.1f ms  ratio %.2fx"
          % (status * 1000, true * 1000, status / true))
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()

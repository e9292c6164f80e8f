"""Every file the tool writes appears whole or not at all: a write that
fails (a file size limit, a full folder) or a run killed half-way leaves no
cut file under a final name, a failed run leaves no temporary file, and what
a killed run left never blocks a later run."""
import os
import resource
import signal
import subprocess
import time

from blobsmith_lib import TOOL, ENV, make_image, main
from testlib import sandbox
from testlib.checks import check, check_eq
from testlib.files import read, write

IMAGE_NAME = "MAV-RTL93xx.img"
PAYLOAD_NAME = "MAV-RTL93xx.image"


def run_limited(args, limit_bytes):
    """Runs the tool under a file size limit (ulimit -f); gives (exit code
    or -signal, stderr)."""
    def limit():
        resource.setrlimit(resource.RLIMIT_FSIZE, (limit_bytes, limit_bytes))
    p = subprocess.run([TOOL, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=ENV,
                       preexec_fn=limit, timeout=300)
    return p.returncode, p.stderr.decode("latin-1")


def test_a_file_size_limit_fails_the_write_and_leaves_nothing(d):
    # SIGXFSZ would end the tool half-way, with the cut file under its name
    # and, for an image, every later make into the folder refused.
    payload = os.urandom(4 << 20)
    src = write(d + "/payload", payload, mtime=0)
    image = write(d + "/img", make_image(payload))
    out = d + "/out"
    os.mkdir(out)
    cases = [
        ("make", ["-e", "-i", "x", "-f", src, "-o", out], "write: File too large\n"),
        ("unpack", ["-d", image, "-o", out], ""),
        ("description only", ["-s", "x", "-d", image, "-o", out], "write: File too large\n"),
    ]
    for what, args, err_want in cases:
        limit = 0 if what == "description only" else 1 << 20
        check_eq(run_limited(args, limit), (1, err_want), what + " under a file size limit")
        check_eq(os.listdir(out), [], what + ": nothing left, not even a temporary file")
    check_eq(run_limited(cases[0][1], resource.RLIM_INFINITY), (0, ""), "a later make")
    check(read(out + "/" + IMAGE_NAME) == make_image(payload), "the later image is whole")


def test_a_full_folder_leaves_nothing(d):
    with sandbox.tmpfs(d + "/small", size="1m", name="small") as small:
        payload = os.urandom(3 << 20)
        src = write(d + "/payload", payload)
        image = write(d + "/img", make_image(payload))
        # An older payload and description are replaced by the unpacking:
        # they go either way, and no older description is left beside a
        # payload that could not be written.
        cases = [
            ("make", ["-e", "-i", "x", "-f", src, "-o", small], "write: No space left on device\n",
             False),
            ("unpack", ["-d", image, "-o", small], "", True),
        ]
        for what, args, err_want, older in cases:
            if older:
                write(small + "/" + PAYLOAD_NAME, b"an older payload")
                write(small + "/file_info.txt", b"Filename: older.img\n")
            check_eq(run_limited(args, resource.RLIM_INFINITY), (1, err_want),
                     what + " into a full folder")
            check_eq(os.listdir(small), [], what + ": nothing left")


def test_a_killed_run_leaves_no_cut_file_and_blocks_no_later_run(d):
    payload = os.urandom(32 << 20)
    src = write(d + "/payload", payload, mtime=0)
    image = write(d + "/img", make_image(payload))
    made, unpacked = d + "/made", d + "/unpacked"
    os.mkdir(made)
    os.mkdir(unpacked)
    whole = {made: make_image(payload), unpacked: payload}
    # The make prints its header only at its end (standard output is a
    # pipe): it is killed after a delay. The unpack prints the header before
    # it writes: it is killed that long after the first line.
    kinds = [(made, ["-e", "-f", src, "-o", made], IMAGE_NAME, False),
             (unpacked, ["-g", "9600001", "-d", image, "-o", unpacked], PAYLOAD_NAME, True)]
    for delay in (0.0, 0.002, 0.005, 0.01, 0.02, 0.04, 0.07, 0.1, 0.15):
        for folder, args, name, after_header in kinds:
            what = "%s killed %g s in" % (name, delay)
            p = subprocess.Popen([TOOL, *args], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                 env=ENV)
            if after_header:
                p.stdout.readline()
            time.sleep(delay)
            p.send_signal(signal.SIGKILL)
            p.communicate(timeout=300)
            final = folder + "/" + name
            left = read(final)
            check(left is None or left == whole[folder],
                  "%s: %s bytes under the final name" % (what, None if left is None else len(left)))
            if left is not None:
                os.remove(final)  # a whole image is kept by the next make, as any image is
            # Whatever the killed run left beside it, the next run goes through.
            code = subprocess.run([TOOL, *args], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                                  env=ENV, timeout=300).returncode
            check_eq(code, 0, what + ": the next run")
            check(read(final) == whole[folder], what + ": the next run's file is whole")
            os.remove(final)


if __name__ == "__main__":
    main([test_a_file_size_limit_fails_the_write_and_leaves_nothing, test_a_full_folder_leaves_nothing,
          test_a_killed_run_leaves_no_cut_file_and_blocks_no_later_run])

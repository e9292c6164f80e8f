"""Driver of bench/cgi_ingest.sh, run inside the device sandbox."""
import os
import shutil
import sys
import time

RUNS = int(sys.argv[1])
NODE_MODULES = sys.argv[2]
EARLIER = sys.argv[3] if len(sys.argv) > 3 else ""
HERE = os.path.dirname(os.path.abspath(__file__))
STAGE = os.environ["DEVICE_STAGE"]
WORK = "/tmp/bench"
BODY = WORK + "/body"
BOUNDARY = "----ingestBoundary7MA4YWxkTrZu0gW"
FILE_SIZE = 30 * 1048576


def make_body():
    os.makedirs(WORK, exist_ok=True)
    with open(BODY, "wb") as f:
        f.write(b"--%s\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nfirmware\r\n"
                % BOUNDARY.encode())
        f.write(b"--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"fw.bin\"\r\n"
                b"Content-Type: application/octet-stream\r\n\r\n" % BOUNDARY.encode())
        left = FILE_SIZE
        while left:
            chunk = os.urandom(min(left, 1 << 20))
            f.write(chunk)
            left -= len(chunk)
        f.write(b"\r\n--%s--\r\n" % BOUNDARY.encode())
    return os.path.getsize(BODY)


def clean_device():
    for path in ("/tmp/Firmware_uploading.txt", "/tmp/Firmware.img", "/tmp/Config.conf",
                 WORK + "/out"):
        if os.path.exists(path):
            os.remove(path)
    shutil.rmtree(WORK + "/py", ignore_errors=True)
    os.makedirs(WORK + "/py")
    for name in os.listdir(WORK):
        if name.startswith("busboy-"):
            os.remove(os.path.join(WORK, name))


TIME = "/usr/bin/time"  # GNU time: its small fork, not this Python, starts each program


def run_once(argv, env):
    """(seconds, peak resident KiB, exit status, CPU seconds) of one run with
    the body on stdin."""
    clean_device()
    peak_file = WORK + "/peak"
    if os.path.exists(TIME):
        argv = [TIME, "-q", "-f", "%M", "-o", peak_file] + argv
    start = time.monotonic()
    pid = os.fork()
    if pid == 0:
        fd = os.open(BODY, os.O_RDONLY)
        os.dup2(fd, 0)
        null = os.open("/dev/null", os.O_WRONLY)
        os.dup2(null, 1)
        os.execve(argv[0], argv, env)
    _, status, usage = os.wait4(pid, 0)
    seconds = time.monotonic() - start
    peak = usage.ru_maxrss
    if os.path.exists(TIME):
        with open(peak_file) as f:
            peak = int(f.read().split()[-1])
    return seconds, peak, os.waitstatus_to_exitcode(status), usage.ru_utime + usage.ru_stime


def main():
    length = make_body()
    os.makedirs("/tmp/cgi", exist_ok=True)
    with open("/tmp/cgi/data_cgi_file_size_limit", "w") as f:
        f.write("64\n")
    base = {
        "PATH": os.environ["PATH"],
        "REQUEST_METHOD": "POST",
        "CONTENT_TYPE": "multipart/form-data; boundary=" + BOUNDARY,
        "CONTENT_LENGTH": str(length),
        "SERVER_PORT": "80",
    }
    cgi = os.path.join(STAGE, "www/cgi-bin/data.cgi")
    # The floor stores the body and removes it again, as data.cgi's parse
    # leaves no file behind: both pay for freeing the pages.
    cases = [
        ("cat body > f; rm f (floor)",
         ["/bin/sh", "-c", "cat > %s/out && rm %s/out" % (WORK, WORK)], "floor"),
        ("cat body > f", ["/bin/sh", "-c", "exec cat > %s/out" % WORK], "floor"),
        ("data.cgi cfg_upload", [cgi], "cfg_upload"),
        ("data.cgi image_upload", [cgi], "image_upload"),
        ("python3-multipart", ["/usr/bin/python3", os.path.join(HERE, "cgi_ingest_python_multipart.py")], ""),
        ("busboy", [shutil.which("node"), os.path.join(HERE, "cgi_ingest_busboy.js")], ""),
    ]
    if EARLIER:
        # Another build's data.cgi in the same run, for a before and after.
        earlier = os.path.join(EARLIER, "www/cgi-bin/data.cgi")
        cases += [("earlier cfg_upload", [earlier], "cfg_upload"),
                  ("earlier image_upload", [earlier], "image_upload")]
    print("body: %d bytes (a short text field and a %d-byte file field), best of %d rounds"
          % (length, FILE_SIZE, RUNS))
    # The cases take turns, round after round, so that a busy moment of the
    # machine does not fall on one case alone.
    best = [None] * len(cases)
    cpu = [None] * len(cases)
    peak = [0] * len(cases)
    for _ in range(RUNS):
        for i, (name, argv, query) in enumerate(cases):
            env = dict(base, QUERY_STRING=query, NODE_PATH=NODE_MODULES, BENCH_DIR=WORK)
            seconds, rss, code, used = run_once(argv, env)
            if code != 0:
                print("  (%s exited %d)" % (name, code))
            best[i] = seconds if best[i] is None else min(best[i], seconds)
            cpu[i] = used if cpu[i] is None else min(cpu[i], used)
            peak[i] = max(peak[i], rss)
    # The time on the processor as well: on a machine shared with other
    # work, the wall time of a run also holds the time it waited for one.
    print("%-26s %7s    %11s  %9s  %11s  %s" % ("", "wall", "", "cpu", "", "peak"))
    for i, (name, _, _) in enumerate(cases):
        print("%-26s %7.3f s  %5.2fx floor  %7.3f s  %5.2fx floor  %6.1f MiB"
              % (name, best[i], best[i] / best[0], cpu[i], cpu[i] / max(cpu[0], 1e-6),
                 peak[i] / 1024.0))


main()

"""Inner part of bench/image_check.sh; runs inside the device sandbox."""
import os
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "lib"))
from testlib import sandbox  # noqa: E402
from testlib.firmware import make_image  # noqa: E402

ROUNDS = int(sys.argv[1]) if len(sys.argv) > 1 else 3
MiB = 1048576
SERIES = "MAV-RTL93xx"
MAGIC = "09600001"
BOUNDARY = "----checkBench7MA4YWxkTrZu0gW"
CGI = os.path.join(os.environ["DEVICE_STAGE"], "www/cgi-bin/data.cgi")


def clean_device():
    for path in ("/tmp/Firmware.img", "/tmp/Firmware_uploading.txt", "/tmp/cgi/cgic_progress",
                 "/tmp/upgrade", "/tmp/devsim"):
        if os.path.isdir(path):
            shutil.rmtree(path)
        elif os.path.exists(path):
            os.unlink(path)
    os.makedirs("/tmp/cgi", exist_ok=True)
    os.makedirs("/tmp/devsim", exist_ok=True)


def cgi_env(query, length=None):
    env = {"PATH": os.environ["PATH"], "REQUEST_METHOD": "POST" if length else "GET",
           "QUERY_STRING": query, "SERVER_PORT": "80", "GATEWAY_INTERFACE": "CGI/1.1"}
    for name in ("QEMU_LD_PREFIX", "ASAN_OPTIONS", "UBSAN_OPTIONS"):
        if name in os.environ:
            env[name] = os.environ[name]
    if length:
        env["CONTENT_TYPE"] = "multipart/form-data; boundary=" + BOUNDARY
        env["CONTENT_LENGTH"] = str(length)
    return env


def timed(argv, env=None, stdin=None):
    """Seconds until argv has ended and closed its output, and its output."""
    start = time.monotonic()
    ran = subprocess.run(argv, env=env, stdin=stdin, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL)
    return time.monotonic() - start, ran.stdout


def tmp_used():
    st = os.statvfs("/tmp")
    return (st.f_blocks - st.f_bfree) * st.f_frsize


class PeakSampler:
    """The most /tmp holds, sampled every millisecond or so, above a base."""

    def __init__(self, base=None):
        self.base = tmp_used() if base is None else base
        self.peak = 0
        self.running = True
        self.thread = threading.Thread(target=self.sample)
        self.thread.start()

    def sample(self):
        while self.running:
            self.peak = max(self.peak, tmp_used() - self.base)
            time.sleep(0.001)

    def stop(self):
        self.running = False
        self.thread.join()
        self.peak = max(self.peak, tmp_used() - self.base)
        return self.peak


def check_times(scratch):
    print("image_check of a good image (best of %d)" % ROUNDS)
    for size in (1, 8, 30):
        image = make_image(scratch, padding=max(size * MiB - 40000, 0))
        actual = os.path.getsize(image)
        best, floor = None, None
        for _ in range(ROUNDS):
            clean_device()
            shutil.copy(image, "/tmp/Firmware.img")
            seconds, out = timed([CGI], env=cgi_env("image_check"))
            if b'"errCode": 0' not in out:
                print("  (refused: %r)" % out[-120:])
            best = seconds if best is None else min(best, seconds)
            unpack = tempfile.mkdtemp(dir=scratch)
            seconds, _ = timed(["Blobsmith", "-g", MAGIC, "-d", image, "-o", unpack])
            floor = seconds if floor is None else min(floor, seconds)
            shutil.rmtree(unpack)
        print("  %2d MiB (%9d bytes)  data.cgi %6.3f s   Blobsmith unpack alone %6.3f s"
              % (size, actual, best, floor))
        shutil.rmtree(os.path.dirname(os.path.dirname(image)))


def road_peak(scratch):
    image = make_image(scratch, padding=30 * MiB - 40000)
    body = os.path.join(scratch, "body")
    with open(body, "wb") as f:
        f.write(b"--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"fw.img\"\r\n"
                b"Content-Type: application/octet-stream\r\n\r\n" % BOUNDARY.encode())
        with open(image, "rb") as i:
            shutil.copyfileobj(i, f)
        f.write(b"\r\n--%s--\r\n" % BOUNDARY.encode())
    clean_device()
    size = os.path.getsize(image)
    base = tmp_used()
    with open(body, "rb") as stdin:
        sampler = PeakSampler(base)
        _, out = timed([CGI], env=cgi_env("image_upload", os.path.getsize(body)), stdin=stdin)
        upload_peak = sampler.stop()
    if b'"errCode": 0' not in out:
        print("  (upload failed: %r)" % out[-120:])
    # Counted from before the upload: the uploaded image is part of the check.
    sampler = PeakSampler(base)
    _, out = timed([CGI], env=cgi_env("image_check"))
    check_peak = sampler.stop()
    if b'"errCode": 0' not in out:
        print("  (check refused: %r)" % out[-120:])
    print("peak /tmp use, 30 MiB image (%d bytes):" % size)
    print("  image_upload %6.1f MiB (%.2f images)   image_check %6.1f MiB (%.2f images)"
          % (upload_peak / MiB, upload_peak / size, check_peak / MiB, check_peak / size))


def main():
    sandbox.require()
    with open("/tmp/Env_Info.txt", "w") as f:
        f.write("SERIES_MAGIC: %s\nSERIES_NAME: %s\nMAGIC_NUMBER: 0000abcd\n" % (MAGIC, SERIES))
    os.makedirs("/tmp/cgi", exist_ok=True)
    with open("/tmp/cgi/data_cgi_file_size_limit", "w") as f:
        f.write("64\n")
    scratch = tempfile.mkdtemp(prefix="bench-", dir="/mnt")
    try:
        check_times(scratch)
        road_peak(scratch)
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


if __name__ == "__main__":
    main()

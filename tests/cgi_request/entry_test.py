"""The process entry of data.cgi: parser choice, status answers and the
upload guards in their order, run inside the device sandbox."""
import os
import re
import shutil
import signal
import subprocess
import threading
import time

from cgi_run import (CANCEL, CGI, CHECK_LOCK_NAME, ENV_INFO, FIRMWARE, HOLDING, LIMIT, MARKER,
                     MARKER_LOCK_FILE, MARKER_LOCK_NAME, PROGRESS, UNKNOWN, cgi_env, fresh_device,
                     multipart, recover_requested, run_cgi, status, temp_files)
from testlib import checks, planted
from testlib.checks import check, check_eq, each_case
from testlib.files import read, remove, write

MP = "multipart/form-data; boundary=AaB03x"
SMALL = multipart([("t", None, b"v"), ("file", "a.bin", b"data")])


def parser_choice():
    cases = [
        # (method, content type, body, length, expected answer, status)
        ("GET", None, b"", None, UNKNOWN, 0),
        ("get", None, b"", None, UNKNOWN, 0),
        ("HEAD", MP, SMALL, len(SMALL), UNKNOWN, 0),
        ("POST", "text/plain", b"x", 1, UNKNOWN, 0),
        ("POST", "application/x-www-form-urlencoded", b"a=1&b=2", 7, UNKNOWN, 0),
        ("post", "Application/X-WWW-Form-Urlencoded", b"", 0, UNKNOWN, 0),
        ("POST", "application/x-www-form-urlencoded", b"a=1", 10,
         status(500, "Error reading form data"), 255),
        ("POST", "application/x-www-form-urlencoded", b"a=1", -3,
         status(500, "Error reading form data"), 255),
        # A blank before the ";" keeps the media type from being multipart.
        ("POST", "multipart/form-data ; boundary=AaB03x", SMALL, len(SMALL), UNKNOWN, 0),
    ]
    for method, ctype, body, length, answer, code in cases:
        fresh_device()
        rc, out, _ = run_cgi(body, method=method, query="no_such_command&a=%41&b", content_type=ctype,
                         length=length)
        what = "%s %s %r" % (method, ctype, body[:12])
        check(out == answer and rc == code, "parser choice: " + what)
        check(read(MARKER) is None and read(PROGRESS) is None, "no guard ran: " + what)


def size_limit():
    # (limit file, upload size, answer: None = passes)
    default = 31457280
    cases = [
        (None, default, None),
        (None, default + 1, "File Size is 31457281, over limit 30 MB"),
        (b"5\n", 5 * 1048576, None),
        (b"5\n", 5 * 1048576 + 1, "File Size is 5242881, over limit 5 MB"),
        (b"0\n", default + 1, "File Size is 31457281, over limit 30 MB"),
        (b"", default + 1, "File Size is 31457281, over limit 30 MB"),
        (b"junk\n", default, None),
        (b"4096\n", 2147483000, None),  # beyond the 32-bit byte count: no limit
    ]
    for limit, size, answer in cases:
        fresh_device()
        if limit is not None:
            write(LIMIT, limit)
        write(PROGRESS, b"7\n")
        # The holding marker answers 592 right after the size test passes.
        write(HOLDING, b"")
        rc, out, _ = run_cgi(b"", method="POST", content_type=MP, length=size + 200)
        what = "limit %r, size %d" % (limit, size)
        if answer is None:
            check(out == status(592, "Preparing for Upgrade") and rc == 255, "passes: " + what)
            check(read(PROGRESS) == b"7\n", "refused, progress untouched: " + what)
        else:
            check(out == status(590, answer) and rc == 255, "590: " + what)
            check(read(PROGRESS) == b"7\n" and read(MARKER) is None, "nothing touched: " + what)
            check(not recover_requested(0.3), "no recover after 590: " + what)


def pending_cancel():
    fresh_device()
    write(PROGRESS, b"7\n")
    write(CANCEL, b"")
    ran = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
    rc, out, seconds = ran.code, ran.out, ran.seconds
    check(out == status(591, "Cancel Upload Process") and rc == 255, "pending cancel: 591")
    # Neither the delayed removal nor the noisy recover script holds the answer.
    check(seconds < 1.5, "pending cancel: answered at once (%.2fs)" % seconds)
    check(read(PROGRESS) == b"7\n", "pending cancel: progress not reset")
    check(read(MARKER) is None, "pending cancel: no marker")
    check(recover_requested(), "pending cancel: recover requested")
    check(read(CANCEL) is not None, "pending cancel: cancel file kept for now")
    time.sleep(3)
    check(read(CANCEL) is None, "pending cancel: cancel file gone two seconds later")

    fresh_device(series="WPN-1")
    write(CANCEL, b"")
    rc, out, _ = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
    check(out == status(591, "Cancel Upload Process"), "pending cancel, other series: 591")
    check(not recover_requested(0.5), "pending cancel, other series: no recover")


def holding():
    fresh_device()
    write(HOLDING, b"")
    write(PROGRESS, b"55\n")
    rc, out, _ = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
    check(out == status(592, "Preparing for Upgrade") and rc == 255, "holding: 592")
    check(read(PROGRESS) == b"55\n", "holding: progress untouched")
    check(read(MARKER) is None, "holding: no marker written")
    check(recover_requested(), "holding: recover requested")


def fake_uploader(name):
    """A sleeping process whose name is name."""
    path = "/tmp/fake/" + name
    os.makedirs("/tmp/fake", exist_ok=True)
    shutil.copy(shutil.which("sleep"), path)
    return subprocess.Popen([path, "30"])


def other_uploads():
    busy = status(593, "Already Uploading FW")
    # Another uploader's marker.
    fresh_device()
    write(MARKER, b"[port: 80] Uploading by lighttpd")
    rc, out, _ = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
    check(out == busy and rc == 255, "other uploader: 593")
    check(read(PROGRESS) is None, "other uploader: progress removed")
    check(recover_requested(), "other uploader: recover requested")

    # A live data.cgi uploader.
    fresh_device()
    uploader = fake_uploader("data.cgi")
    try:
        marker = b"[port: 80] Uploading by data.cgi pid:%d" % uploader.pid
        write(MARKER, marker)
        write(PROGRESS, b"57\n")
        rc, out, _ = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
        check(out == busy and rc == 255, "live uploader: 593")
        check(read(MARKER) == marker, "live uploader: its marker kept")
        check(read(PROGRESS) == b"57\n", "live uploader: its progress untouched")
        # Stopped for a moment only (as in a short disk sleep), it is live:
        # it must not be killed.
        uploader.send_signal(signal.SIGSTOP)
        waker = threading.Timer(0.4, uploader.send_signal, (signal.SIGCONT,))
        waker.start()
        rc, out, _ = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
        waker.join()
        check(out == busy and rc == 255, "briefly stopped uploader: 593")
        check(uploader.poll() is None, "briefly stopped uploader: still alive")
        check(read(MARKER) == marker, "briefly stopped uploader: its marker kept")
        # Stopped for good, it counts as stuck: it is killed and the upload goes on.
        uploader.send_signal(signal.SIGSTOP)
        time.sleep(0.2)
        rc, out, _ = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
        check(out == UNKNOWN and rc == 0, "stuck uploader: upload taken")
        check(uploader.wait(timeout=5) == -signal.SIGKILL, "stuck uploader: killed")
    finally:
        if uploader.poll() is None:
            uploader.kill()
            uploader.wait()

    # Markers that do not stop an upload.
    other = fake_uploader("sleeper")
    try:
        for marker in (b"[port: 80] Uploading by data.cgi pid:0",
                       b"[port: 80] Uploading by data.cgi pid:99999",
                       b"[port: 80] Uploading by data.cgi pid:%d" % other.pid,
                       b"", b"something else"):
            fresh_device()
            write(MARKER, marker)
            rc, out, _ = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL), port="8080")
            check(out == UNKNOWN and rc == 0, "marker %r: upload taken" % marker)
            check(re.fullmatch(rb"\[port: 8080\] Uploading by data\.cgi pid:[1-9][0-9]*",
                               read(MARKER) or b"") is not None, "marker %r: replaced" % marker)
    finally:
        other.kill()
        other.wait()


def upload_paths():
    fresh_device()
    rc, out, _ = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
    check(out == UNKNOWN and rc == 0, "upload: handled")
    check(read(MARKER).startswith(b"[port: 80] Uploading by data.cgi pid:"), "upload: marker left")
    # A body of 200 bytes or less: the percentage reads 100 once data is stored.
    check(read(PROGRESS) == b"100\n", "upload: small body progress")

    fresh_device()
    cut = SMALL[:-30]
    rc, out, _ = run_cgi(cut, method="POST", content_type=MP, length=len(SMALL))
    check(out == status(591, "Cancel Upload Process") and rc == 255, "cut body: 591")
    check(read(MARKER) is None, "cut body: marker removed")
    check(recover_requested(), "cut body: recover requested")
    check(temp_files() == [], "cut body: no temporary file")


def cancel_during_upload():
    """A large upload through a pipe; the cancel file appears midway. A
    poller meanwhile never finds the progress file empty."""
    fresh_device()
    size = 24 * 1048576
    head = (b"--AaB03x\r\nContent-Disposition: form-data; name=\"file\"; filename=\"big\"\r\n\r\n")
    p = subprocess.Popen([CGI], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                         env=cgi_env(method="POST", content_type=MP, length=size + 300))
    seen = {"empty": 0, "reads": 0, "values": set()}
    stop = threading.Event()

    def poll():
        while not stop.is_set():
            data = read(PROGRESS)
            if data is not None:
                seen["reads"] += 1
                if data == b"":
                    seen["empty"] += 1
                else:
                    seen["values"].add(int(data))

    poller = threading.Thread(target=poll)
    poller.start()
    chunk = b"z" * 65536
    p.stdin.write(head)
    sent = 0
    try:
        while sent < size:
            p.stdin.write(chunk)
            sent += len(chunk)
            if sent == size // 2:
                p.stdin.flush()
                deadline = time.monotonic() + 30
                while time.monotonic() < deadline and int(read(PROGRESS) or b"0") < 40:
                    time.sleep(0.01)
                write(CANCEL, b"")
                before = read(PROGRESS)
        p.stdin.close()
    except BrokenPipeError:
        pass
    out = p.stdout.read()
    rc = p.wait()
    stop.set()
    poller.join()
    check(out == status(591, "Cancel Upload Process") and rc == 255, "cancel midway: 591")
    after = int(read(PROGRESS) or b"-1")
    check(after >= int(before) and after < 100, "cancel midway: progress kept (%d)" % after)
    check(read(MARKER) is None, "cancel midway: marker removed")
    check(temp_files() == [], "cancel midway: no temporary file")
    check(seen["empty"] == 0 and seen["reads"] > 0,
          "poller never read an empty progress file (%d reads)" % seen["reads"])
    check(recover_requested(), "cancel midway: recover requested")
    time.sleep(3)
    check(read(CANCEL) is None, "cancel midway: cancel file removed later")


def start_together(count, **env):
    """Starts count data.cgi processes that are released at the same moment:
    each shell waits for its line on a shared pipe, then becomes data.cgi,
    which waits for its body on a pipe of its own."""
    gate_read, gate_write = os.pipe()
    processes = [subprocess.Popen(["sh", "-c", 'read -r _ <&%d; exec "$0"' % gate_read, CGI],
                                  stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=cgi_env(**env),
                                  pass_fds=(gate_read,))
                 for _ in range(count)]
    time.sleep(0.3)  # every shell waits at the gate
    os.write(gate_write, b"go\n" * count)
    os.close(gate_read)
    os.close(gate_write)
    return processes


def race(racers, what):
    """Starts racers uploads at the same moment: one must receive its body,
    every other one must be answered 593 at once."""
    processes = start_together(racers, method="POST", content_type=MP, length=100000)
    # The refused ones answer at once; a winner waits for its body.
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and sum(p.poll() is None for p in processes) > 1:
        time.sleep(0.05)
    time.sleep(0.2)
    refused = [p for p in processes if p.poll() is not None]
    for p in refused:
        check(p.stdout.read() == status(593, "Already Uploading FW") and p.returncode == 255,
              what + ": racer refused with 593")
    for p in processes:
        if p.poll() is None:
            p.stdin.close()  # the body is cut short
            p.stdout.read()
            p.wait(timeout=30)
    return len(processes) - len(refused)


def concurrent_uploads():
    """The test for another upload and the writing of the marker are one step."""
    wrong = 0
    for _ in range(5):
        fresh_device(series=None)
        wrong += race(4, "no marker") != 1
    check(wrong == 0, "no marker: exactly one racer won in each round (%d wrong)" % wrong)

    stuck_uploader_race("stuck uploader")


def stuck_uploader_race(what):
    """A stuck uploader is watched for a second before it is killed: racers
    that all judge it stuck must still not all take its place."""
    fresh_device(series=None)
    stuck = fake_uploader("data.cgi")
    try:
        write(MARKER, b"[port: 80] Uploading by data.cgi pid:%d" % stuck.pid)
        stuck.send_signal(signal.SIGSTOP)
        winners = race(3, what)
        check(winners == 1, "%s: exactly one racer took its place (%d did)" % (what, winners))
    finally:
        stuck.kill()
        stuck.wait()


def marker_lock_path_taken_by_another():
    """Whatever another process puts at /tmp/Firmware_uploading.lock, where
    the marker's lock once was a file, the claims still judge and write the
    marker one at a time."""
    def row(kind):
        with planted.planted(MARKER_LOCK_FILE, kind):
            stuck_uploader_race(kind + " at the marker lock's path")
    each_case([(kind,) for kind in planted.KINDS], row)


CHECK_REFUSED = b'Content-type: application/json\r\n\r\n{"cgi_res":{"errCode": 0,"message":""}}'


def lock_names_held_by_another():
    """A lock that another process holds, whatever that process is, shuts
    out the other side: an upload is refused as while a check runs (592) or
    an upload is claimed (593), and a check checks nothing and leaves the
    image alone."""
    cases = [
        # (the name held, query, answer, exit status, recover step asked for)
        (CHECK_LOCK_NAME, None, status(592, "Preparing for Upgrade"), 255, False),
        (MARKER_LOCK_NAME, None, status(593, "Already Uploading FW"), 255, True),
        (CHECK_LOCK_NAME, "image_check", CHECK_REFUSED, 0, False),
        (MARKER_LOCK_NAME, "image_check", CHECK_REFUSED, 0, False),
    ]

    def row(name, query, answer, code, recover):
        fresh_device()
        write(FIRMWARE, b"an image being checked")
        what = "%s held, %s" % (name, query or "upload")
        with planted.abstract_name_held(name):
            if query is None:
                ran = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
            else:
                ran = run_cgi(query=query)
        check_eq((ran.code, ran.out), (code, answer), what + ": answer")
        check_eq(read(FIRMWARE), b"an image being checked", what + ": image untouched")
        check(read(MARKER) is None, what + ": no marker")
        check_eq(recover_requested(2.0 if recover else 0.3), recover, what + ": recover step")
    each_case(cases, row)


def marker_appears_whole():
    """A reader that polls the upload marker while uploads claim it one after
    another never finds it empty or cut short."""
    fresh_device()
    whole = re.compile(rb"\[port: 80\] Uploading by data\.cgi pid:[1-9][0-9]*")
    seen = {"reads": 0, "bad": []}
    stop = threading.Event()

    def poll():
        while not stop.is_set():
            data = read(MARKER)
            if data is not None:
                seen["reads"] += 1
                if not whole.fullmatch(data):
                    seen["bad"].append(data)

    poller = threading.Thread(target=poll)
    poller.start()
    try:
        for _ in range(40):
            # Each claim replaces the marker of the upload before, which has ended.
            ran = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
            check_eq((ran.code, ran.out), (0, UNKNOWN), "claim taken")
    finally:
        stop.set()
        poller.join()
    check(seen["reads"] > 0 and not seen["bad"],
          "the marker was always whole (%d reads, %r)" % (seen["reads"], seen["bad"][:5]))


def progress_leftovers():
    """The progress file's temporary files that writers killed before their
    rename left behind are removed when the progress file is reset; those
    of live processes and other names stay."""
    fresh_device()
    live = fake_uploader("sleeper")
    try:
        dead, alive, other = ("/tmp/cgi/cgic_progress.%s" % n for n in ("99999", live.pid, "x1"))
        for path in (dead, alive, other):
            write(path, b"5\n")
        rc, out, _ = run_cgi(SMALL, method="POST", content_type=MP, length=len(SMALL))
        check(out == UNKNOWN and rc == 0, "leftovers: upload taken")
        check(read(dead) is None, "leftover of an ended writer removed")
        check(read(alive) == b"5\n" and read(other) == b"5\n", "live writer's file and other names kept")
    finally:
        live.kill()
        live.wait()



def device_files_as_fifos():
    """A FIFO in the place of a device file that data.cgi reads counts as no
    file: the answer comes at once instead of waiting for a writer."""
    cases = [
        # (the FIFO's path, holding marker, answer, exit status)
        (LIMIT, False, UNKNOWN, 0),  # no limit file: 30 MB, the upload is taken
        # No series: refused without the recover step.
        (ENV_INFO, True, status(592, "Preparing for Upgrade"), 255),
    ]
    for path, holding, answer, code in cases:
        fresh_device()
        remove(path)
        os.mkfifo(path)
        if holding:
            write(HOLDING, b"")
        ran = run_cgi(SMALL, timeout=20, method="POST", content_type=MP, length=len(SMALL))
        check_eq((ran.code, ran.out), (code, answer), "FIFO at %s: answer" % path)
        check(not recover_requested(0.3), "FIFO at %s: no recover step" % path)
        remove(path)


checks.run_tests([parser_choice, size_limit, pending_cancel, holding, other_uploads, upload_paths,
                  cancel_during_upload, concurrent_uploads, marker_lock_path_taken_by_another,
                  lock_names_held_by_another, marker_appears_whole, progress_leftovers,
                  device_files_as_fifos])

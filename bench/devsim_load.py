#!/usr/bin/env python3
"""Load on the emulated switch's web server: one 30 MiB firmware upload while
20 clients poll upload_status every 100 ms for its whole duration.

  devsim_load.py --port PORT [--netns-pid PID] [--pollers 20] [--size-mib 30] [--rounds 3]

With --netns-pid the clients run inside the switch's network namespace and
talk to the web server directly (PORT is then 80); without it they go through
the host's forwarded port. Checks: every answer is valid JSON, rec_percent
never decreases during the upload, no poll goes unanswered, and the switch
stored the whole image. Prints the polling latency (median, 99th percentile)
and the upload time with and without pollers. Exit status 1 when a check fails.
"""
import argparse
import ctypes
import hashlib
import http.client
import json
import multiprocessing
import os
import statistics
import sys
import threading
import time

CLONE_NEWNET = 0x40000000
BOUNDARY = "----devsimload7d1f0c"


def enter_netns(pid):
    libc = ctypes.CDLL(None, use_errno=True)
    fd = os.open("/proc/%d/ns/net" % pid, os.O_RDONLY)
    try:
        if libc.setns(fd, CLONE_NEWNET) != 0:
            raise OSError(ctypes.get_errno(), "setns")
    finally:
        os.close(fd)


def multipart(data):
    head = ('--%s\r\nContent-Disposition: form-data; name="file"; filename="load.img"\r\n'
            'Content-Type: application/octet-stream\r\n\r\n' % BOUNDARY).encode()
    tail = ("\r\n--%s--\r\n" % BOUNDARY).encode()
    return head, tail


def upload(port, data, rate=0):
    head, tail = multipart(data)
    conn = http.client.HTTPConnection("127.0.0.1", port, timeout=120)
    start = time.monotonic()
    conn.putrequest("POST", "/cgi-bin/data.cgi?image_upload")
    conn.putheader("Content-Type", "multipart/form-data; boundary=" + BOUNDARY)
    conn.putheader("Content-Length", str(len(head) + len(data) + len(tail)))
    conn.endheaders()
    conn.send(head)
    view = memoryview(data)
    for off in range(0, len(data), 1 << 16):
        conn.send(view[off:off + (1 << 16)])
        if rate:
            # Paced like a client on a slower link.
            ahead = start + (off + (1 << 16)) / rate - time.monotonic()
            if ahead > 0:
                time.sleep(ahead)
    conn.send(tail)
    res = conn.getresponse()
    body = res.read()
    elapsed = time.monotonic() - start
    conn.close()
    return elapsed, res.status, body


class Poller(threading.Thread):
    def __init__(self, port, stop, period):
        super().__init__(daemon=True)
        self.port, self.stop, self.period = port, stop, period
        self.samples = []   # (sent_at, latency, rec_percent or None, answered_ok)
        self.sent = 0
        self.failures = []

    def run(self):
        conn = None
        next_at = time.monotonic()
        while not self.stop.is_set():
            now = time.monotonic()
            if now < next_at:
                time.sleep(next_at - now)
            next_at += self.period
            if conn is None:
                conn = http.client.HTTPConnection("127.0.0.1", self.port, timeout=10)
            sent = time.monotonic()
            self.sent += 1
            try:
                conn.request("GET", "/cgi-bin/data.cgi?upload_status")
                res = conn.getresponse()
                raw = res.read()
                lat = time.monotonic() - sent
            except (OSError, http.client.HTTPException) as e:
                self.failures.append("no answer: %s" % e)
                conn.close()
                conn = None
                continue
            try:
                doc = json.loads(raw)
                pct = doc["cgi_res"]["rec_percent"]
                if res.status != 200 or type(pct) is not int:
                    raise ValueError
            except (ValueError, KeyError, TypeError):
                self.failures.append("bad answer %d %r" % (res.status, raw[:80]))
                continue
            self.samples.append((sent, lat, pct))
        if conn:
            conn.close()


def check_order(samples, upload_ok):
    """rec_percent must not decrease during the upload. Once the uploading
    process has answered and ended, the next status request finds its marker
    stale and answers 0 from then on: a final drop to 0 that never rises again
    is that cleanup (after a successful upload), any other drop is a fault."""
    problems = []
    seq = [pct for _, _, pct in sorted(samples)]
    last = 0
    for i, pct in enumerate(seq):
        if pct < last:
            terminal = pct == 0 and not any(seq[i:])
            if not (terminal and upload_ok):
                problems.append("rec_percent went from %d to %d" % (last, pct))
            if terminal:
                break
        last = max(last, pct)
    return problems


def poll_process(port, pollers, ready, stop, out):
    """The pollers live in a process of their own, so that they never hold up
    the uploading client (one interpreter lock per process)."""
    threads = [Poller(port, stop, 0.1) for _ in range(pollers)]
    for t in threads:
        t.start()
    ready.set()
    for t in threads:
        t.join()
    out.send([(t.sent, t.samples, t.failures) for t in threads])
    out.close()


def one_round(port, data, pollers, rate):
    results = []
    proc = None
    if pollers:
        ready, stop = multiprocessing.Event(), multiprocessing.Event()
        recv, send = multiprocessing.Pipe(duplex=False)
        proc = multiprocessing.Process(target=poll_process, args=(port, pollers, ready, stop, send))
        proc.start()
        ready.wait()
    elapsed, status, body = upload(port, data, rate)
    end = time.monotonic()
    if proc:
        time.sleep(0.15)
        stop.set()
        results = recv.recv()
        proc.join()
    return elapsed, status, body, results, end


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--port", type=int, required=True)
    ap.add_argument("--netns-pid", type=int)
    ap.add_argument("--pollers", type=int, default=20)
    ap.add_argument("--size-mib", type=int, default=30)
    ap.add_argument("--rounds", type=int, default=2)
    ap.add_argument("--rate-mib", type=int, default=0, help="pace the upload at this many MiB/s (0: as fast as it goes)")
    ap.add_argument("--stored-md5", help="command printing the md5 of the stored image (run after each upload)")
    args = ap.parse_args()
    if args.netns_pid:
        enter_netns(args.netns_pid)

    data = os.urandom(args.size_mib << 20)
    md5 = hashlib.md5(data).hexdigest()
    failures = []
    alone, loaded, lats = [], [], []
    polls = answered = 0
    for r in range(args.rounds):
        for n in (0, args.pollers):
            elapsed, status, body, threads, end = one_round(args.port, data, n, args.rate_mib << 20)
            try:
                ans = json.loads(body)["cgi_res"]
                ok = status == 200 and ans["errCode"] == 0 and ans["file_size"] == len(data)
            except (ValueError, KeyError, TypeError):
                ok = False
            if not ok:
                failures.append("round %d, %d pollers: upload answered %d %r" % (r, n, status, body[:120]))
            if args.stored_md5:
                stored = os.popen(args.stored_md5).read().split()
                if not stored or stored[0] != md5:
                    failures.append("round %d: stored image differs from what was sent" % r)
            (loaded if n else alone).append(elapsed)
            for sent, samples, fails in threads:
                polls += sent
                answered += len(samples)
                failures += fails
                lats += [s[1] for s in samples]
                failures += check_order(samples, ok)
            if n:
                seen = sorted({s[2] for _, samples, _ in threads for s in samples})
                print("round %d: upload %.2f s, %d polls, percentages seen: %d distinct, max %d"
                      % (r, elapsed, sum(t[0] for t in threads), len(seen), max(seen) if seen else -1))
    lats.sort()
    p99 = lats[min(len(lats) - 1, int(len(lats) * 0.99))] if lats else float("nan")
    print("upload of %d MiB%s, %d rounds, %d pollers every 100 ms"
          % (args.size_mib, " paced at %d MiB/s" % args.rate_mib if args.rate_mib else "", args.rounds, args.pollers))
    print("  upload alone:        median %.2f s  (%s)" % (statistics.median(alone), ", ".join("%.2f" % x for x in alone)))
    print("  upload with pollers: median %.2f s  (%s)" % (statistics.median(loaded), ", ".join("%.2f" % x for x in loaded)))
    print("  polls: %d sent, %d answered with valid JSON" % (polls, answered))
    if lats:
        print("  polling latency: median %.1f ms, p99 %.1f ms, max %.1f ms"
              % (statistics.median(lats) * 1000, p99 * 1000, lats[-1] * 1000))
    for f in failures[:20]:
        print("FAIL:", f)
    print("result:", "FAIL (%d problems)" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())

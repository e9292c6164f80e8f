"""The whole switch booted in qemu-system-mips: one boot, then uploads from
the host through the forwarded port, cron firing Tasktimer exec, the exec
service, the clock past 2038 and to 2106, a 30 MiB upgrade image on 128 MiB,
and a reboot asked of the REST service. The page's flows in the browser,
the firmware flow's real install among them, are the browser test's
(devsim_web_system). Figures (boot time, lowest MemAvailable) are printed
as "figure: ..." lines."""
import base64
import json
import os
import shutil
import struct
import subprocess
import tempfile
import time
import urllib.request

from testlib.checks import check, check_eq, check_in
from testlib.firmware import make_image
from whole_switch import BUILD, Switch, berlin_time_conf, run_booted

MAGIC = "4d563933"
MiB = 1 << 20
switch = Switch(os.path.join(BUILD, "system-test-state"))
work = tempfile.mkdtemp(prefix="system-test.", dir=BUILD)


def get(path, timeout=30):
    with urllib.request.urlopen(switch.url(path), timeout=timeout) as r:
        return r.status, r.read()


def cgi(command):
    status, body = get("cgi-bin/data.cgi?" + command)
    return json.loads(body)["cgi_res"]


def start_upload(command, path, rate=None, name=None):
    form = "file=@%s" % path + (";filename=%s" % name if name else "")
    out = os.path.join(work, "curl.out")
    argv = ["curl", "-s", "-o", out, "-w", "%{http_code}", "--max-time", "300", "-F", form]
    if rate:
        argv += ["--limit-rate", rate]
    return subprocess.Popen(argv + [switch.url("cgi-bin/data.cgi?" + command)],
                            stdout=subprocess.PIPE), out


def finish_upload(upload):
    process, out = upload
    code = process.communicate(timeout=300)[0].decode()
    with open(out, "rb") as f:
        return int(code or 0), f.read()


def image_in_switch(folder, version, corrupt=False):
    """Makes an image with the switch's Blobsmith; gives its path there."""
    switch.out(
        "set -e; rm -rf {d}; mkdir -p {d}/image {d}/out; cd {d}; "
        "printf '#!/bin/sh\\necho 0\\n' > image/kix_imagecheck.sh; chmod +x image/kix_imagecheck.sh; "
        "head -c 200000 /dev/urandom > image/series_vmlinux.bix; tar -cf payload.tar image; "
        "Blobsmith -e -g {m} -v {v} -b 2 -m SW24 -c Velmar -f payload.tar -o out > /dev/null".format(
            d=folder, m=MAGIC, v=version))
    image = folder + "/out/MAV-RTL93xx.img"
    if corrupt:  # one payload byte changed: the checksum no longer holds
        switch.out("printf 'X' | dd of=%s bs=1 seek=5000 conv=notrunc 2>/dev/null" % image)
    return image


def fetch(path_in_switch, host_path):
    data = base64.b64decode(switch.out("base64 %s" % path_in_switch))
    with open(host_path, "wb") as f:
        f.write(data)
    return host_path


def exec_service():
    """The client library's call starts the device's zt_system_exec and gets
    the program's output and exit code."""
    tool = "/usr/libexec/devsim/exec_client_tool"
    check_eq(switch.sh("%s /bin/echo echo through the exec service" % tool),
             (0, "result 0\noutput 25\nthrough the exec service\n\n"), "echo through the exec service")
    check_eq(switch.sh("%s /bin/sh sh -c 'exit 3'" % tool)[1].splitlines()[0], "result 3", "exit code 3")
    check_eq(switch.sh("%s -i 'in' /bin/cat cat" % tool)[1], "result 0\noutput 2\nin\n", "input passed")


def uploads():
    """A configuration and a firmware upload from the host, upload_status
    polled during the upload, a cancel, and the image check for a good and
    a bad image made in the switch."""
    cfg = os.path.join(work, "switch.cfg")
    with open(cfg, "w") as f:
        f.write("hostname sw1\n" * 1000)
    code, body = finish_upload(start_upload("cfg_upload", cfg, name="switch.cfg"))
    answer = json.loads(body)["cgi_res"]
    check_eq((code, answer["errCode"], answer["file_size"]), (200, 0, 13000), "configuration upload")

    good = fetch(image_in_switch("/tmp/good", "1.0.4"), os.path.join(work, "good.img"))
    with open(good, "ab") as f:  # bigger, so that the upload can be watched
        pass
    big = os.path.join(work, "big.img")
    shutil.copy(good, big)
    upload = start_upload("image_upload", good, rate="100K", name="fw.img")
    percents = []
    while upload[0].poll() is None:
        answer = cgi("upload_status")
        check_eq(answer["errCode"], 0, "upload_status errCode during the upload")
        percents.append(answer.get("rec_percent"))
        time.sleep(0.2)
    code, body = finish_upload(upload)
    answer = json.loads(body)["cgi_res"]
    check_eq((code, answer["errCode"], answer["file_size"]), (200, 0, os.path.getsize(good)), "image upload")
    check(any(p is not None and 0 < p < 100 for p in percents), "progress seen during the upload: %r" % percents)
    # Once the upload has ended, upload_status answers 0 again.
    during = percents[:max((i + 1 for i, p in enumerate(percents) if p), default=0)]
    check(all(a <= b for a, b in zip(during, during[1:])), "progress never decreases: %r" % percents)

    # The check passes and starts the upgrade, which is held while it
    # prepares; the prepared upgrade is cancelled, so the switch stays up.
    switch.out("echo '120 2 2' > /tmp/devsim/upgrade_flow")
    check_eq(cgi("image_check"), {"errCode": 0, "message": "1.0.4"}, "good image passes the check")
    check(switch.sh("for i in $(seq 50); do grep -q preparing /tmp/devsim/upgrade_state 2>/dev/null && exit 0; "
                    "sleep 0.2; done; exit 1")[0] == 0, "the upgrade prepares")
    check_eq(cgi("cancel_upgrade_prepare")["errCode"], 0, "prepared upgrade cancelled")
    check(switch.sh("for i in $(seq 50); do grep -q cancelled /tmp/devsim/upgrade_state && exit 0; "
                    "sleep 0.2; done; exit 1")[0] == 0, "the upgrade ends as cancelled")
    switch.out("echo '5 2 2' > /tmp/devsim/upgrade_flow")

    bad = fetch(image_in_switch("/tmp/bad", "1.0.5", corrupt=True), os.path.join(work, "bad.img"))
    code, body = finish_upload(start_upload("image_upload", bad, name="bad.img"))
    check_eq((code, json.loads(body)["cgi_res"]["errCode"]), (200, 0), "bad image uploaded")
    check_eq(cgi("image_check")["errCode"], 4, "bad image refused by the check")

    # A cancel in the middle of a slow upload.
    blob = os.path.join(work, "blob.img")
    with open(blob, "wb") as f:
        f.write(os.urandom(4 * MiB))
    upload = start_upload("image_upload", blob, rate="256K")
    end = time.monotonic() + 60
    while time.monotonic() < end and upload[0].poll() is None and (cgi("upload_status").get("rec_percent") or 0) < 5:
        time.sleep(0.1)
    check_eq(cgi("cancel_proc")["errCode"], 0, "cancel answer")
    code, body = finish_upload(upload)
    check_eq((code, body), (591, b""), "the cancelled upload's answer")
    check_eq(switch.sh("test -e /tmp/Firmware.img")[0], 1, "no image kept after the cancel")
    switch.out("rm -rf /tmp/good /tmp/bad /tmp/upgrade")


def read_records():
    text = switch.out("cat /tmp/devsim/rest-requests.jsonl 2>/dev/null || true")
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def cron_fires_exec():
    """Tasktimer add of a task due in the next minute, the clock set a few
    seconds before it: crond runs Tasktimer exec at that minute, and the REST
    service stand-in records its requests; del takes it out of the table."""
    now = switch.clock()
    due = (now // 60 + 2) * 60
    when = time.gmtime(due)
    switch.out("Tasktimer add cron-test 1 6 00:11:22:33:44:55 f,0 f,0 %d:%d:1:1:7f" % (when.tm_min, when.tm_hour))
    line = "%d %d * * 0,1,2,3,4,5,6 Tasktimer exec 'cron-test' 0" % (when.tm_min, when.tm_hour)
    check_in(line, switch.out("crontab -l"), "the installed cron table")
    before = len(read_records())
    switch.set_clock(due - 5)
    fired = []
    end = time.monotonic() + 150
    while time.monotonic() < end:
        records = read_records()[before:]
        if any(r["method"] == "PATCH" for r in records):
            fired = records
            break
        time.sleep(2)
    patch = [r for r in fired if r["method"] == "PATCH"]
    check_eq(len(patch), 1, "one port power request from cron: %r" % fired)
    if patch:
        ports = json.loads(patch[0]["body"])
        check_eq(ports, [{"portNo": n, "enable": False} for n in (1, 2, 3, 4)], "ports 1-4 off")
        check(due <= patch[0]["time"] < due + 60, "fired in the due minute (%s, due %d)" % (patch[0]["time"], due))
    logs = [r for r in fired if r["path"] == "/api/system/settings/log"]
    check(logs and "power off as scheduled" in logs[0]["body"], "log entry posted: %r" % fired)
    check_in("cron-test", switch.out("cat /tmp/log/crond.log 2>/dev/null; true") + switch.out("crontab -l"),
             "crond ran it")
    switch.out("Tasktimer del cron-test")
    check("cron-test" not in switch.out("crontab -l"), "del took the task out of the installed table")


def clock_past_2038():
    """The switch's own date past 2038-01-19 and at 2106-02-06: genTb writes
    the year's cron lines and the DST state, and Blobsmith stamps the date.
    A monthly task at 00:30 local on 1 March (UTC+1, +2 in summer) fires on
    the last day of February in UTC: the 29th only in a leap year."""
    real = int(time.time())
    switch.out("echo %s | base64 -d > /tmp/timeConf" % berlin_time_conf())
    try:
        cases = [  # clock, leap year, DST state, offset
            ("2040-02-10 12:00:00", True, "off", 60),
            ("2040-07-01 12:00:00", True, "on", 120),
            ("2106-02-06 12:00:00", False, "off", 60),
        ]
        switch.out("Tasktimer add leap-test 1 5 00:11:22:33:44:55 0,0 1,0 30:0:1:2:4")
        for clock, leap, state, offset in cases:
            switch.out("date -s '%s' > /dev/null && Tasktimer genTb > /dev/null" % clock)
            year = clock[:4]
            check_eq(switch.out("date +%Y").strip(), year, "the switch's clock at " + clock)
            table = switch.out("crontab -l")
            line = "30 %d %d 2 * Tasktimer exec 'leap-test'" % (24 - offset // 60, 29 if leap else 28)
            check_in(line, table, "last day of February in %s" % year)
            dls = base64.b64decode(switch.out("base64 /tmp/app/dlsConf"))
            check_eq((dls[:8].rstrip(b"\0").decode(), struct.unpack(">i", dls[8:12])[0]), (state, offset),
                     "DST state at " + clock)
            switch.out("rm -rf /tmp/stamp && mkdir -p /tmp/stamp && cd /tmp/stamp && echo x > p && "
                       "Blobsmith -e -g %s -v 1.0.4 -b 2 -m SW24 -c Velmar -f p -o . > /dev/null" % MAGIC)
            header = switch.out("Blobsmith -s x -d /tmp/stamp/MAV-RTL93xx.img")
            dated = [line for line in header.splitlines() if line.startswith("date:")]
            check(dated and year in dated[0], "Blobsmith stamps %s: %r" % (year, dated))
        switch.out("Tasktimer del leap-test")
    finally:
        switch.sh("dd if=/dev/zero of=/tmp/timeConf bs=340 count=1 2>/dev/null; rm -rf /tmp/stamp; "
                  "date -s @%d > /dev/null" % (real + 1))
        # lighttpd restarts itself (gracefully, within about 5 s) when it sees
        # the clock jump: the page is away meanwhile.
        time.sleep(6)
        check(page_answers(30), "the page answers after the clock jumps")


def page_answers(timeout):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        try:
            if get("")[0] == 200:
                return True
        except OSError:
            pass
        time.sleep(0.5)
    return False


def memory_during_big_upgrade():
    """A 30 MiB image uploaded and checked on 128 MiB: the lowest
    MemAvailable while it happens, and nothing killed by the kernel."""
    old_path = os.environ["PATH"]
    os.environ["PATH"] = os.path.join(os.environ["DEVICE_STAGE"], "bin") + ":" + old_path
    try:
        image = make_image(work, version="1.0.6", magic=MAGIC, padding=30 * MiB - 300 * 1024)
    finally:
        os.environ["PATH"] = old_path
    check(os.path.getsize(image) <= 31457280, "image within the 30 MB limit")
    switch.out("echo '120 2 2' > /tmp/devsim/upgrade_flow; rm -f /tmp/memstop; "
               "(min=999999; while [ ! -e /tmp/memstop ]; do "
               "a=$(sed -n 's/^MemAvailable: *\\([0-9]*\\).*/\\1/p' /proc/meminfo); "
               "[ \"$a\" -lt \"$min\" ] && min=$a && echo $min > /tmp/memmin; sleep 0.1; done) "
               "> /dev/null 2>&1 &")
    code, body = finish_upload(start_upload("image_upload", image, name="big.img"))
    check_eq((code, body[:40]), (200, b'{"cgi_res":{"file_name" : "big.img","fil'), "30 MiB image uploaded")
    check_eq(cgi("image_check"), {"errCode": 0, "message": "1.0.6"}, "30 MiB image passes the check")
    switch.sh("sleep 1")
    # /tmp is a tmpfs of half the RAM: the archive's unpacking may not fit
    # beside the image and the unpacked archive (the check does not see it).
    print("figure: after the check: %s" % " ".join(switch.out(
        "df -k /tmp | tail -n 1; ls -l /tmp/upgrade/image/rootfs.squashfs 2>&1 | awk '{print $5}'").split()))
    print("figure: the image's rootfs.squashfs on the host: %d bytes" % os.path.getsize(
        os.path.join(os.path.dirname(image), "..", "image", "rootfs.squashfs")))
    lowest = int(switch.out("touch /tmp/memstop; sleep 0.3; cat /tmp/memmin").strip())
    total = switch.out("sed -n 's/^MemTotal: *//p' /proc/meminfo").strip()
    print("figure: lowest MemAvailable during a 30 MiB upload and check: %d KiB (MemTotal %s)" % (lowest, total))
    killed = switch.out("dmesg | grep -i -E 'out of memory|killed process|oom' || true").strip()
    check_eq(killed, "", "the kernel killed nothing")
    cgi("cancel_upgrade_prepare")
    switch.out("sleep 1; rm -rf /tmp/upgrade /tmp/Firmware.img /tmp/memmin /tmp/memstop; "
               "echo '5 2 2' > /tmp/devsim/upgrade_flow")


def rest_reboot():
    """A reboot asked of the REST service restarts the switch."""
    boots = int(switch.out("cat /tmp/devsim/boots").strip())
    status, text = switch.sh("curl -s -X POST -d '{\"factoryReset\":false}'  "
                             "http://127.0.0.1:8000/api/system/reboot")
    check_eq((status, text), (0, '{"result": "ok"}'), "reboot answered")
    check(switch.wait_down(30), "the switch goes down")
    t0 = time.monotonic()
    check(switch.wait_ready(180), "the switch comes up again")
    print("figure: REST reboot to a page that answers again: %.1f s" % (time.monotonic() - t0))
    check_eq(int(switch.out("cat /tmp/devsim/boots").strip()), boots + 1, "a new boot")


if __name__ == "__main__":
    run_booted(switch, [exec_service, uploads, cron_fires_exec, clock_past_2038, memory_during_big_upgrade,
                        rest_reboot],
               "boot to a page that answers", work)

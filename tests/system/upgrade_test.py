"""The whole switch's flash, boot environment, boot loader and upgrade, in
qemu-system-mips: the boot magic check writes the installed image's magic
number into the boot environment once; upgrades made with the requests the
page makes install firmware made by devsim/make-firmware into the other slot
and boot it, slot B then A; an image that passes every check but does not
boot is tried bootlimit times and the loader falls back to the firmware
before it, which the page's data and the switch's log say.
Figures (boot time, the whole upgrade's time, the lowest MemAvailable
during the upgrade of a 30 MiB image) are printed as "figure: ..." lines."""
import json
import os
import re
import statistics
import subprocess
import tempfile
import time
import urllib.request

from testlib.checks import check, check_eq, check_in
from whole_switch import BUILD, SRC, Switch, run_booted

MAGIC = "0x4d563933"
MiB = 1 << 20
LIMIT = 30 * MiB  # the upload limit: the whole request at most 30 MiB + 200 bytes
BOUND = 60  # seconds a boot may take until "switch: up"
switch = Switch(os.path.join(BUILD, "system-upgrade-state"), ["--boot-bound", str(BOUND)])
work = tempfile.mkdtemp(prefix="upgrade-test.", dir=BUILD)
upgrade_seconds = []


def get(path, timeout=30):
    with urllib.request.urlopen(switch.url(path), timeout=timeout) as r:
        return r.read()


def device():
    """The page's data (None while the switch does not answer)."""
    try:
        return json.loads(get("cgi-bin/device.cgi", timeout=5))
    except (OSError, ValueError):
        return None


def env(name):
    status, text = switch.sh("fw_printenv -n %s" % name)
    return text.strip() if status == 0 else None


def firmware(version, no_boot=False, pad_to=0):
    out = os.path.join(work, version + ("-no-boot" if no_boot else ""), "MAV-RTL93xx.img")
    os.makedirs(os.path.dirname(out))
    argv = [os.path.join(SRC, "devsim/make-firmware"), "--version", version, "--out", out,
            "--system", os.path.join(BUILD, "system")] + (["--no-boot"] if no_boot else [])
    subprocess.run(argv, check=True, stdout=subprocess.DEVNULL, env=path_with_stage())
    if pad_to:  # again, with the padding that brings it to pad_to bytes
        pad = pad_to - os.path.getsize(out) - 20 * 1024
        os.remove(out)
        subprocess.run(argv + ["--pad", str(pad)], check=True, stdout=subprocess.DEVNULL, env=path_with_stage())
    return out


def path_with_stage():
    stage = os.environ.get("DEVICE_STAGE", os.path.join(BUILD, "stage"))
    return dict(os.environ, PATH=os.path.join(stage, "bin") + ":" + os.environ["PATH"])


def start_upgrade(image):
    """The page's requests: the upload, then the image check, which starts
    the upgrade. Gives the version the check answered."""
    ran = subprocess.run(["curl", "-s", "--max-time", "300", "-F", "file=@%s;filename=MAV-RTL93xx.img" % image,
                          switch.url("cgi-bin/data.cgi?image_upload")], stdout=subprocess.PIPE, check=True)
    check_eq(json.loads(ran.stdout)["cgi_res"]["errCode"], 0, "image uploaded")
    answer = json.loads(get("cgi-bin/data.cgi?image_check", timeout=60))["cgi_res"]
    check_eq(answer["errCode"], 0, "the image passes the check: %r" % answer)
    return answer.get("message")


def wait_for(what, timeout, step=0.5):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        value = what()
        if value:
            return value
        time.sleep(step)
    return None


def follow_upgrade(version, timeout):
    """Follows the upgrade as the page does: its phases, then the switch
    away and back. Gives the page's data once it answers again."""
    seen = set()

    def back():
        d = device()
        upgrade = (d or {}).get("upgrade") or {}
        if upgrade.get("version") != version:  # still the earlier upgrade's end
            return None
        seen.add(upgrade["state"])
        return d if upgrade["state"] in ("done", "failed") else None
    d = wait_for(back, timeout)
    check(d is not None, "the switch answers again after the upgrade to %s:\n%s" % (version, switch.tail()))
    check("preparing" in seen, "the page saw the upgrade start: %r" % seen)
    return d


def upgrade(version, slot, pad_to=0):
    image = firmware(version, pad_to=pad_to)
    boots = int(switch.out("cat /tmp/devsim/boots"))
    t0 = time.monotonic()
    check_eq(start_upgrade(image), version, "the version the check reads")
    d = follow_upgrade(version, 240)
    upgrade_seconds.append(time.monotonic() - t0)
    if not d:
        return
    check_eq((d["firmware"], d["upgrade"], d["boot"]),
             (version, {"state": "done", "version": version}, {"slot": slot, "fell_back": ""}),
             "the page's data after the upgrade")
    check_eq(switch.out("cat /etc/firmware_version").strip(), version, "the running root's version")
    check_eq(int(switch.out("cat /tmp/devsim/boots")), boots + 1, "one boot more")
    check_eq((env("bootpartition"), env("bootcount"), env("upgrade_available")), (str("AB".index(slot)),
             "0", "0"), "the boot environment names slot %s, its counter reset" % slot)
    check_in("loader: booting firmware %s in slot %s" % (version, slot), loader_lines(), "the loader's line")
    check(wait_for(lambda: any("Firmware upgrade to %s complete." % version in r.get("body", "") for r in records()),
                   10), "the switch's log says the upgrade completed")


def console():
    with open(os.path.join(switch.state, "console.log"), "rb") as f:
        return f.read().decode("utf-8", "replace")


def loader_lines():
    return "\n".join(line for line in console().splitlines() if line.startswith("loader:"))


def records():
    text = switch.out("cat /tmp/devsim/rest-requests.jsonl 2>/dev/null || true")
    return [json.loads(line) for line in text.splitlines() if line.strip()]


def boot_magic_check():
    """The first boot wrote the installed image's magic number; the check
    writes it only when it is missing."""
    check_eq((env("bootpartition"), env("magic_number")), ("0", MAGIC), "fw_printenv after the first boot")
    check_eq(switch.out("cat /tmp/app/image1.txt | grep 'magic number'").strip(), "magic number: " + MAGIC,
             "slot A's description")
    # fw_setenv seen through a wrapper that logs its calls.
    trace = ("mkdir -p /tmp/trace && printf '#!/bin/sh\\necho \"$*\" >> /tmp/trace/calls\\n"
             "exec /bin/fw_setenv \"$@\"\\n' > /tmp/trace/fw_setenv && chmod +x /tmp/trace/fw_setenv && "
             "rm -f /tmp/trace/calls && PATH=/tmp/trace:$PATH Blobsmith -a x > /dev/null 2>&1; "
             "cat /tmp/trace/calls 2>/dev/null; true")
    check_eq(switch.out(trace), "", "with the number there, Blobsmith -a writes nothing")
    switch.out("fw_setenv magic_number")
    check_eq(switch.out(trace), "magic_number " + MAGIC + "\n", "without it, Blobsmith -a writes it once")
    check_eq(env("magic_number"), MAGIC, "written back")
    switch.out("rm -rf /tmp/trace")
    # The host's loader reads the same environment from the disk image.
    host = subprocess.run(["python3", os.path.join(SRC, "devsim/system/loader.py"), "printenv",
                           os.path.join(switch.state, "flash.img"), "magic_number", "bootpartition"],
                          stdout=subprocess.PIPE, text=True)
    check_eq(host.stdout, "magic_number=%s\nbootpartition=0\n" % MAGIC, "the loader reads what the switch wrote")


def upgrades():
    """1.0.2 (delivered, slot A) to 1.0.3 in slot B; to 1.0.4 (a 30 MiB
    image) back in slot A, the magic number set by hand left alone by the
    next boots; to 1.0.5 in slot B."""
    upgrade("1.0.3", "B")
    switch.out("fw_setenv magic_number 0x0badcafe")
    switch.out("rm -f /tmp/memmin; (min=999999; while :; do "
               "a=$(sed -n 's/^MemAvailable: *\\([0-9]*\\).*/\\1/p' /proc/meminfo); "
               "[ \"$a\" -lt \"$min\" ] && min=$a && echo \"memmin $min\" > /dev/console; sleep 0.1; done) "
               "> /dev/null 2>&1 &")
    mark = len(console())
    upgrade("1.0.4", "A", pad_to=LIMIT - 1024)
    lowest = re.findall(r"memmin (\d+)", console()[mark:])
    check(lowest, "MemAvailable recorded during the 30 MiB upgrade")
    if lowest:
        print("figure: lowest MemAvailable during the upgrade of a %.1f MiB image: %s KiB (MemTotal %s)" % (
            (LIMIT - 1024) / MiB, min(int(n) for n in lowest),
            switch.out("sed -n 's/^MemTotal: *//p' /proc/meminfo").strip()), flush=True)
    check_eq(env("magic_number"), "0x0badcafe", "the boot magic check left the number there alone")
    switch.out("fw_setenv magic_number %s" % MAGIC)
    upgrade("1.0.5", "B")
    if upgrade_seconds:
        print("figure: whole upgrade from the upload to the new version answering: min %.1f s, median %.1f s, "
              "max %.1f s (%d upgrades)" % (min(upgrade_seconds), statistics.median(upgrade_seconds),
                                            max(upgrade_seconds), len(upgrade_seconds)), flush=True)


def fallback():
    """A firmware that does not come up: the loader boots it bootlimit (2)
    times, each cut off at the boot bound, then falls back to slot B's."""
    switch.out("fw_setenv bootlimit 2")
    image = firmware("1.0.6", no_boot=True)
    check_eq(start_upgrade(image), "1.0.6", "the image that does not boot passes the check")
    t0 = time.monotonic()
    d = follow_upgrade("1.0.6", 2 * BOUND + 240)
    took = time.monotonic() - t0
    print("figure: from the check of an image that does not boot to the page answering after the fallback: "
          "%.0f s (boot bound %d s, bootlimit 2)" % (took, BOUND), flush=True)
    if not d:
        return
    check(took < 2 * BOUND + 180, "fell back within the bound: %.0f s" % took)
    check_eq((d["firmware"], d["upgrade"], d["boot"]["slot"]), ("1.0.5", {"state": "failed", "version": "1.0.6"}, "B"),
             "the page's data after the fallback")
    check_in("firmware 1.0.6 in slot A did not come up within %d s, 2 times" % BOUND, d["boot"]["fell_back"],
             "the page's data say why")
    check_eq((env("bootpartition"), env("bootcount")), ("1", "0"), "the environment names slot B again")
    check_in("the switch fell back to firmware 1.0.5 in slot B", env("fell_back") or "", "the environment says so")
    text = console()
    check_eq(text.count("rcS: this firmware does not start"), 2, "the new firmware was tried twice")
    check_in("loader: falling back to slot B", loader_lines(), "the loader's line")
    check(any("Firmware upgrade to 1.0.6 failed: firmware 1.0.6 in slot A did not come up" in r.get("body", "")
              for r in records()), "the switch's log says the upgrade failed and why")
    # The next upgrade clears it.
    switch.out("fw_setenv bootlimit 3")


if __name__ == "__main__":
    run_booted(switch, [boot_magic_check, upgrades, fallback], "boot to a page that answers", work)

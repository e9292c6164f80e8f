"""image_check through lighttpd: the outcomes of the image check for each
series, with real images made by Blobsmith and the device's scripts as
stubs; and, in the group "neighbours", the check beside another user who
takes its work area, a script cut off at the bound and a killed check.

    test_image_check.py GROUP     (GROUP: one of the keys of CASES, or neighbours)
"""
import contextlib
import os
import shutil
import stat
import subprocess
import sys

from harness import *
from testlib import checks, files, programs
from testlib.checks import check, check_eq
from testlib.files import read, wait_for, write
from testlib.firmware import make_image

PASS = '{"cgi_res":{"errCode": 0,"message":"%s"}}'
REFUSED = '{"cgi_res":{"errCode": 4,"message":"Firmware file format error "}}'
DEVICE_MAGIC = "0000abcd"
COMPAT_CALL = "kix_imagecheck.sh %s (in /tmp/upgrade/image)" % DEVICE_MAGIC
SIGNATURE_CALL = ("qptsig-verify.sh -c /etc/velmar/qptsig/qptsig-verify.conf -D -i "
                  "/tmp/Firmware.img")
RECOVER_CALL = "zt_firmware_upgrade.sh recover"
UPGRADE_CALL = "cgi_upgrade_handle.sh "

# Each case: series, image options, device settings, then what must follow:
#   answer     the exact answer (PASS with the version, or REFUSED)
#   area       "unpacked" (file_info.txt and image/image.txt), "described"
#              (file_info.txt only: the archive is named after another
#              series), "removed", or "untouched" (the stale file stays)
#   calls      stub calls that must appear; absent: calls that must not
CASES = {
    "other_series": [
        dict(name="passes, compatibility script asked with the device magic",
             series="MAV-RTL93xx", image={}, answer=PASS % "1.0.3", area="unpacked",
             hold_upgrade=True,
             calls=[COMPAT_CALL, UPGRADE_CALL], absent=[RECOVER_CALL]),
        dict(name="compatibility script says 1",
             series="MAV-RTL93xx", image=dict(check_line="1"), answer=REFUSED, area="removed",
             calls=[COMPAT_CALL], absent=[UPGRADE_CALL, RECOVER_CALL]),
        dict(name="compatibility script prints nothing",
             series="MAV-RTL93xx", image=dict(check_line=None), answer=PASS % "1.0.3",
             area="unpacked", calls=[COMPAT_CALL, UPGRADE_CALL]),
        dict(name="compatibility script says 2; a version text with a quote",
             series="MAV-RTL93xx", image=dict(check_line="2", version='V2"0', controller=None),
             answer=PASS % 'V2\\"0', area="unpacked", calls=[COMPAT_CALL, UPGRADE_CALL]),
        # Work that the script leaves in the background holding its output
        # is not awaited once its line has come: it is ended with the
        # script's run.
        dict(name="compatibility script leaves a background child holding its output",
             series="MAV-RTL93xx", image=dict(check_after="sleep 1000 &"),
             answer=PASS % "1.0.3", area="unpacked", answer_within=12, ended="sleep 1000",
             calls=[COMPAT_CALL, UPGRADE_CALL]),
        # The image tool prints the header before it writes the work area;
        # on a slow or busy switch the rest may take longer than any fixed
        # wait. The check waits for the tool's end instead.
        dict(name="image tool writes the work area 4 s after the header",
             series="MAV-RTL93xx", image={}, slow_unpack=4, answer=PASS % "1.0.3",
             area="unpacked", calls=[COMPAT_CALL, UPGRADE_CALL]),
        dict(name="image for another series magic",
             series="MAV-RTL93xx", image=dict(magic="09600002"), answer=REFUSED, area="removed",
             absent=[COMPAT_CALL, UPGRADE_CALL, RECOVER_CALL]),
    ],
    "minimum_version": [
        dict(name="HDQ below the minimum version",
             series="HDQ-2400", image=dict(version="1.2.2"), restricted="1.2.3\n",
             answer=REFUSED, area="removed", calls=[RECOVER_CALL],
             absent=[COMPAT_CALL, UPGRADE_CALL]),
        dict(name="HDQ at the minimum version",
             series="HDQ-2400", image=dict(version="1.2.3"), restricted="1.2.3\n",
             answer=PASS % "1.2.3", area="described", calls=[UPGRADE_CALL],
             absent=[RECOVER_CALL]),
        dict(name="ZEP-RTL83xx-FIT below the minimum version",
             series="ZEP-RTL83xx-FIT-48", image=dict(version="0.9.9"), restricted="1.2.3\n",
             answer=REFUSED, area="removed", calls=[RECOVER_CALL], absent=[UPGRADE_CALL]),
        dict(name="KORVAN has no minimum version",
             series="KORVAN-8", image=dict(version="0.9.9"), restricted="1.2.3\n",
             answer=PASS % "0.9.9", area="described", calls=[UPGRADE_CALL],
             absent=[RECOVER_CALL]),
        dict(name="KORVAN refusal asks for the recover step",
             series="KORVAN-8", image=dict(magic="09600003"), answer=REFUSED, area="removed",
             calls=[RECOVER_CALL], absent=[UPGRADE_CALL]),
    ],
    "signed_series": [
        dict(name="WPN with a bad signature",
             series="WPN-2000", image={}, signature_status="1", answer=REFUSED,
             area="untouched", calls=[SIGNATURE_CALL], absent=[UPGRADE_CALL, RECOVER_CALL]),
        dict(name="WPN without the signature script",
             series="WPN-2000", image={}, no_signature_script=True, answer=REFUSED,
             area="untouched", absent=[SIGNATURE_CALL, UPGRADE_CALL]),
        dict(name="WPN refused by the device's version check",
             series="WPN-2000", image={}, version_check="1\n", answer=REFUSED, area="removed",
             calls=[SIGNATURE_CALL, "kix_imageversioncheck.sh %s" % DEVICE_MAGIC],
             absent=[UPGRADE_CALL]),
        dict(name="WPN passes signature and version check",
             series="WPN-2000", image={}, version_check="0\n", answer=PASS % "1.0.3",
             area="described", calls=[SIGNATURE_CALL, UPGRADE_CALL]),
        dict(name="VRN image without an archive of its series name passes",
             series="VRN-8", image=dict(check_line="1", vrn_line="1"), answer=PASS % "1.0.3",
             area="described", calls=[UPGRADE_CALL],
             absent=["kix_imagecheck_vrn.sh", "kix_imagecheck.sh", RECOVER_CALL]),
    ],
}


def processes(command_line):
    """The processes of the sandbox that run with this command line."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        line = read("/proc/%s/cmdline" % pid, b"")
        if line.replace(b"\0", b" ").strip() == command_line.encode():
            found.append(int(pid))
    return found


def running(command_line):
    """Whether a process of the sandbox runs with this command line."""
    return bool(processes(command_line))


def called(line, prefix):
    return any(c.startswith(prefix) for c in line)


def run_case(server, scratch, case):
    name = case["name"]
    reset_device()
    set_env_info(case["series"], magic_number=DEVICE_MAGIC)
    image = make_image(scratch, **case["image"])
    shutil.copy(image, FIRMWARE)
    write(UPLOAD_MARKER, "[port: 80] Uploading by data.cgi pid:999999")
    write(PROGRESS, "100\n")
    write(os.path.join(WORK_AREA, "stale"), "from an earlier check")
    if "restricted" in case:
        write("/tmp/firmware_restricted", case["restricted"])
    if "signature_status" in case:
        write("/tmp/devsim/qptsig-verify.status", case["signature_status"])
    if "version_check" in case:
        write("/tmp/devsim/kix_imageversioncheck.out", case["version_check"])
    if case.get("no_signature_script"):
        subprocess.run(["mount", "-t", "tmpfs", "none", "/etc/velmar/qptsig"], check=True)
    if case.get("hold_upgrade"):
        # The upgrade script keeps running, as a real upgrade does; the
        # answer must come without waiting for it.
        write("/tmp/devsim/cgi_upgrade_handle.sleep", "8")
    try:
        with contextlib.ExitStack() as stack:
            if "slow_unpack" in case:
                stack.enter_context(slow_image_tool(scratch, case["slow_unpack"]))
            answer = curl(["--max-time", "60", data_cgi_url(server, "image_check")])
    finally:
        if case.get("no_signature_script"):
            subprocess.run(["umount", "/etc/velmar/qptsig"], check=True)

    check_eq(answer.body.decode("utf-8", "replace"), case["answer"], name)
    if "answer_within" in case:
        check(answer.elapsed < case["answer_within"], "%s: answered in %.1f s, not %d"
              % (name, answer.elapsed, case["answer_within"]))
    check(answer.json is not None, name + ": answer parses")
    if "ended" in case:
        check(not running(case["ended"]), "%s: %r ended with the check" % (name, case["ended"]))
    check(not os.path.exists(FIRMWARE), name + ": uploaded image consumed")
    passed = case["answer"] != REFUSED
    if passed:
        check(wait_for(lambda: called(calls(), UPGRADE_CALL), 5), name + ": upgrade started")
        if case.get("hold_upgrade"):
            check(not os.path.exists("/tmp/devsim/cgi_upgrade_handle.seen"),
                  name + ": answered while the upgrade script still runs")
            stop_stub("/tmp/devsim/cgi_upgrade_handle.pid")
        else:
            wait_for(lambda: os.path.exists("/tmp/devsim/cgi_upgrade_handle.seen"), 5)
        check_eq(read(PROGRESS), b"0\n", name + ": progress reset")
        check(not os.path.exists(UPLOAD_MARKER), name + ": upload marker cleared")
    else:
        check(os.path.exists(UPLOAD_MARKER), name + ": upload marker kept on refusal")

    area = case["area"]
    info = read(os.path.join(WORK_AREA, "file_info.txt"))
    stale = os.path.exists(os.path.join(WORK_AREA, "stale"))
    if area == "removed":
        check(not os.path.exists(WORK_AREA), name + ": work area removed")
    elif area == "untouched":
        check(stale, name + ": work area untouched")
    else:
        check(not stale, name + ": work area made afresh")
        check(info is not None and b"magic number: 0x" in info, name + ": file_info.txt stays")
        kernel_print = read(os.path.join(WORK_AREA, "image", "image.txt"), b"")
        if area == "unpacked":
            check(b"magic number: 0x27051956" in kernel_print,
                  name + ": kernel header printed into image/image.txt")
        else:
            check(not os.path.exists(os.path.join(WORK_AREA, "image")),
                  name + ": no archive of this series name, nothing unpacked")

    if not passed and any(case["series"].startswith(p) for p in ("HDQ", "KORVAN", "ZEP-RTL83xx-FIT")):
        wait_for(lambda: called(calls(), RECOVER_CALL), 5)
    seen = calls()
    for want in case.get("calls", []):
        check(called(seen, want), "%s: called %r (log %r)" % (name, want, seen))
    for unwanted in case.get("absent", []):
        check(not called(seen, unwanted), "%s: not called %r (log %r)" % (name, unwanted, seen))


AS_NOBODY = ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"]


def check_image(server, scratch, image_options):
    """A fresh image at /tmp/Firmware.img, checked; gives the answer text."""
    for path in (FIRMWARE, ENV_INFO, "/tmp/devsim"):
        files.remove(path)
    set_env_info("MAV-RTL93xx", magic_number=DEVICE_MAGIC)
    shutil.copy(make_image(scratch, **image_options), FIRMWARE)
    return curl(["--max-time", "90", data_cgi_url(server, "image_check")]).body.decode()


def work_area_of_another_user(server, scratch):
    # A folder that another user holds at /tmp/upgrade and that the check
    # cannot remove (a mount point): nothing is unpacked into it, and the
    # image is refused as one that cannot be unpacked.
    reset_device()
    os.makedirs(WORK_AREA)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "uid=65534,mode=0777", "foreign", WORK_AREA],
                   check=True)
    try:
        answer = check_image(server, scratch, {})
        check_eq(answer, REFUSED, "check in another user's folder")
        check_eq(os.listdir(WORK_AREA), [], "nothing unpacked into it")
        check(not os.path.exists(FIRMWARE), "image consumed")
        check(not called(calls(), UPGRADE_CALL), "no upgrade started")
    finally:
        subprocess.run(["umount", "-l", WORK_AREA], check=True)


def work_area_raced_by_another_user(server, scratch):
    # Another user keeps making /tmp/upgrade (a folder, or a link to a
    # folder of its own): a check that passes has worked in a folder of its
    # own user, and one that lost the race was refused with nothing unpacked.
    theirs = "/tmp/theirs"
    racer = subprocess.Popen(AS_NOBODY + ["sh", "-c", "mkdir -p %s; while :; do mkdir %s; "
                                          "ln -s %s %s; done 2> /dev/null"
                                          % (theirs, WORK_AREA, theirs, WORK_AREA)])
    passed = refused = foreign = 0
    try:
        for _ in range(8):
            answer = check_image(server, scratch, {})
            st = os.lstat(WORK_AREA) if os.path.lexists(WORK_AREA) else None
            if answer == PASS % "1.0.3":
                passed += 1
                ours = (st is not None and stat.S_ISDIR(st.st_mode) and st.st_uid == 0
                        and not st.st_mode & 0o022)
                foreign += not ours
            else:
                refused += 1
                check_eq(answer, REFUSED, "a check that lost the race")
            check(not os.path.exists(os.path.join(theirs, "file_info.txt")),
                  "nothing unpacked into the other user's folder")
            check(not (st and st.st_uid != 0 and stat.S_ISDIR(st.st_mode)
                       and os.path.exists(os.path.join(WORK_AREA, "file_info.txt"))),
                  "nothing unpacked into a folder of the other user")
    finally:
        programs.stop(racer)
    print("raced checks: %d passed (%d in a foreign work area), %d refused"
          % (passed, foreign, refused))
    check_eq(foreign, 0, "checks passed in a work area of another user")


def compatibility_script_cut_off(server, scratch):
    # The image's script would refuse after 70 s; at the 60 s bound it has
    # given no answer, which is no pass.
    answer = check_image(server, scratch, dict(check_line=None, check_after="sleep 70; echo 1"))
    check_eq(answer, REFUSED, "compatibility script cut off at the bound")
    check(not os.path.exists(WORK_AREA), "work area removed")
    check(not called(calls(), UPGRADE_CALL), "no upgrade started")


def killed_check(server, scratch):
    # data.cgi killed while the image's script runs: the script ends with
    # it, not at the bound.
    reset_device()
    set_env_info("MAV-RTL93xx", magic_number=DEVICE_MAGIC)
    shutil.copy(make_image(scratch, check_line=None, check_after="sleep 305"), FIRMWARE)
    checker = subprocess.Popen([DATA_CGI], env=data_cgi_env("image_check"),
                               stdout=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
    try:
        check(wait_for(lambda: running("sleep 305"), 30), "the image's script runs")
        checker.kill()
        checker.wait()
        check(wait_for(lambda: not running("sleep 305"), 10),
              "the script ended with the killed check")
    finally:
        programs.stop(checker)
        for pid in processes("sleep 305"):
            os.kill(pid, 9)


NEIGHBOURS = [work_area_of_another_user, work_area_raced_by_another_user,
              compatibility_script_cut_off, killed_check]


def main():
    group = sys.argv[1] if len(sys.argv) > 1 else None
    if group == "neighbours":
        with Server() as server, files.scratch_folder("/mnt", "images-") as scratch:
            checks.run_tests(NEIGHBOURS, lambda: contextlib.nullcontext((server, scratch)))
    groups = [group] if group else list(CASES)
    with Server() as server, files.scratch_folder("/mnt", "images-") as scratch:
        checks.each_case([(case,) for g in groups for case in CASES[g]],
                         lambda case: run_case(server, scratch, case))
        if checks.failures():
            print(server.error_log())
    checks.finish()


if __name__ == "__main__":
    main()

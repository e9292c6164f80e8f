"""The commands without a body and the upload guards, through lighttpd:
exact answers, the progress poll, cancels, and the status lines 590-593."""
import os
import time

from harness import *
from testlib import checks, files, programs
from testlib.checks import check, check_eq
from testlib.files import random_file, read, remove, wait_for, write


def exact(answer, text, what):
    check_eq(answer.body, text.encode(), what)
    check(answer.json is not None, what + ": answer parses as JSON")


def unknown_commands(server, other, scratch):
    for query in ("", "Upload_status", "upload_status&x=1", "upload_status%20", "a=b"):
        exact(get(server, query), '{"cgi_res":{"errCode": 0,"message":"Query not exist"}}',
              "query %r" % query)


def upload_status(server, other, scratch):
    exact(get(server, "upload_status"), '{"cgi_res":{"errCode": 0,"rec_percent": 0}}',
          "status at rest")

    # A leftover progress file without an uploader is cleared, not reported.
    write(PROGRESS, "57\n")
    exact(get(server, "upload_status"), '{"cgi_res":{"errCode": 0,"rec_percent": 0}}',
          "status without marker")
    check(not os.path.exists(PROGRESS), "stale progress file removed")

    uploader = live_data_cgi()
    try:
        write(UPLOAD_MARKER, "[port: 80] Uploading by data.cgi pid:%d" % uploader.pid)
        for content, percent in (("57\n", 57), ("100\n", 100), ("", 0), ("x\n", 0)):
            write(PROGRESS, content)
            exact(get(server, "upload_status"),
                  '{"cgi_res":{"errCode": 0,"rec_percent": %d}}' % percent,
                  "status with progress %r" % content)
        write(HOLDING_MARKER, "")
        exact(get(server, "upload_status"),
              '{"cgi_res":{"errCode": 1,"rec_percent": 101,"message": "Before Firmware Upgrade"}}',
              "status while an upgrade is prepared")
        remove(HOLDING_MARKER)
    finally:
        programs.stop(uploader)

    write(UPLOAD_MARKER, "[port: 443] Uploading by httpd pid:12")
    write(PROGRESS, "30\n")
    exact(get(server, "upload_status"),
          '{"cgi_res":{"errCode": 2,"rec_percent": 200,"message": "Firmware is Uploading"}}',
          "status while another uploader works")
    check(not os.path.exists(PROGRESS), "other uploader: progress file removed")


def cancel_proc(server, other, scratch):
    # Port 80: the device's cancel handling runs, in the background; its
    # output must not reach the answer, nor hold it.
    set_env_info("HDQ-2400")
    write(FIRMWARE, b"partial image")
    write(PROGRESS, "64\n")
    write("/tmp/devsim/cgi_cancel_handle.delay", "3")
    answer = get(server, "cancel_proc")
    exact(answer, '{"cgi_res":{"errCode": 0,"message":"User cancel upload process"}}',
          "cancel_proc on port 80")
    check(answer.elapsed < 2.5, "cancel answer does not wait for the script (%.1fs)" % answer.elapsed)
    check(not os.path.exists(FIRMWARE), "cancel removes the image")
    check_eq(read(PROGRESS), b"0\n", "cancel resets the progress")
    check(wait_for(lambda: os.path.exists(CANCEL), 10), "cancel script made the cancel file")
    check("cgi_cancel_handle.sh " in calls(), "cancel script started")
    check(wait_for(lambda: "zt_firmware_upgrade.sh recover" in calls(), 5),
          "cancel requests the recover step (HDQ)")

    # Another port: no script; without an image the message stays empty.
    reset_device()
    set_env_info("WPN-2000")
    exact(get(other, "cancel_proc"), '{"cgi_res":{"errCode": 0,"message":""}}',
          "cancel_proc on port 8080 without image")
    write(FIRMWARE, b"x")
    exact(get(other, "cancel_proc"),
          '{"cgi_res":{"errCode": 0,"message":"User cancel upload process"}}',
          "cancel_proc on port 8080 with image")
    time.sleep(0.3)
    check_eq(calls(), [], "no script on port 8080 and no recover for WPN")


def cancel_upgrade_prepare(server, other, scratch):
    set_env_info("KORVAN-12")
    write(HOLDING_MARKER, "")
    exact(get(server, "cancel_upgrade_prepare"),
          '{"cgi_res":{"errCode": 0,"message":"User clean upgrade_hold"}}', "cancel prepare")
    check(not os.path.exists(HOLDING_MARKER), "holding marker removed")
    check(wait_for(lambda: "zt_firmware_upgrade.sh recover" in calls(), 5),
          "recover requested (KORVAN)")
    exact(get(server, "cancel_upgrade_prepare"), '{"cgi_res":{"errCode": 0,"message":""}}',
          "cancel prepare without marker")
    check(wait_for(lambda: calls().count("zt_firmware_upgrade.sh recover") == 2, 5),
          "every cancel_upgrade_prepare requests the recover step")


def image_check_without_work(server, other, scratch):
    # No /tmp/Env_Info.txt: nothing is checked, no upgrade starts.
    write(FIRMWARE, b"image")
    exact(get(server, "image_check"), '{"cgi_res":{"errCode": 0,"message":""}}',
          "image_check without Env_Info")
    check_eq(read(FIRMWARE), b"image", "image kept")
    set_env_info("MAV-RTL93xx")
    remove(FIRMWARE)
    exact(get(server, "image_check"), '{"cgi_res":{"errCode": 0,"message":""}}',
          "image_check without image")
    time.sleep(0.3)
    check_eq(calls(), [], "no script started")


def image_upload_as_get(server, other, scratch):
    set_env_info("ZEP-RTL83xx-FIT-1")
    write(UPLOAD_MARKER, "[port: 80] Uploading by data.cgi pid:4242")
    exact(get(server, "image_upload"),
          '{"cgi_res":{"file_name" : "","file_size" : 0,"errCode": 1,'
          '"message":"No file was uploaded"}}', "image_upload as GET")
    check(not os.path.exists(UPLOAD_MARKER), "marker removed whoever wrote it")
    check(wait_for(lambda: "zt_firmware_upgrade.sh recover" in calls(), 5), "recover requested")


def guards(server, other, scratch):
    # lighttpd sends its own reason phrase (none for these codes): only the
    # code and the empty body reach the browser.
    small = os.path.join(scratch, "small.bin")
    random_file(small, 4096)
    big = os.path.join(scratch, "big.bin")
    random_file(big, 1048576 + 4096)

    write("/tmp/cgi/data_cgi_file_size_limit", "1\n")
    answer = upload(server, "image_upload", big)
    check_eq((answer.status, answer.body), (590, b""), "over the size limit")
    remove("/tmp/cgi/data_cgi_file_size_limit")

    set_env_info("HDQ-1")
    write(CANCEL, "")
    answer = upload(server, "image_upload", small)
    check_eq((answer.status, answer.body), (591, b""),
             "pending cancel")
    check(wait_for(lambda: not os.path.exists(CANCEL), 6), "cancel file removed later")
    check(wait_for(lambda: "zt_firmware_upgrade.sh recover" in calls(), 5), "591 requests recover")

    write(HOLDING_MARKER, "")
    write(PROGRESS, "42\n")
    answer = upload(server, "cfg_upload", small)
    check_eq((answer.status, answer.body), (592, b""),
             "holding marker")
    check_eq(read(PROGRESS), b"42\n", "a refused upload leaves the progress alone")
    remove(HOLDING_MARKER)

    uploader = live_data_cgi()
    try:
        write(UPLOAD_MARKER, "[port: 80] Uploading by data.cgi pid:%d" % uploader.pid)
        answer = upload(server, "image_upload", small)
        check_eq((answer.status, answer.body), (593, b""),
                 "another upload")
    finally:
        programs.stop(uploader)
    check(not os.path.exists(FIRMWARE), "no guard stored anything")


def main():
    with Server() as server, Server(port=8080) as other, \
            files.scratch_folder("/mnt", "answers-") as scratch:
        checks.run_tests([unknown_commands, upload_status, cancel_proc, cancel_upgrade_prepare,
                          image_check_without_work, image_upload_as_get, guards],
                         lambda: device_at_rest(server, other, scratch))


if __name__ == "__main__":
    main()

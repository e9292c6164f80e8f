"""The commands without a body and the upload guards, through lighttpd:
exact answers, the progress poll, cancels, and the status lines 590-593."""
import os
import shutil
import time

from harness import *
from testlib import checks, files, programs
from testlib.checks import check, check_eq
from testlib.files import random_file, read, remove, wait_for, write
from testlib.firmware import make_image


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


def from_other_sites(server, other, scratch):
    # A link, an image or a form on another site must not change the switch:
    # each command that changes something is refused with 403 and no body,
    # and nothing is removed, reset, marked, stored or started.
    small = os.path.join(scratch, "c.cfg")
    write(small, b"new configuration")
    foreign = (["-H", "Sec-Fetch-Site: cross-site"], ["-H", "Origin: http://evil.example"],
               ["-H", "Origin: null"], ["-H", "Origin: http://127.0.0.1:9999"])
    requests = [("cancel_proc", []), ("image_check", []), ("cancel_upgrade_prepare", []),
                ("cfg_upload", ["-F", "file=@" + small]),
                ("image_upload", ["-F", "file=@" + small])]
    image = make_image(scratch)
    for command, body in requests:
        for headers in foreign:
            what = "%s with %s" % (command, headers[1])
            reset_device()
            set_env_info("HDQ-2400", series_magic="09600001")
            shutil.copy(image, FIRMWARE)
            write(CONFIG, b"earlier configuration")
            write(HOLDING_MARKER, "")
            write(PROGRESS, "64\n")
            if command.endswith("upload"):
                remove(HOLDING_MARKER)  # else the upload would be refused for it
            answer = curl(headers + body + [data_cgi_url(server, command)])
            check_eq((answer.status, answer.body), (403, b""), what + ": refused")
            check(read(FIRMWARE) == read(image), what + ": image kept")
            check_eq(read(CONFIG), b"earlier configuration", what + ": configuration kept")
            check_eq(os.path.exists(HOLDING_MARKER), not command.endswith("upload"),
                     what + ": holding marker as it was")
            check_eq(read(PROGRESS), b"64\n", what + ": progress untouched")
            check(not os.path.exists(UPLOAD_MARKER), what + ": no upload marker")
            check(not os.path.exists(WORK_AREA), what + ": nothing unpacked")
            time.sleep(0.2)
            check_eq(calls(), [], what + ": no script started")

    # The page itself, and clients that send neither header, as before.
    reset_device()
    write(FIRMWARE, b"x")
    exact(curl(["-H", "Origin: http://127.0.0.1:8080", "-H", "Sec-Fetch-Site: same-origin",
                data_cgi_url(other, "cancel_proc")]),
          '{"cgi_res":{"errCode": 0,"message":"User cancel upload process"}}',
          "cancel_proc from the switch's own page")
    answer = curl(["-H", "Origin: http://127.0.0.1", "-F", "file=@" + small,
                   data_cgi_url(server, "cfg_upload")])
    check_eq(answer.res("errCode"), 0, "cfg_upload from the switch's own page")
    check_eq(read(CONFIG), b"new configuration", "configuration stored")
    exact(curl(["-H", "Sec-Fetch-Site: cross-site", "-H", "Origin: http://evil.example",
                data_cgi_url(server, "upload_status")]),
          '{"cgi_res":{"errCode": 0,"rec_percent": 0}}', "upload_status changes nothing: answered")
    exact(curl(["-H", "Sec-Fetch-Site: cross-site", data_cgi_url(server, "no_such_command")]),
          '{"cgi_res":{"errCode": 0,"message":"Query not exist"}}', "unknown command answered")


def main():
    with Server() as server, Server(port=8080) as other, \
            files.scratch_folder("/mnt", "answers-") as scratch:
        checks.run_tests([unknown_commands, upload_status, cancel_proc, cancel_upgrade_prepare,
                          image_check_without_work, image_upload_as_get, guards,
                          from_other_sites],
                         lambda: device_at_rest(server, other, scratch))


if __name__ == "__main__":
    main()

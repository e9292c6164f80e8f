"""The whole road of an upgrade as a browser drives it through lighttpd:
image_upload while a second client polls upload_status, then image_check;
and a cancel that arrives in the middle of an upload."""
import os

from harness import *
from testlib import planted
from testlib.checks import check, check_eq, each_case
from testlib.files import random_file, read, wait_for, write
from testlib.firmware import make_image

MiB = 1048576


def uploader_alive():
    """True while the data.cgi named by the upload marker runs."""
    marker = read(UPLOAD_MARKER, b"").decode("latin-1")
    _, _, pid = marker.partition("Uploading by data.cgi pid:")
    return pid.isdigit() and os.path.exists("/proc/" + pid)


def poll_while(server, busy):
    """Polls upload_status until busy() turns false; gives the answers that
    came while the uploader was still at work (once it has ended, the next
    poll clears its marker and the progress, and reads 0)."""
    answers = []
    while busy():
        answer = get(server, "upload_status")
        if uploader_alive():
            answers.append(answer)
        time.sleep(0.05)
    return answers


def percents_of(answers, what):
    values = []
    for a in answers:
        if not check(a.json is not None and a.status == 200, "%s: poll answer parses: %r" % (what, a)):
            continue
        check_eq(a.res("errCode"), 0, what + ": poll errCode")
        values.append(a.res("rec_percent"))
    return values


def upgrade_road(server, scratch):
    set_env_info("MAV-RTL93xx")
    image = make_image(scratch, padding=3 * MiB)
    size = os.path.getsize(image)
    transfer = start_curl(["--limit-rate", "1M", "-F", "file=@%s;filename=fw.img" % image,
                           data_cgi_url(server, "image_upload")])
    answers = poll_while(server, lambda: transfer[0].poll() is None)
    uploaded = finish_curl(transfer)
    check_eq(uploaded.body.decode(), '{"cgi_res":{"file_name" : "fw.img","file_size" : %d,'
             '"errCode": 0,"message":""}}' % size, "image upload")

    percents = percents_of(answers, "upload")
    check(all(a <= b for a, b in zip(percents, percents[1:])),
          "rec_percent never decreases: %r" % percents)
    middle = {p for p in percents if 0 < p < 100}
    check(len(middle) >= 3, "progress seen in the middle of the upload: %r" % percents)

    checked = get(server, "image_check")
    check_eq(checked.body.decode(), '{"cgi_res":{"errCode": 0,"message":"1.0.3"}}', "image check")
    check(wait_for(lambda: "cgi_upgrade_handle.sh " in calls(), 5), "upgrade started")
    check(os.path.exists(os.path.join(WORK_AREA, "file_info.txt")), "work area left for the upgrade")
    check_eq(get(server, "upload_status").body.decode(),
             '{"cgi_res":{"errCode": 0,"rec_percent": 0}}', "status after the upgrade started")


def tmp_usage():
    st = os.statvfs("/tmp")
    return (st.f_blocks - st.f_bfree) * st.f_frsize


def cancel_in_the_middle(server, scratch):
    set_env_info("HDQ-1")
    path = os.path.join(scratch, "big.img")
    random_file(path, 4 * MiB)
    before = tmp_usage()
    transfer = start_curl(["--limit-rate", "512K", "-F", "file=@%s" % path,
                           data_cgi_url(server, "image_upload")])
    seen = []

    def not_far_enough():
        a = get(server, "upload_status")
        seen.append(a)
        return transfer[0].poll() is None and (a.res("rec_percent") or 0) < 10

    wait_for(lambda: not not_far_enough(), 60, step=0.05)
    cancelled = get(server, "cancel_proc")
    check_eq(cancelled.body.decode(), '{"cgi_res":{"errCode": 0,"message":""}}', "cancel answer")
    uploaded = finish_curl(transfer, timeout=60)
    check_eq((uploaded.status, uploaded.body), (591, b""), "cancelled upload answer")
    check(uploaded.elapsed < 7, "upload stopped early (%.1fs of 8)" % uploaded.elapsed)
    percents = percents_of(seen, "before the cancel")
    check(all(a <= b for a, b in zip(percents, percents[1:])), "no decrease: %r" % percents)

    check(not os.path.exists(FIRMWARE), "no image stored")
    check(not os.path.exists(UPLOAD_MARKER), "marker cleared")
    check(wait_for(lambda: not os.path.exists(CANCEL), 5), "cancel file removed soon after")
    leftovers = [n for n in os.listdir("/tmp") if n.startswith("cgic")]
    check_eq(leftovers, [], "no temporary file named in /tmp")
    check(wait_for(lambda: tmp_usage() - before < 256 * 1024, 5),
          "no temporary data left in /tmp (%d bytes more)" % (tmp_usage() - before))
    check(wait_for(lambda: "zt_firmware_upgrade.sh recover" in calls(), 5), "recover requested")


def refused_during_check(server, scratch, what):
    set_env_info("HDQ-2400")
    write(FIRMWARE, read(make_image(scratch)))
    second = make_image(scratch, version="2.0.0")
    # The image tool takes 3 s to unpack: the check is under way while the
    # work area is made and the image not yet consumed.
    with slow_image_tool(scratch, 3):
        checking = start_curl([data_cgi_url(server, "image_check")])
        check(wait_for(lambda: os.path.isdir(WORK_AREA) and os.path.exists(FIRMWARE), 10),
              what + ": check under way")
        uploaded = upload(server, "image_upload", second)
        checked = finish_curl(checking)
    check_eq((uploaded.status, uploaded.body), (592, b""), what + ": upload during a check")
    check_eq(checked.body.decode(), '{"cgi_res":{"errCode": 0,"message":"1.0.3"}}',
             what + ": the check of the first image")
    time.sleep(0.5)
    check("zt_firmware_upgrade.sh recover" not in calls(), what + ": no recover step during the check")


def upload_during_check(server, scratch):
    """An upload that comes while an image is checked is refused (592); the
    check goes on with its own image, and no answer of success is followed
    by the loss of the uploaded image. (HDQ asks for the recover step after
    a refused upload; not while a check runs.)"""
    refused_during_check(server, scratch, "upload during a check")


def check_lock_path_taken_by_another(server, scratch):
    """Whatever another process puts at /tmp/Firmware_check.lock, where the
    check's lock once was a file, the check still shuts uploads out."""
    def row(kind):
        reset_device()
        with planted.planted(CHECK_LOCK_FILE, kind):
            refused_during_check(server, scratch, kind + " at the check lock's path")
    each_case([(kind,) for kind in planted.KINDS], row)


def check_during_upload(server, scratch):
    """A check asked for while an upload runs checks nothing (errCode 0, no
    message) and leaves the earlier image alone; the upload then stores its
    image, which the next check takes."""
    set_env_info("MAV-RTL93xx")
    write(FIRMWARE, read(make_image(scratch, version="1.0.1")))
    image = read(make_image(scratch, version="2.0.0"))
    boundary = "b0undary"
    body = ("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"fw.img\"\r\n\r\n"
            % boundary).encode() + image + ("\r\n--%s--\r\n" % boundary).encode()
    during = []
    uploaded = post_in_two_steps(server, "image_upload", body, boundary, len(body) // 2,
                                 lambda: during.append(get(server, "image_check")))
    check_eq(uploaded.body.decode(), '{"cgi_res":{"file_name" : "fw.img","file_size" : %d,'
             '"errCode": 0,"message":""}}' % len(image), "upload with a check in its middle")
    check_eq(during[0].body.decode(), '{"cgi_res":{"errCode": 0,"message":""}}',
             "check during the upload")
    check("cgi_upgrade_handle.sh " not in calls(), "no upgrade started during the upload")
    check_eq(read(FIRMWARE), image, "the uploaded image is stored")
    checked = get(server, "image_check")
    check_eq(checked.body.decode(), '{"cgi_res":{"errCode": 0,"message":"2.0.0"}}',
             "the next check takes the uploaded image")


def main():
    run_cases("road", (upgrade_road, cancel_in_the_middle, upload_during_check,
                       check_lock_path_taken_by_another, check_during_upload))


if __name__ == "__main__":
    main()

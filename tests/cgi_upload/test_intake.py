"""cfg_upload and image_upload through lighttpd: what the client sent is
what is stored, the file name and size lines, and the failures."""
import os
import pwd
import stat
import subprocess
import time

from harness import *
from testlib import checks
from testlib.checks import check, check_eq, check_in
from testlib.files import random_file, read, remove, sha256_of, wait_for, write

MiB = 1048576
NOBODY = pwd.getpwnam("nobody")


def stored_exactly(server, scratch, command, size, destination):
    path = os.path.join(scratch, "upload-%d.bin" % size)
    random_file(path, size, seed=size)
    answer = upload(server, command, path, filename="part-%d.bin" % size)
    what = "%s of %d bytes" % (command, size)
    check_eq(answer.body.decode(), '{"cgi_res":{"file_name" : "part-%d.bin","file_size" : %d,'
             '"errCode": 0,"message":""}}' % (size, size), what)
    check(os.path.exists(destination) and sha256_of(destination) == sha256_of(path),
          what + ": stored byte for byte")
    os.unlink(path)


def config_sizes(server, scratch):
    for size in (0, 1, MiB):
        stored_exactly(server, scratch, "cfg_upload", size, CONFIG)
    # One byte over the limit: refused, the earlier configuration stays.
    write(CONFIG, b"earlier configuration\n")
    write(UPLOAD_MARKER, "[port: 80] Uploading by data.cgi pid:1")
    path = os.path.join(scratch, "over.cfg")
    random_file(path, MiB + 1)
    answer = upload(server, "cfg_upload", path)
    check_eq(answer.body.decode(), '{"cgi_res":{"file_name" : "over.cfg","file_size" : 1048577,'
             '"errCode": 3,"message":"Config Size is 1048577, over limit 1 MB"}}', "config over 1 MB")
    check_eq(read(CONFIG), b"earlier configuration\n", "earlier configuration kept")
    check(not os.path.exists(UPLOAD_MARKER), "marker cleared after the refusal")


def firmware_twenty_mib(server, scratch):
    # Leftovers of an earlier upgrade and an old cancel must not disturb it.
    write(os.path.join(WORK_AREA, "file_info.txt"), "old")
    stored_exactly(server, scratch, "image_upload", 20 * MiB, FIRMWARE)
    check(not os.path.exists(WORK_AREA), "earlier work area removed")
    marker = read(UPLOAD_MARKER, b"")
    check(b"Uploading by data.cgi pid:" in marker, "marker stays after a good upload: %r" % marker)


def odd_file_names(server, scratch):
    # Names are escaped into the answer, so it parses whatever the name is.
    path = os.path.join(scratch, "n.cfg")
    write(path, b"x")
    names = [b'back\\slash\ttab.cfg', b'caf\xc3\xa9.cfg', b'latin\xe9.cfg', b'ctl\x01.cfg']
    for name in names:
        boundary = b"----odd"
        body = (b"--" + boundary + b"\r\nContent-Disposition: form-data; name=\"file\"; "
                b"filename=\"" + name + b"\"\r\nContent-Type: text/plain\r\n\r\nx\r\n--"
                + boundary + b"--\r\n")
        write(path, body)
        answer = curl(["-H", "Content-Type: multipart/form-data; boundary=----odd",
                       "--data-binary", "@" + path, data_cgi_url(server, "cfg_upload")])
        check(answer.json is not None, "answer parses for name %r: %r" % (name, answer.body))
        if answer.json:
            check_eq(answer.res("file_name"), name.decode("utf-8", "replace")
                     if name != b'latin\xe9.cfg' else "latin\u00e9.cfg", "file name %r" % name)
            check_eq(answer.res("errCode"), 0, "stored under name %r" % name)
    # An unquoted name may hold a double quote.
    body = (b"--b\r\nContent-Disposition: form-data; name=file; filename=say\"hi\".cfg\r\n\r\n"
            b"x\r\n--b--\r\n")
    write(path, body)
    answer = curl(["-H", "Content-Type: multipart/form-data; boundary=b", "--data-binary",
                   "@" + path, data_cgi_url(server, "cfg_upload")])
    check_eq(answer.res("file_name"), 'say"hi".cfg', "name with a quote")


def progress_settled():
    """Waits until the progress file has stopped changing."""
    last, still = None, 0
    end = time.monotonic() + 30
    while time.monotonic() < end and still < 8:
        now = read(PROGRESS)
        still = still + 1 if now == last and now not in (None, b"0\n") else 0
        last = now
        time.sleep(0.1)


def file_then_padding(data, filename):
    """A body whose file field is followed by a part that is not form data,
    which the parser skips without counting progress."""
    boundary = "b0undary"
    body = ("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"%s\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" % (boundary, filename)).encode()
    body += data
    body += ("\r\n--%s\r\nContent-Disposition: attachment\r\n\r\n" % boundary).encode()
    body += b"p" * 300000
    body += ("\r\n--%s--\r\n" % boundary).encode()
    return body, boundary


def cancel_during_the_intake(server, scratch):
    # The cancel file appears once the file field is in, while the rest of
    # the body still comes: the parser sees no further percentage change,
    # so only the intake can notice it.
    set_env_info("HDQ-1")
    data = os.urandom(300000)
    body, boundary = file_then_padding(data, "app.cfg")
    split = len(body) - 100000
    answer = post_in_two_steps(server, "cfg_upload", body, boundary, split,
                               lambda: (progress_settled(), write(CANCEL, "")))
    check_eq(answer.body.decode(), '{"cgi_res":{"file_name" : "app.cfg","file_size" : 300000,'
             '"errCode": 5,"message":"User cancel upload process"}}', "config cancelled")
    check(read(CONFIG) == data, "the configuration stays written")
    check(not os.path.exists(CANCEL), "cancel file removed")
    check(not os.path.exists(UPLOAD_MARKER), "marker cleared")
    time.sleep(0.3)
    check("zt_firmware_upgrade.sh recover" not in calls(), "no recover after cfg_upload")

    # For an image the same file is a leftover from before its copy:
    # removed, without effect.
    reset_device()
    body, boundary = file_then_padding(data, "fw.img")
    answer = post_in_two_steps(server, "image_upload", body, boundary, split,
                               lambda: (progress_settled(), write(CANCEL, "")))
    check_eq(answer.body.decode(), '{"cgi_res":{"file_name" : "fw.img","file_size" : 300000,'
             '"errCode": 0,"message":""}}', "image upload with an earlier cancel")
    check(read(FIRMWARE) == data, "image stored")
    check(not os.path.exists(CANCEL), "earlier cancel file removed")


def no_file_field(server, scratch):
    path = os.path.join(scratch, "f.bin")
    write(path, b"data")
    set_env_info("HDQ-1")
    answer = upload(server, "image_upload", path, field="other")
    check_eq(answer.body.decode(), '{"cgi_res":{"file_name" : "","file_size" : 0,"errCode": 1,'
             '"message":"No file was uploaded"}}', "upload without field file")
    check(not os.path.exists(UPLOAD_MARKER), "marker cleared")
    check(wait_for(lambda: "zt_firmware_upgrade.sh recover" in calls(), 5),
          "failed image upload requests recover")


def destination_not_writable(server, scratch):
    path = os.path.join(scratch, "c.cfg")
    write(path, b"configuration")
    os.makedirs(CONFIG)
    answer = upload(server, "cfg_upload", path)
    check_eq(answer.body.decode(), '{"cgi_res":{"file_name" : "c.cfg","file_size" : 13,'
             '"errCode": 2,"message":"Could not write the file"}}', "destination is a directory")
    check(not os.path.exists(UPLOAD_MARKER), "marker cleared")
    remove(CONFIG)


def one_image_in_tmp(server, scratch):
    # The uploaded file itself becomes /tmp/Firmware.img: /tmp holds the
    # image once, so 2 MiB fit a /tmp of 3 MiB, where a copy beside the
    # upload's own file would not.
    path = os.path.join(scratch, "fw.img")
    random_file(path, 2 * MiB)
    subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "small", "/tmp"], check=True)
    try:
        os.makedirs("/tmp/cgi")
        answer = upload(server, "image_upload", path)
        check_eq(answer.body.decode(), '{"cgi_res":{"file_name" : "fw.img","file_size" : %d,'
                 '"errCode": 0,"message":""}}' % (2 * MiB), "image upload into a small /tmp")
        check(os.path.exists(FIRMWARE) and sha256_of(FIRMWARE) == sha256_of(path),
              "image stored byte for byte")
        check_eq(os.stat(FIRMWARE).st_nlink, 1, "image has one name")
        st = os.statvfs("/tmp")
        used = (st.f_blocks - st.f_bfree) * st.f_frsize
        check(used < 2 * MiB + 256 * 1024, "/tmp holds the image once: %d bytes used" % used)
    finally:
        subprocess.run(["umount", "/tmp"], check=True)


def permissions(server, scratch):
    # The stored file gets what writing it in place gave: the mode of the
    # file already there, else that of a new file of the CGI (the
    # configuration is made by touch first, the image is not).
    path = os.path.join(scratch, "p.bin")
    write(path, b"data")
    remove(CONFIG)
    upload(server, "cfg_upload", path)
    fresh = os.stat(CONFIG).st_mode & 0o7777
    upload(server, "image_upload", path)
    check_eq(oct(os.stat(FIRMWARE).st_mode & 0o7777), oct(fresh), "image mode as a new file's")
    check(fresh != 0o600, "not the temporary file's own mode: %o" % fresh)
    for destination, command in ((CONFIG, "cfg_upload"), (FIRMWARE, "image_upload")):
        os.chmod(destination, 0o640)
        upload(server, command, path)
        check_eq(oct(os.stat(destination).st_mode & 0o7777), oct(0o640),
                 command + ": mode of the earlier file kept")
        check_eq(read(destination), b"data", command + ": stored")


def not_writable_by_others(destination, what):
    st = os.lstat(destination)
    check(stat.S_ISREG(st.st_mode), what + ": a regular file")
    check_eq(oct(st.st_mode & 0o7022), oct(0), what + ": no write by group or others, no set-id")
    check(st.st_uid != NOBODY.pw_uid, what + ": not the other user's file")


def planted_by_another_user(server, scratch):
    # Another user's file of mode 0666 (set-id too) at the name, and a web
    # server with umask 0: what data.cgi stores can be changed by its own
    # user alone.
    path = write(os.path.join(scratch, "p.bin"), b"data")
    for destination, command in ((CONFIG, "cfg_upload"), (FIRMWARE, "image_upload")):
        what = command + " over a planted file"
        write(destination, b"planted")
        os.chown(destination, NOBODY.pw_uid, NOBODY.pw_gid)
        os.chmod(destination, 0o6666)
        check_eq(upload(server, command, path).res("errCode"), 0, what)
        check_eq(read(destination), b"data", what + ": stored")
        not_writable_by_others(destination, what)
        remove(destination)
        body, boundary = file_then_padding(b"data", "u.bin")
        ran = run_data_cgi(command, body, boundary, umask=0)
        check_in(b'"errCode": 0', ran.out, command + " with umask 0")
        not_writable_by_others(destination, command + " with umask 0")
        remove(UPLOAD_MARKER)


def configuration_link_not_followed(server, scratch):
    # A link at /tmp/Config.conf is never followed: the file it names is
    # neither made nor written, whether the upload is stored or refused.
    # Afterwards the configuration's file is there, as touch left it.
    outside = os.path.join(scratch, "outside")
    os.makedirs(outside, exist_ok=True)
    existing = os.path.join(outside, "existing")
    stored = write(os.path.join(scratch, "c.cfg"), b"configuration")
    too_big = os.path.join(scratch, "big.cfg")
    random_file(too_big, MiB + 1)

    def case(target, upload_path, code, left):
        write(existing, b"keep")
        os.utime(existing, (1000000, 1000000))
        remove(os.path.join(outside, "made"))
        os.symlink(target, CONFIG)
        what = "link to %s, upload of %s" % (os.path.basename(target), os.path.basename(upload_path))
        check_eq(upload(server, "cfg_upload", upload_path).res("errCode"), code, what)
        check(not os.path.lexists(os.path.join(outside, "made")), what + ": nothing made there")
        check_eq((read(existing), os.stat(existing).st_mtime), (b"keep", 1000000),
                 what + ": file it names untouched")
        check(not os.path.islink(CONFIG), what + ": the link replaced")
        check_eq(read(CONFIG), left, what + ": configuration afterwards")
        remove(CONFIG)

    checks.each_case([(os.path.join(outside, "made"), too_big, 3, b""),
                      (os.path.join(outside, "made"), stored, 0, b"configuration"),
                      (existing, too_big, 3, b""),
                      (existing, stored, 0, b"configuration")], case)


def leftovers():
    return sorted(n for n in os.listdir("/tmp") if n.startswith(("cgic", "Firmware.img.",
                                                                   "Config.conf.")))


def whole_or_nothing_under_kill(server, scratch):
    # data.cgi killed at any moment of an image upload leaves either no
    # /tmp/Firmware.img or the whole image, and no file of its own.
    size = 16 * MiB
    data = os.urandom(size)
    boundary = "k1llB0undary"
    body = ("--%s\r\nContent-Disposition: form-data; name=\"file\"; filename=\"fw.img\"\r\n"
            "Content-Type: application/octet-stream\r\n\r\n" % boundary).encode()
    body += data + ("\r\n--%s--\r\n" % boundary).encode()
    body_path = write(os.path.join(scratch, "body"), body)
    env = data_cgi_env("image_upload", "POST", len(body),
                       "multipart/form-data; boundary=" + boundary)

    def start():
        reset_device()
        with open(body_path, "rb") as stdin:
            return subprocess.Popen([DATA_CGI], stdin=stdin, stdout=subprocess.DEVNULL,
                                    stderr=subprocess.DEVNULL, env=env)

    def judged(what):
        if os.path.exists(FIRMWARE):
            check(read(FIRMWARE) == data, what + ": /tmp/Firmware.img is whole")
        check_eq(leftovers(), [], what + ": no temporary file left")

    # The moment the image appears is the one that matters most.
    for _ in range(3):
        uploader = start()
        while uploader.poll() is None and not os.path.exists(FIRMWARE):
            pass
        uploader.kill()
        uploader.wait()
        check(os.path.exists(FIRMWARE), "the image appeared before the uploader ended")
        judged("killed as the image appeared")
    # And any other moment of the upload.
    uploader = start()
    began = time.monotonic()
    uploader.wait()
    whole = time.monotonic() - began
    judged("not killed")
    for step in range(1, 9):
        uploader = start()
        time.sleep(whole * step / 8)
        uploader.kill()
        uploader.wait()
        judged("killed after %.3f s" % (whole * step / 8))


def main():
    run_cases("intake", (config_sizes, firmware_twenty_mib, odd_file_names,
                         cancel_during_the_intake, no_file_field,
                         destination_not_writable, one_image_in_tmp, permissions,
                         planted_by_another_user, configuration_link_not_followed,
                         whole_or_nothing_under_kill))


if __name__ == "__main__":
    main()

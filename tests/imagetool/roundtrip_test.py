"""Images made, checked and unpacked: 0-byte, odd-sized and 30 MiB payloads;
file_info.txt exactly; rewriting an unpacked image; a reader that goes away."""
import os
import stat
import subprocess

from blobsmith_lib import TOOL, ENV, run, make_image, printed_header, file_info, pack_name, main
from testlib import sandbox
from testlib.checks import check, check_eq
from testlib.files import read, write

MTIME = 1700000000  # 2023/11/14 22:13 UTC
MAKE = ["-e", "-v", "1.0.3", "-b", "2", "-c", "Velmar", "-m", "Sw24p-x"]


def expected_image(payload, magic=0x09600001):
    return make_image(payload, magic=magic, date=MTIME, company=b"Velmar",
                      version=(1, 0, 3, 0), module=b"IMG-1.0.3-2\0" + pack_name("Sw24p-x"))


def test_round_trips(d):
    for size in (0, 1, 63, 64, 4097, 30 << 20):
        payload = os.urandom(size)
        src = write(d + "/payload", payload, mtime=MTIME)
        made, unpacked = d + "/made%d" % size, d + "/unpacked%d" % size
        os.mkdir(made)
        os.mkdir(unpacked)
        code, out, err = run(*MAKE, "-f", src, "-o", made)
        check_eq((code, err), (0, ""), "make %d bytes" % size)
        image = read(made + "/MAV-RTL93xx.img")
        want = expected_image(payload)
        check(image == want, "image of %d bytes differs from the format" % size)
        check_eq(out, printed_header(want) + "\n", "make print %d" % size)
        check_eq(stat.S_IMODE(os.stat(made + "/MAV-RTL93xx.img").st_mode), 0o600, "image mode")

        code, out, err = run("-d", made + "/MAV-RTL93xx.img", "-o", unpacked)
        check_eq((code, err), (0, ""), "unpack %d bytes" % size)
        check_eq(out, printed_header(want), "unpack print %d" % size)
        check(read(unpacked + "/MAV-RTL93xx.image") == payload, "payload of %d bytes" % size)
        check_eq(read(unpacked + "/file_info.txt").decode(), file_info("MAV-RTL93xx.img", want),
                 "file_info.txt %d" % size)
        check_eq(sorted(os.listdir(unpacked)), ["MAV-RTL93xx.image", "file_info.txt"], "files")
        os.remove(src)
        for p in (made + "/MAV-RTL93xx.img", unpacked + "/MAV-RTL93xx.image"):
            os.remove(p)


def test_file_info_exactly(d):
    write(d + "/p", b"x" * 1234, mtime=0)
    code, _, _ = run("-e", "-g", "9600777", "-v", "2.10.7", "-c", "Velmar7", "-f", d + "/p",
                     "-o", d, "-n", "fw")
    check_eq(code, 0, "make")
    os.mkdir(d + "/u")
    code, _, _ = run("-g", "0x9600777", "-d", d + "/fw.img", "-o", d + "/u")
    check_eq(code, 0, "unpack")
    check_eq(read(d + "/u/file_info.txt").decode(),
             "Filename: fw.img\nmagic number: 0x09600777\ndate: 1970/1/1 00:00\nsize: 1234\n"
             "Vendor: Velmar7\nversion: 2.10.07\nmodule: IMG-2.10.7\n", "file_info.txt")


def test_rewrite_truncates_payload_and_file_info(d):
    os.mkdir(d + "/u")
    long_name = d + "/a-rather-long-image-file-name.img"
    write(long_name, make_image(os.urandom(5000), company=b"Velmar", module=b"IMG-10.20.30-400"))
    write(d + "/s.img", make_image(b"tiny", module=b"IMG-1"))
    check_eq(run("-d", long_name, "-o", d + "/u")[0], 0, "first unpack")
    check_eq(run("-d", d + "/s.img", "-o", d + "/u")[0], 0, "second unpack")
    check_eq(read(d + "/u/MAV-RTL93xx.image"), b"tiny", "payload rewritten whole")
    check_eq(read(d + "/u/file_info.txt").decode(), file_info("s.img", read(d + "/s.img")),
             "file_info.txt rewritten whole")


def test_unpacking_never_writes_through_what_stands_in_a_name(d):
    # A link, a second name or a FIFO put in place of an unpacked file is
    # replaced by the file itself; whatever it led to stays as it was.
    payload = os.urandom(5000)
    image = write(d + "/img", make_image(payload, module=b"IMG-1.2"))
    plants = [
        ("symlink", lambda target, name: os.symlink(target, name)),
        ("dangling symlink", lambda target, name: os.symlink(target + ".none", name)),
        ("hard link", lambda target, name: os.link(target, name)),
        ("fifo", lambda target, name: os.mkfifo(name)),
    ]
    for kind, plant in plants:
        for name, opts in (("MAV-RTL93xx.image", []), ("file_info.txt", []),
                           ("file_info.txt", ["-s", "x"])):
            what = "%s as %s %s" % (kind, name, " ".join(opts))
            out = d + "/out"
            os.mkdir(out)
            victim = write(d + "/victim", b"keep me")
            plant(victim, out + "/" + name)
            code, _, err = run(*opts, "-d", image, "-o", out, timeout=20)
            check_eq((code, err), (0, ""), what)
            check(read(victim) == b"keep me", what + ": target changed")
            check(not os.path.exists(victim + ".none"), what + ": nothing made behind the link")
            check(stat.S_ISREG(os.lstat(out + "/" + name).st_mode), what + ": a file now")
            if code == 0:
                check_eq(read(out + "/file_info.txt").decode(), file_info("img", read(image)),
                         what + ": file_info.txt")
                if not opts:
                    check(read(out + "/MAV-RTL93xx.image") == payload, what + ": payload")
            subprocess.run(["rm", "-rf", out, victim, victim + ".none"], check=True)


def test_unpack_onto_another_file_system(d):
    # The kernel copies file to file only within one file system; across two
    # the payload is written from the mapping instead.
    with sandbox.tmpfs(d + "/other", name="other") as other:
        payload = os.urandom((1 << 20) + 5)
        write(d + "/img", make_image(payload))
        check_eq(run("-d", d + "/img", "-o", other)[0], 0, "unpack across file systems")
        check(read(other + "/MAV-RTL93xx.image") == payload, "payload across file systems")


def test_work_completes_when_stdout_is_gone(d):
    payload = os.urandom((8 << 20) + 3)
    image = write(d + "/big.img", make_image(payload, magic=0x09600002))
    # The upload program's way: read one line, close the pipe, let the tool go on.
    os.mkdir(d + "/a")
    p = subprocess.Popen([TOOL, "-g", "9600002", "-d", image, "-o", d + "/a"],
                         stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=ENV)
    first = p.stdout.readline()
    p.stdout.close()
    check_eq(p.wait(timeout=300), 0, "exit code after the reader left")
    check_eq(first, b"magic number: 0x9600002\n", "first line")
    check(read(d + "/a/MAV-RTL93xx.image") == payload, "payload complete")
    check(os.path.getsize(d + "/a/file_info.txt") > 0, "file_info.txt written")
    # A reader gone before the first write: every write to stdout fails.
    for args in (["-g", "9600002", "-d", image, "-o", d + "/b"],
                 ["-e", "-f", d + "/big.img", "-o", d + "/b"]):
        os.makedirs(d + "/b", exist_ok=True)
        r, w = os.pipe()
        os.close(r)
        p = subprocess.run([TOOL, *args], stdout=w, stderr=subprocess.DEVNULL, env=ENV, timeout=300)
        os.close(w)
        check_eq(p.returncode, 0, "exit code with a closed stdout: %s" % args[0])
    check(read(d + "/b/MAV-RTL93xx.image") == payload, "payload complete, stdout closed")
    check(read(d + "/b/MAV-RTL93xx.img")[64:] == read(image), "image complete, stdout closed")


if __name__ == "__main__":
    main([test_round_trips, test_file_info_exactly, test_rewrite_truncates_payload_and_file_info,
          test_unpacking_never_writes_through_what_stands_in_a_name,
          test_unpack_onto_another_file_system, test_work_completes_when_stdout_is_gone])

"""Every refusal of the tool: exit code, message, and nothing written."""
import os

from blobsmith_lib import run, run_measured, make_image, main, EINVAL_LINE
from testlib import sandbox
from testlib.checks import check, check_eq, expect_table
from testlib.files import read, write

NOENT = "open: No such file or directory\n"


def test_images_that_fail_the_check(d):
    good = make_image(b"payload bytes", module=b"IMG-1.0")
    bad_data = bytearray(good)
    bad_data[70] ^= 1
    bad_header = bytearray(good)
    bad_header[24] ^= 1  # a byte of the stored data checksum
    wrong_size = make_image(b"payload bytes", size=12)  # checksums good, size one short
    cases = [
        ("wrong magic", good, ["-g", "9600002"], EINVAL_LINE, ""),
        ("payload byte changed", bytes(bad_data), [], EINVAL_LINE, ""),
        ("header byte changed", bytes(bad_header), [], EINVAL_LINE, ""),
        ("one byte appended", good + b"!", [], EINVAL_LINE, ""),
        ("empty file", b"", [], EINVAL_LINE, ""),
        ("shorter than a header", good[:63], [], EINVAL_LINE, ""),
        ("quiet with -i", good, ["-i", "x", "-g", "1"], "", ""),
        # The checksums agree but size does not: the unpacking refuses it silently.
        ("size field one short", wrong_size, [], "", ""),
        # Without the check, a short file is still never read past its end.
        ("short, header only", good[:40], ["-s", "x"], "",
         "Blobsmith: %s/img is shorter than an image header\n" % d),
    ]
    for what, image, opts, out_want, err_want in cases:
        write(d + "/img", image)
        os.mkdir(d + "/out")
        code, out, err = run(*opts, "-d", d + "/img", "-o", d + "/out")
        check_eq((code, out, err), (1, out_want, err_want), what)
        check_eq(os.listdir(d + "/out"), [], what + ": nothing written")
        os.rmdir(d + "/out")


def test_unreadable_inputs(d):
    os.mkdir(d + "/dir")
    cases = [
        (["-d", d + "/missing", "-o", d], EINVAL_LINE, NOENT),
        (["-d", d + "/dir", "-o", d], EINVAL_LINE, "%s/dir is not a file\n" % d),
        (["-s", "x", "-d", d + "/missing", "-o", d], "", NOENT),
        (["-s", "x", "-d", "", "-o", d], EINVAL_LINE, ""),
        (["-e", "-f", d + "/missing", "-o", d], "", NOENT),
        (["-e", "-f", d + "/dir", "-o", d], "", "%s/dir is not a file\n" % d),
        (["-r", d + "/missing"], "", NOENT),
        (["-g", "27051956", "-u", d + "/missing"], "", NOENT),
        (["-r", write(d + "/short", b"\x27\x05\x19\x56")], "",
         "Blobsmith: %s/short is shorter than an image header\n" % d),
        (["-e", "-o", d], "", "Blobsmith: -e needs a payload file (-f)\n"),
    ]
    expect_table(run, [(" ".join(args), args, (1, out_want, err_want))
                       for args, out_want, err_want in cases])
    check_eq(sorted(os.listdir(d)), ["dir", "short"], "nothing written")


def test_inputs_that_are_no_regular_files_are_refused_at_once(d):
    # A FIFO with no writer would hold an open for reading forever.
    fifo = d + "/fifo"
    os.mkfifo(fifo)
    os.mkdir(d + "/out")
    not_a_file = "%s is not a file\n" % fifo
    cases = [
        (["-d", fifo, "-o", d + "/out"], EINVAL_LINE),
        (["-s", "x", "-d", fifo, "-o", d + "/out"], ""),
        (["-r", fifo], ""),
        (["-g", "27051956", "-u", fifo], ""),
        (["-s", "x", "-u", fifo], ""),
        (["-e", "-f", fifo, "-o", d + "/out"], ""),
    ]
    for args, out_want in cases:
        check_eq(run(*args, timeout=20), (1, out_want, not_a_file), " ".join(args))
    check_eq(os.listdir(d + "/out"), [], "nothing written")


def test_too_large_inputs_are_refused_before_they_are_read(d):
    # Sparse files: nothing of them is stored, but reading them would bring
    # 4 GiB through memory. The header's size field cannot describe them.
    big = 1 << 32
    with open(d + "/payload", "wb") as fh:
        fh.truncate(big + 1)
    with open(d + "/image", "wb") as fh:
        fh.write(make_image(b"", size=0)[:64])
        fh.truncate(64 + big)
    os.mkdir(d + "/out")
    cases = [
        (["-e", "-f", d + "/payload", "-o", d + "/out"],
         (1, "", "Blobsmith: %s/payload is too large for an image\n" % d)),
        (["-d", d + "/image", "-o", d + "/out"], (1, EINVAL_LINE, "")),
    ]
    for args, want in cases:
        ran = run_measured(*args)
        check_eq(ran, want, " ".join(args))
        check(ran.peak_kib < 64 << 10, "%s: %d KiB resident" % (" ".join(args), ran.peak_kib))
    check_eq(os.listdir(d + "/out"), [], "nothing written")


def test_setters_refuse_with_einval(d):
    write(d + "/p", b"data")
    cases = [
        ["-c", "Velmar78"],
        ["-v", "1234567890123456789012345678"],
        ["-v", "1.0.3", "-b", "12345678901234567890123"],
        ["-m", ""],
        ["-m", "abcdefghijklmnopqr"],
        ["-m", "sw_24"],
        ["-m", "sw 24"],
        ["-v", "123456789012345678901234567", "-m", "a"],
    ]
    for opts in cases:
        check_eq(run("-e", "-f", d + "/p", *opts, "-o", d), (1, EINVAL_LINE, ""), " ".join(opts))
        check_eq(run("-i", "x", "-e", "-f", d + "/p", *opts, "-o", d), (1, "", ""),
                 "quiet: " + " ".join(opts))
    check_eq(os.listdir(d), ["p"], "no image made")


def test_over_long_arguments(d):
    write(d + "/p", b"data")
    long_dir = d + "/" + "x" * 1100
    cases = [
        (["-o", long_dir], "-o", 1023),
        (["-d", long_dir], "-d", 1023),
        (["-r", long_dir], "-r", 1023),
        (["-n", "n" * 128], "-n", 127),
        (["-t", "t" * 20], "-t", 19),
    ]
    for opts, option, limit in cases:
        code, out, err = run("-e", "-f", d + "/p", *opts)
        check_eq((code, out, err),
                 (1, "", "Blobsmith: the argument of %s is too long (at most %d characters)\n"
                  % (option, limit)), option)
    # At their limits they are taken.
    check_eq(run("-e", "-i", "x", "-f", d + "/p", "-n", "n" * 127, "-t", "t" * 19, "-o", d)[0], 0,
             "-n and -t at their limits")
    name = "f" * 128
    code, out, err = run("-d", d + "/" + name)
    check_eq((code, err),
             (1, "Blobsmith: file name too long (at most 127 characters): %s\n" % name),
             "file name of 128 characters")
    # The unpacked files' paths have 128 bytes: a deep directory is refused
    # before anything is printed or written.
    deep = d + "/" + "u" * (120 - len(d))
    os.mkdir(deep)
    write(d + "/img", make_image(b"x"))
    code, out, err = run("-d", d + "/img", "-o", deep)
    check_eq((code, out), (1, ""), "deep output directory")
    check(err.startswith("Blobsmith: output path too long: "), "message: " + err)
    check_eq(os.listdir(deep), [], "nothing unpacked")


def test_existing_image_is_kept(d):
    write(d + "/p", b"new payload")
    write(d + "/MAV-RTL93xx.img", b"old image")
    code, out, err = run("-e", "-f", d + "/p", "-o", d)
    check_eq((code, err), (1, "open fail: File exists\n"), "exists")
    check(out.endswith("\nfilename %s/MAV-RTL93xx.img \n" % d), "filename line: " + out)
    check_eq(read(d + "/MAV-RTL93xx.img"), b"old image", "old image untouched")
    check_eq(run("-i", "x", "-e", "-f", d + "/p", "-o", d), (1, "", ""), "quiet")


def test_short_write_leaves_no_image(d):
    with sandbox.tmpfs(d + "/small", size="64k", name="small") as small:
        write(d + "/p", os.urandom(256 << 10))
        code, out, err = run("-e", "-i", "x", "-f", d + "/p", "-o", small)
        check_eq((code, err), (1, "write: No space left on device\n"), "short write")
        check_eq(os.listdir(small), [], "partial image removed")
        os.mkdir(d + "/u")
        write(d + "/img", make_image(os.urandom(256 << 10)))
        code, out, err = run("-d", d + "/img", "-o", small)
        check_eq(code, 1, "short payload write")


if __name__ == "__main__":
    main([test_images_that_fail_the_check, test_unreadable_inputs,
          test_inputs_that_are_no_regular_files_are_refused_at_once,
          test_too_large_inputs_are_refused_before_they_are_read, test_setters_refuse_with_einval,
          test_over_long_arguments, test_existing_image_is_kept, test_short_write_leaves_no_image])

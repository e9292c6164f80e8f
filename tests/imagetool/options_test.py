"""Options apply in command-line order; naming of made images; help."""
import os

from blobsmith_lib import HELP, EINVAL_LINE, run, make_image, header_fields, printed_header, main
from testlib.checks import check, check_eq
from testlib.files import read, write


def test_order_of_check_and_header_only(d):
    bad = bytearray(make_image(b"payload", module=b"IMG-1"))
    bad[-1] ^= 1
    write(d + "/bad.img", bytes(bad))
    os.mkdir(d + "/o")
    # -s before -d: no checksum check; only file_info.txt is written.
    code, out, _ = run("-s", "x", "-d", d + "/bad.img", "-o", d + "/o")
    check_eq((code, out), (0, printed_header(bytes(bad))), "-s first")
    check_eq(os.listdir(d + "/o"), ["file_info.txt"], "-s first writes file_info.txt only")
    os.remove(d + "/o/file_info.txt")
    # -d before -s: the check runs first and refuses.
    check_eq(run("-d", d + "/bad.img", "-s", "x", "-o", d + "/o"), (1, EINVAL_LINE, ""), "-d first")
    # "-d" is the argument of -s; the image is an ignored argument.
    check_eq(run("-s", "-d", d + "/bad.img", "-o", d + "/o"), (0, "", ""), "-s -d image")
    check_eq(os.listdir(d + "/o"), [], "nothing written")
    # One byte more than size + 64 with -s: the size check is skipped too.
    write(d + "/long.img", make_image(b"payload") + b"+")
    check_eq(run("-s", "x", "-d", d + "/long.img", "-o", d + "/o")[0], 0, "-s long image")
    check_eq(os.listdir(d + "/o"), ["file_info.txt"], "-s long image: file_info.txt only")


def test_magic_applies_to_later_options(d):
    write(d + "/img", make_image(b"p"))
    os.mkdir(d + "/o")
    check_eq(run("-g", "9600002", "-d", d + "/img", "-o", d + "/o"), (1, EINVAL_LINE, ""),
             "-g first")
    check_eq(run("-d", d + "/img", "-g", "9600002", "-o", d + "/o")[0], 0, "-g after -d")
    write(d + "/p", b"payload")
    check_eq(run("-e", "-f", d + "/p", "-o", d + "/o", "-g", "0x1234abcd")[0], 0, "-g at the end")
    check_eq(header_fields(read(d + "/o/MAV-RTL93xx.img"))["magic"], 0x1234ABCD, "magic of -g")


def test_later_action_wins_and_early_exits(d):
    write(d + "/p", b"payload")
    write(d + "/img", make_image(b"old"))
    os.mkdir(d + "/o")
    check_eq(run("-d", d + "/img", "-e", "-f", d + "/p", "-o", d + "/o", "-i", "x"), (0, "", ""),
             "-d then -e")
    check_eq(os.listdir(d + "/o"), ["MAV-RTL93xx.img"], "-e won")
    os.mkdir(d + "/o2")
    check_eq(run("-e", "-f", d + "/p", "-d", d + "/img", "-o", d + "/o2")[0], 0, "-e then -d")
    check_eq(sorted(os.listdir(d + "/o2")), ["MAV-RTL93xx.image", "file_info.txt"], "-d won")
    # -r, -u and a failing -f end the run: later options and the action never run.
    os.mkdir(d + "/o3")
    for first in (["-r", d + "/img"], ["-u", d + "/img"], ["-f", d + "/missing"]):
        code, _, _ = run("-e", *first, "-f", d + "/p", "-o", d + "/o3")
        check_eq(code, 1, "%s ends the run" % first[0])
    check_eq(os.listdir(d + "/o3"), [], "no pending action ran")
    # -f given twice: the second payload is the one wrapped.
    write(d + "/q", b"second")
    os.mkdir(d + "/o4")
    check_eq(run("-e", "-f", d + "/p", "-f", d + "/q", "-o", d + "/o4", "-i", "x")[0], 0,
             "-f twice")
    check_eq(read(d + "/o4/MAV-RTL93xx.img")[64:], b"second", "second payload")


def test_image_names(d):
    write(d + "/p", b"payload", mtime=0)
    os.mkdir(d + "/o")
    cases = [
        (["-o", d + "/o"], d + "/o/MAV-RTL93xx.img"),
        (["-o", d + "/o/"], d + "/o/MAV-RTL93xx.img"),
        (["-o", d + "/o", "-n", "fw"], d + "/o/fw.img"),
        (["-o", d + "/o", "-t", "Config"], d + "/o/MAV-RTL93xx.cfg"),
        (["-o", d + "/o", "-t", "Config", "-n", "c"], d + "/o/c.cfg"),
        (["-t", "Config"], d + "/IMG-1.0.3.cfg"),
        (["-t", "Config", "-n", "c"], d + "/c.cfg"),
        (["-t", "config"], d + "/MAV-RTL93xx.img"),
        (["-n", "plain"], d + "/plain.img"),
    ]
    for opts, name in cases:
        code, out, err = run("-e", "-i", "x", "-v", "1.0.3", "-f", d + "/p", *opts, cwd=d)
        check_eq((code, out, err), (0, "", ""), " ".join(opts))
        check(os.path.exists(name), "%s makes %s" % (" ".join(opts), name))
        if os.path.exists(name):
            magic = header_fields(read(name))["magic"]
            check_eq(magic, 0x09600001 if "-o" in opts else 0, "magic of %s" % name)
            os.remove(name)


def test_header_fields_from_options(d):
    write(d + "/p", b"payload", mtime=0)
    cases = [
        (["-v", "1.2"], (1, 2, 0, 0), b"IMG-1.2", "version: 1.02.00"),
        (["-v", "1.2.3.4.5"], (1, 2, 3, 4), b"IMG-1.2.3.4.5", "version: 1.02.03"),
        (["-v", "300.1"], (44, 1, 0, 0), b"IMG-300.1", "version: 44.01.00"),
        (["-v", "1.0.3", "-b", "2", "-m", "a"], (1, 0, 3, 0), b"IMG-1.0.3-2\0\x01",
         "Model: \x01"),
        (["-p", "x", "-j", "y", "-v", "9"], (9, 0, 0, 0), b"IMG-9", "Module: IMG-9"),
        (["--version", "4.5", "--controllerversion", "b7", "--company", "Velmar"],
         (4, 5, 0, 0), b"IMG-4.5-b7", "company: Velmar"),
    ]
    for opts, version, module, line in cases:
        code, out, _ = run("-e", "-f", d + "/p", *opts, "-o", d)
        check_eq(code, 0, " ".join(opts))
        image = read(d + "/MAV-RTL93xx.img")
        h = header_fields(image)
        check_eq((h["version"], h["module"]), (version, module.ljust(32, b"\0")), " ".join(opts))
        check(line + "\n" in out, "%s prints %r" % (" ".join(opts), line))
        os.remove(d + "/MAV-RTL93xx.img")


def test_long_options(d):
    write(d + "/p", b"payload")
    os.mkdir(d + "/o")
    code, out, _ = run("--encapsulate", "--filename", d + "/p", "--output", d + "/o",
                       "--magic", "9600003", "--outputfilename", "x", "--type", "T",
                       "--ignore", "y", "--modulename", "z")
    check_eq((code, out), (0, ""), "long options make an image")
    check_eq(header_fields(read(d + "/o/x.img"))["magic"], 0x09600003, "--magic")
    code, out, _ = run("--headeronly", "--decapsulate", d + "/o/x.img", "--output", d + "/o")
    check_eq(code, 0, "--headeronly takes no argument")
    check_eq(sorted(os.listdir(d + "/o")), ["file_info.txt", "x.img"], "--headeronly: header only")
    check_eq(run("--printheader", d + "/o/x.img")[0], 1, "--printheader")


def test_help_and_complaints(d):
    write(d + "/p", b"payload")
    check_eq(run("-h"), (0, HELP, ""), "-h")
    check_eq(run("--help"), (0, HELP, ""), "--help")
    # Parsing goes on after help, an unknown option and a missing argument.
    code, out, err = run("-h", "-x", "-e", "-i", "z", "-f", d + "/p", "-o", d, "-g")
    check_eq((code, out), (0, HELP + HELP + HELP), "help and go on")
    # The C library's getopt words its complaints: glibc "invalid option -- 'x'",
    # musl "unrecognized option: x"; both say which option and "requires an argument".
    lines = err.splitlines()
    check(len(lines) == 2 and "option" in lines[0] and "x" in lines[0]
            and "requires an argument" in lines[1] and lines[1].rstrip("'").endswith("g"),
            "getopt's complaints: " + err)
    check(os.path.exists(d + "/MAV-RTL93xx.img"), "image made anyway")
    check_eq(run("extra", "words")[0:2], (0, ""), "arguments that are no options")
    # No -o: nothing written, the header printed only while ignore_flag is set.
    write(d + "/img", make_image(b"abc"))
    check_eq(run("-d", d + "/img"), (0, printed_header(make_image(b"abc")), ""), "-d without -o")
    check_eq(run("-i", "x", "-d", d + "/img"), (0, "", ""), "-d without -o, quiet")
    # A path without "/" is the whole Filename line.
    os.mkdir(d + "/o")
    check_eq(run("-d", "img", "-o", "o", cwd=d)[0], 0, "relative path")
    check(read(d + "/o/file_info.txt").startswith(b"Filename: img\n"), "Filename of a bare name")


if __name__ == "__main__":
    main([test_order_of_check_and_header_only, test_magic_applies_to_later_options,
          test_later_action_wins_and_early_exits, test_image_names,
          test_header_fields_from_options, test_long_options, test_help_and_complaints])

"""Unpacking onto a full /tmp: run in a sandbox whose /tmp is a small tmpfs.
A description or payload that cannot be written whole is a failure, and no
cut file_info.txt is left for the upload program to read."""
import errno
import os

from blobsmith_lib import run, make_image, main
from testlib.checks import check, check_eq
from testlib.files import read, write

PAGE = 4096


def fill(d):
    """Fills the file system of d with one-page files; gives their paths."""
    pages = []
    while True:
        path = "%s/fill%d" % (d, len(pages))
        try:
            with open(path, "wb") as fh:
                fh.write(b"\0" * PAGE)
        except OSError as e:
            if e.errno != errno.ENOSPC:
                raise
            os.remove(path)
            return pages
        pages.append(path)


def test_a_description_that_does_not_fit_fails(d):
    # One page free: the payload of exactly one page fits, file_info.txt
    # does not. With -s only file_info.txt is written, into no room at all.
    image = write(d + "/img", make_image(b"p" * PAGE, module=b"IMG-1.0"))
    cases = [([], True), (["-s", "x"], False)]
    for opts, page_left in cases:
        what = " ".join(opts) or "payload and description"
        out = d + "/out"
        os.mkdir(out)
        pages = fill(d)
        check(len(pages) > 0, what + ": /tmp filled")
        if page_left:
            os.remove(pages.pop())
        code, printed, err = run(*opts, "-d", image, "-o", out)
        check_eq((code, err), (1, "write: No space left on device\n"), what)
        check(printed.startswith("magic number: 0x9600001\n"), what + ": header printed")
        check(not os.path.exists(out + "/file_info.txt"), what + ": no cut file_info.txt")
        if page_left:
            check(read(out + "/MAV-RTL93xx.image") == b"p" * PAGE, what + ": payload")
        for p in pages:
            os.remove(p)
        for name in os.listdir(out):
            os.remove(out + "/" + name)
        os.rmdir(out)


if __name__ == "__main__":
    main([test_a_description_that_does_not_fit_fails])

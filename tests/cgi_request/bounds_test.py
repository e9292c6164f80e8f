"""Bodies that would take the device's memory or descriptors are refused
before they are held: URL-encoded bodies by size and by field count (590),
multipart bodies by part count and by the data kept in memory (591), with
the marker cleared and nothing left behind."""
from cgi_run import MARKER, UNKNOWN, fresh_device, multipart, run_cgi, status, temp_files
from testlib import checks
from testlib.checks import check
from testlib.files import read

MiB = 1048576
URL = "application/x-www-form-urlencoded"
MP = "multipart/form-data; boundary=AaB03x"


def over_size(size, megabytes):
    return status(590, "File Size is %d, over limit %d MB" % (size, megabytes))


def urlencoded():
    fields = b"&".join(b"f%d=%d" % (i, i) for i in range(128))
    too_many = status(590, "Form Fields over limit 128")
    cases = [
        # (what, body, declared length or None, answer)
        ("128 fields", fields, None, UNKNOWN),
        ("129 fields", fields + b"&x", None, too_many),
        ("200 kB of empty fields", b"a&" * 100000, None, too_many),
        ("2 MB of empty fields", b"a&" * MiB, None, over_size(2 * MiB, 1)),
        ("one field of 1 MiB", b"a=" + b"v" * (MiB - 2), None, UNKNOWN),
        ("one field of 1 MiB and a byte", b"a=" + b"v" * (MiB - 1), None,
         over_size(MiB + 1, 1)),
        ("64 MiB declared", b"a=1", 64 * MiB, over_size(64 * MiB, 1)),
    ]
    for what, body, length, answer in cases:
        fresh_device()
        rc, out, _ = run_cgi(body, method="POST", content_type=URL,
                         length=len(body) if length is None else length)
        check(out == answer and rc == (0 if answer == UNKNOWN else 255), "urlencoded: " + what)

    # A query string is bounded by the same field count.
    fresh_device()
    rc, out, _ = run_cgi(b"", method="GET", query=(fields + b"&x").decode())
    check(out == status(500, "Error reading form data") and rc == 255, "query of 129 fields: 500")


def multipart_parts():
    cancel = status(591, "Cancel Upload Process")
    cases = [
        ("128 file parts", multipart([("f", "a%d" % i, b"d") for i in range(128)]), UNKNOWN),
        ("129 empty parts", multipart([("t", None, b"")] * 129), cancel),
        ("1100 tiny file parts", multipart([("f", "a%d" % i, b"d") for i in range(1100)]), cancel),
        ("a text field of 1 MiB and a byte", multipart([("t", None, b"m" * (MiB + 1))]), cancel),
        ("text fields of 1 MiB and a byte in all",
         multipart([("t", None, b"m" * (MiB // 2))] * 2 + [("u", None, b"m")]), cancel),
    ]
    for what, body, answer in cases:
        fresh_device()
        rc, out, _ = run_cgi(body, method="POST", content_type=MP, length=len(body))
        check(out == answer and rc == (0 if answer == UNKNOWN else 255), "multipart: " + what)
        if answer != UNKNOWN:
            check(read(MARKER) is None, "multipart: %s: marker cleared" % what)
        check(temp_files() == [], "multipart: %s: no temporary file" % what)


checks.run_tests([urlencoded, multipart_parts])

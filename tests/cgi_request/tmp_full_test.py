"""With /tmp too small for the upload, the temporary file cannot take the
data: the upload is answered 591 and never taken as received."""
import os

from cgi_run import MARKER, fresh_device, multipart, run_cgi, status, temp_files
from testlib import checks
from testlib.checks import check, check_eq
from testlib.files import read


def upload_over_the_free_space():
    fresh_device()
    body = multipart([("t", None, b"v"), ("file", "big.bin", os.urandom(2 * 1048576))])
    ran = run_cgi(body, method="POST", content_type="multipart/form-data; boundary=AaB03x",
                  length=len(body))
    check_eq((ran.code, ran.out), (255, status(591, "Cancel Upload Process")), "full /tmp: 591")
    check(read(MARKER) is None, "full /tmp: marker removed")
    check(temp_files() == [], "full /tmp: no temporary file")


checks.run_tests([upload_over_the_free_space])

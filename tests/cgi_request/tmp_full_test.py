"""With /tmp too small for the upload, the temporary file cannot take the
data: the upload is answered 591 and never taken as received."""
import os

from cgi_run import (MARKER, check, finish, fresh_device, multipart, read, run, status, temp_files)

fresh_device()
body = multipart([("t", None, b"v"), ("file", "big.bin", os.urandom(2 * 1048576))])
rc, out, _ = run(body, method="POST", content_type="multipart/form-data; boundary=AaB03x",
                 length=len(body))
check(out == status(591, "Cancel Upload Process") and rc == 255, "full /tmp: 591")
check(read(MARKER) is None, "full /tmp: marker removed")
check(temp_files() == [], "full /tmp: no temporary file")
finish()

"""Ingest with Debian's python3-multipart: the CGI body on stdin, the file
field streamed to a file under $BENCH_DIR/py."""
import os
import sys

import multipart

out_dir = os.path.join(os.environ["BENCH_DIR"], "py")
headers = {"Content-Type": os.environ["CONTENT_TYPE"], "Content-Length": os.environ["CONTENT_LENGTH"]}
files = []
multipart.parse_form(headers, sys.stdin.buffer, lambda field: None, files.append,
                     config={"UPLOAD_DIR": out_dir, "MAX_MEMORY_FILE_SIZE": 1048576})
for f in files:
    f.close()
sys.stdout.write("Content-type: application/json\r\n\r\n{}")

"""lighttpd serving CGIs on loopback, as the switch's web server does.

    with Server() as server:              # the stage's www on 127.0.0.1:80
        url = server.url("cgi-bin/data.cgi?upload_status")

The request body is streamed to the CGI as it arrives
(server.stream-request-body = 2), or an upload's progress could not be
followed; stream_body=1 selects lighttpd's buffering mode instead. The
server's own files (configuration, error log, upload spool) live in a folder
of their own under /mnt, outside the /tmp that a test may replace."""
import os
import shutil
import socket
import subprocess
import tempfile

from . import files, programs, sandbox

HOST = "127.0.0.1"


class Server:
    def __init__(self, port=80, docroot=None, stream_body=2, host=HOST):
        self.port = port
        self.host = host
        self.docroot = docroot or os.path.join(sandbox.STAGE, "www")
        self.stream_body = stream_body
        self.dir = None
        self.process = None

    def __enter__(self):
        self.dir = tempfile.mkdtemp(prefix="lighttpd-", dir="/mnt")
        conf = os.path.join(self.dir, "lighttpd.conf")
        files.write(conf, "".join((
            'server.document-root = "%s"\n' % self.docroot,
            'server.bind = "%s"\n' % self.host,
            "server.port = %d\n" % self.port,
            'server.modules = ("mod_cgi")\n',
            'cgi.assign = (".cgi" => "")\n',
            "server.stream-request-body = %d\n" % self.stream_body,
            "server.max-request-size = 0\n",
            'server.upload-dirs = ("%s")\n' % self.dir,
            'server.errorlog = "%s/error.log"\n' % self.dir)))
        self.process = subprocess.Popen(["lighttpd", "-D", "-f", conf])
        if not files.wait_for(self._accepting, 10):
            log = self.error_log()
            self.__exit__(None, None, None)
            raise RuntimeError("lighttpd did not start:\n" + log)
        return self

    def _accepting(self):
        if self.process.poll() is not None:
            return False
        try:
            with socket.create_connection((self.host, self.port), timeout=0.5):
                return True
        except OSError:
            return False

    def error_log(self):
        """What lighttpd wrote to its error log so far."""
        return files.read_text(os.path.join(self.dir or "", "error.log"), "")

    def url(self, path):
        """The address of path (no leading "/") on this server."""
        return "http://%s:%d/%s" % (self.host, self.port, path)

    def __exit__(self, *exc):
        if self.process:
            programs.stop(self.process)
            self.process = None
        if self.dir:
            shutil.rmtree(self.dir, ignore_errors=True)
            self.dir = None

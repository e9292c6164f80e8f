#!/usr/bin/env python3
"""The switch's REST service, as far as the schedule agent needs it.

Listens on the loopback interface only. It accepts the requests that
`Tasktimer exec` sends with curl:

  PATCH /api/ports/poe            [{"portNo": N,"enable": true|false}, ...]
  POST  /api/system/reboot        {"factoryReset":false}
  POST  /api/system/settings/log  {"Priority": N,"Log":"...","Type":"PoE"}

keeps the PoE state of the 52 ports and a log, and shows both:

  GET /                           a page for people
  GET /api/ports/poe              [{"portNo": 1,"enable": true}, ...]
  GET /api/system/settings/log    [{"time": ..., "epoch": .., "Priority": .., "Log": .., "Type": ..}, ...]

Everything it was asked is also appended to the request log given with
--record (one JSON object per line), which tests read.

curl -d sends its body as a form post; the body is read as JSON whatever the
content type says, as the switch's service does.
"""
import argparse
import html
import json
import os
import signal
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PORT_COUNT = 52
LOG_KEEP = 500

lock = threading.Lock()
ports = {n: True for n in range(1, PORT_COUNT + 1)}
log = []
reboots = 0
record_path = None


def now_text():
    return time.strftime("%Y-%m-%d %H:%M:%S UTC", time.gmtime())


# Words of the log priorities (the syslog levels).
PRIORITY_WORDS = ["emergency", "alert", "critical", "error", "warning", "notice", "info", "debug"]

# On the emulated switch a reboot takes the web server down for this many
# seconds (the file /tmp/devsim/reboot_seconds may say otherwise), as the
# upgrade stub's restart does; the port states and this log stay.
REBOOT_SECONDS = 4


def priority_text(priority):
    if type(priority) is int and 0 <= priority < len(PRIORITY_WORDS):
        return PRIORITY_WORDS[priority]
    return str(priority)


def reboot_web_server():
    pid_file = "/tmp/devsim/lighttpd.pid"
    if not os.path.isdir("/tmp/devsim") or not os.path.exists(pid_file):
        return
    try:
        seconds = float(open("/tmp/devsim/reboot_seconds").read().split()[0])
    except (OSError, ValueError, IndexError):
        seconds = REBOOT_SECONDS
    # The answer first reaches the client through the web server.
    time.sleep(0.5)
    try:
        open("/tmp/devsim/restarting", "w").close()
        os.kill(int(open(pid_file).read().split()[0]), signal.SIGTERM)
    except (OSError, ValueError, IndexError):
        pass
    time.sleep(seconds)
    try:
        os.unlink("/tmp/devsim/restarting")
    except OSError:
        pass


def add_log(priority, text, kind):
    log.append({"time": now_text(), "epoch": int(time.time()), "Priority": priority, "Log": text, "Type": kind})
    del log[:-LOG_KEEP]


def record(method, path, body, status):
    if not record_path:
        return
    entry = {"time": time.time(), "method": method, "path": path,
             "body": body.decode("utf-8", "replace"), "status": status}
    with open(record_path, "a", encoding="utf-8") as f:
        f.write(json.dumps(entry) + "\n")


def valid_port_list(data):
    if not isinstance(data, list):
        return False
    for item in data:
        if not isinstance(item, dict):
            return False
        n = item.get("portNo")
        if type(n) is not int or not 1 <= n <= PORT_COUNT:
            return False
        if type(item.get("enable")) is not bool:
            return False
    return True


def page():
    with lock:
        state = dict(ports)
        entries = list(log)
        boots = reboots
    rows = []
    for n in range(1, PORT_COUNT + 1):
        on = state[n]
        rows.append('<td class="%s">%d<br>%s</td>' % ("on" if on else "off", n, "on" if on else "off"))
    grid = "".join("<tr>%s</tr>" % "".join(rows[i:i + 13]) for i in range(0, PORT_COUNT, 13))
    items = "".join(
        "<tr><td>%s</td><td>%s</td><td>%s</td><td>%s</td></tr>" % (
            html.escape(str(e["time"])), html.escape(priority_text(e["Priority"])),
            html.escape(str(e["Type"])), html.escape(str(e["Log"])))
        for e in reversed(entries))
    return ("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
            "<meta http-equiv=\"refresh\" content=\"5\">"
            "<title>Switch REST service</title><style>"
            "body{font-family:sans-serif;margin:1.5em}"
            "table{border-collapse:collapse}td,th{border:1px solid #bbb;padding:.3em .5em}"
            "td.on{background:#d9f2d9}td.off{background:#f2d9d9}"
            "</style></head><body><h1>REST service of the switch</h1>"
            "<h2>PoE power of the ports</h2><table>%s</table>"
            "<p>Reboots requested: %d</p>"
            "<h2>Log</h2><table><tr><th>time</th><th>priority</th><th>type</th><th>entry</th></tr>%s</table>"
            "</body></html>" % (grid, boots, items))


class Handler(BaseHTTPRequestHandler):
    server_version = "switch-rest"
    protocol_version = "HTTP/1.1"

    def log_message(self, fmt, *args):
        pass

    def send(self, status, body, ctype="application/json"):
        data = body.encode("utf-8")
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(len(data)))
        self.send_header("Cache-Control", "no-store")
        self.end_headers()
        self.wfile.write(data)

    def body(self):
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            length = 0
        if length < 0 or length > 1 << 20:
            return None
        return self.rfile.read(length)

    def answer(self, method, status, result, raw=b""):
        record(method, self.path, raw, status)
        self.send(status, json.dumps(result))

    def do_GET(self):
        path = self.path.split("?", 1)[0]
        if path == "/":
            self.send(200, page(), "text/html; charset=utf-8")
        elif path == "/api/ports/poe":
            with lock:
                state = [{"portNo": n, "enable": ports[n]} for n in range(1, PORT_COUNT + 1)]
            self.send(200, json.dumps(state))
        elif path == "/api/system/settings/log":
            with lock:
                entries = list(log)
            self.send(200, json.dumps(entries))
        else:
            self.send(404, json.dumps({"error": "no such resource"}))

    def do_PATCH(self):
        global reboots
        raw = self.body()
        if raw is None:
            return self.answer("PATCH", 413, {"error": "body too large"})
        if self.path != "/api/ports/poe":
            return self.answer("PATCH", 404, {"error": "no such resource"}, raw)
        try:
            data = json.loads(raw)
        except ValueError:
            return self.answer("PATCH", 400, {"error": "body is not JSON"}, raw)
        if not valid_port_list(data):
            return self.answer("PATCH", 400, {"error": "expected a list of {portNo, enable}"}, raw)
        with lock:
            for item in data:
                ports[item["portNo"]] = item["enable"]
        self.answer("PATCH", 200, {"result": "ok", "ports": len(data)}, raw)

    def do_POST(self):
        global reboots
        raw = self.body()
        if raw is None:
            return self.answer("POST", 413, {"error": "body too large"})
        try:
            data = json.loads(raw)
        except ValueError:
            return self.answer("POST", 400, {"error": "body is not JSON"}, raw)
        if self.path == "/api/system/reboot":
            if not isinstance(data, dict) or type(data.get("factoryReset")) is not bool:
                return self.answer("POST", 400, {"error": "expected {factoryReset}"}, raw)
            with lock:
                reboots += 1
                add_log(2, "Reboot requested (factory reset: %s)" % str(data["factoryReset"]).lower(), "System")
            self.answer("POST", 200, {"result": "ok"}, raw)
            # The device goes down after answering; here the web server does.
            threading.Thread(target=reboot_web_server, daemon=True).start()
            return None
        if self.path == "/api/system/settings/log":
            if (not isinstance(data, dict) or type(data.get("Priority")) is not int
                    or not isinstance(data.get("Log"), str) or not isinstance(data.get("Type"), str)):
                return self.answer("POST", 400, {"error": "expected {Priority, Log, Type}"}, raw)
            with lock:
                add_log(data["Priority"], data["Log"], data["Type"])
            return self.answer("POST", 200, {"result": "ok"}, raw)
        self.answer("POST", 404, {"error": "no such resource"}, raw)


def main():
    global record_path
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--port", type=int, default=8000)
    ap.add_argument("--record", help="append every request here, one JSON object per line")
    args = ap.parse_args()
    record_path = args.record
    server = ThreadingHTTPServer(("127.0.0.1", args.port), Handler)
    server.daemon_threads = True
    print("REST service on 127.0.0.1:%d" % args.port, file=sys.stderr, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()

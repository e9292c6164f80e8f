"""Inner part of bench/cgi_start.sh; runs inside the device sandbox.

Each program is started ROUNDS x STARTS times, in turns, as the web server
starts a CGI (fork and exec with the CGI's environment); the figure is the
median over rounds of the mean time of one start.
"""
import os
import statistics
import subprocess
import sys
import time

ROUNDS = 9
STARTS = 40


def cgi_env():
    return {"GATEWAY_INTERFACE": "CGI/1.1", "REQUEST_METHOD": "GET", "QUERY_STRING": "upload_status",
            "SCRIPT_NAME": "/cgi-bin/data.cgi", "SERVER_PROTOCOL": "HTTP/1.1", "PATH": "/usr/bin:/bin"}


def one_round(path):
    env = cgi_env()
    start = time.perf_counter()
    for _ in range(STARTS):
        subprocess.run([path], env=env, stdout=subprocess.DEVNULL, check=True)
    return (time.perf_counter() - start) / STARTS


def main():
    build = sys.argv[1]
    bench = os.path.join(build, "bench")
    programs = [
        # the shipped program, linked statically in the release and musl builds
        ("data.cgi static", os.path.join(build, "stage", "www", "cgi-bin", "data.cgi")),
        ("data.cgi dynamic", os.path.join(bench, "bench_data_cgi_dynamic")),
        ("true static", os.path.join(bench, "bench_true_static")),
        ("true dynamic", os.path.join(bench, "bench_true_dynamic")),
        ("/bin/true (distribution)", "/usr/bin/true"),
    ]
    out = subprocess.run([programs[0][1]], env=cgi_env(), capture_output=True, check=True).stdout
    if b'"rec_percent": ' not in out:
        sys.exit("data.cgi did not answer the poll: %r" % out)
    rounds = {name: [] for name, _ in programs}
    for _ in range(ROUNDS):
        for name, path in programs:
            rounds[name].append(one_round(path))
    median = {name: statistics.median(times) for name, times in rounds.items()}
    for name, _ in programs:
        print("  %-26s %8.3f ms a start" % (name, median[name] * 1e3))
    print("  ratios:")
    for a, b in (("data.cgi static", "true static"), ("data.cgi dynamic", "true dynamic"),
                 ("data.cgi static", "/bin/true (distribution)"),
                 ("data.cgi dynamic", "/bin/true (distribution)")):
        print("    %-18s / %-26s %5.2f" % (a, b, median[a] / median[b]))


main()

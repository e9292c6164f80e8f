"""Runs the start-up comparison inside a booted whole switch (see
system_cgi_start.sh)."""
import os
import statistics
import sys

top = os.path.abspath(os.path.join(os.path.dirname(__file__), ".."))
sys.path.insert(0, os.path.join(top, "tests/system"))
import whole_switch  # noqa: E402

# whole_switch boots build/musl's system; the bench uses devsim/run system's.
whole_switch.BUILD = top + "/build"
rounds, starts = int(sys.argv[1]), int(sys.argv[2])
# Microseconds per start of "$@" (the environment set the same way for
# both), from /proc/uptime (centiseconds: BusyBox's date has no %N).
LOOP = ('cs() { read u _ < /proc/uptime; echo "${u%%.*}${u#*.}"; }; '
        't() { s=$(cs); i=0; while [ $i -lt %d ]; do '
        'QUERY_STRING=upload_status REQUEST_METHOD=GET "$@" > /dev/null; i=$((i + 1)); done; '
        'e=$(cs); echo $(( (e - s) * 10000 / %d )); }; ' % (starts, starts))
peers = [("data.cgi upload_status", "/www/cgi-bin/data.cgi"),
         ("true (static, same build)", "/usr/libexec/devsim/bench_true_static")]

switch = whole_switch.Switch(os.path.join(top, "build/system-bench-state"))
try:
    switch.start()
    switch.out("rm -f /tmp/cgi/cgic_progress")
    times = {name: [] for name, _ in peers}
    for _ in range(rounds):
        for name, program in peers:
            times[name].append(int(switch.out(LOOP + "t " + program, timeout=600).strip()))
    for name, _ in peers:
        print("%-28s %8.0f us per start (median of %d rounds of %d)" %
              (name, statistics.median(times[name]), rounds, starts))
    ratio = statistics.median(times[peers[0][0]]) / statistics.median(times[peers[1][0]])
    print("ratio data.cgi / true: %.2f (goal <= 1.2)" % ratio)
finally:
    switch.stop()

"""The UTC cron lines fire exactly when the task should fire in local time.

For every task of the table, every offset and a non-leap and a leap year,
the set of minutes of the UTC year at which some line of the task fires
(a cron matcher run over every minute of every day) is compared with the
set of minutes at which the task's local time comes round. The lines come
from the program's own line writer for that year (the probe), and genTb is
checked to write the same lines for the current year.
"""
import datetime
import shlex

from device import add, cron_lines, fresh, probe_cron, tasktimer, write_time_conf
from testlib import sandbox
from testlib.checks import check, check_eq, run_tests

OFFSETS = [-720, -570, -300, -60, 0, 60, 345, 600, 840]
YEARS = [2027, 2028]  # non-leap, leap

# Where the line writer deliberately differs from the calendar: a monthly
# task on a day its month lacks, moved one day earlier, lands on the
# month's last day in UTC, which is the 1st of the next month locally.
# Each entry gives, for a year and offset, the (month, day) of such UTC
# firings; the calendar has no fire then.


def lacking_day_moved_back(tmp_day, months):
    def extra(year, offset, hour, minute):
        if hour * 60 + minute - offset >= 0:
            return []
        out = []
        for month in months:
            length = month_length(year, month)
            if tmp_day - 1 == length:
                out.append((month, length))
        return out
    return extra


def no_extra(year, offset, hour, minute):
    return []


TASKS = [
    # name, period, expected extra firings
    ("w_all_midnight", "0:0:1:1:7f", no_extra),
    ("w_monday_0030", "30:0:1:1:2", no_extra),
    ("w_weekend_2359", "59:23:1:1:41", no_extra),
    ("w_fri_sat_2345", "45:23:1:1:60", no_extra),
    ("w_sun_tue_thu_1215", "15:12:1:1:15", no_extra),
    ("w_sunday_0005", "5:0:1:1:1", no_extra),
    ("w_high_bits", "10:0:1:1:ff81", no_extra),  # bits above Saturday are ignored
    ("m_first_0000", "0:0:1:2:fff", no_extra),
    ("m_31st_2330", "30:23:31:2:fff", no_extra),
    ("m_31st_0000", "0:0:31:2:fff", lacking_day_moved_back(31, range(1, 13))),
    ("m_30th_0000", "0:0:30:2:fff", lacking_day_moved_back(30, range(1, 13))),
    ("m_feb29_0000", "0:0:29:2:2", lacking_day_moved_back(29, [2])),
    ("m_feb28_2359", "59:23:28:2:2", no_extra),
    ("m_feb29_2359", "59:23:29:2:2", no_extra),
    ("m_jan1_0000", "0:0:1:2:1", no_extra),
    ("m_dec31_2330", "30:23:31:2:800", no_extra),
    ("m_15th_1215", "15:12:15:2:a5a", no_extra),
]


def month_length(year, month):
    nxt = datetime.date(year + month // 12, month % 12 + 1, 1)
    return (nxt - datetime.date(year, month, 1)).days


def cron_field(text, low, high):
    """The values a cron field names (lists, ranges and *)."""
    if text == "*":
        return set(range(low, high + 1)), True
    values = set()
    for part in text.split(","):
        if "-" in part:
            a, b = part.split("-")
            values.update(range(int(a), int(b) + 1))
        else:
            values.add(int(part))
    return values, False


def cron_minutes(lines, year):
    """Minutes (as datetimes) of the UTC year at which any line fires."""
    fires = set()
    day = datetime.date(year, 1, 1)
    parsed = []
    for line in lines:
        fields = line.split(" ", 5)
        minutes, _ = cron_field(fields[0], 0, 59)
        hours, _ = cron_field(fields[1], 0, 23)
        doms, dom_any = cron_field(fields[2], 1, 31)
        months, _ = cron_field(fields[3], 1, 12)
        dows, dow_any = cron_field(fields[4], 0, 7)
        if 7 in dows:
            dows.add(0)  # 7 is Sunday too
        parsed.append((minutes, hours, doms, dom_any, months, dows, dow_any))
    while day.year == year:
        dow = day.isoweekday() % 7
        for minutes, hours, doms, dom_any, months, dows, dow_any in parsed:
            if day.month not in months:
                continue
            dom_ok, dow_ok = day.day in doms, dow in dows
            # Cron: with both day fields restricted, either one matches.
            ok = (dom_ok or dow_ok) if not dom_any and not dow_any else (dom_ok and dow_ok)
            if ok:
                for h in hours:
                    for m in minutes:
                        fires.add(datetime.datetime(day.year, day.month, day.day, h, m))
        day += datetime.timedelta(days=1)
    return fires


def local_minutes(period, offset, year):
    """Minutes of the UTC year at which the task's local time comes round."""
    mi, hh, dd, kind, bits = period.split(":")
    mi, hh, dd, kind, bits = int(mi), int(hh), int(dd), int(kind), int(bits, 16)
    fires = set()
    day = datetime.date(year - 1, 12, 30)
    while day <= datetime.date(year + 1, 1, 2):
        if kind == 1:
            ok = bool(bits & (1 << (day.isoweekday() % 7)))
        else:
            ok = bool(bits & (1 << (day.month - 1))) and day.day == dd
        if ok:
            utc = datetime.datetime(day.year, day.month, day.day, hh, mi) - datetime.timedelta(minutes=offset)
            if utc.year == year:
                fires.add(utc)
        day += datetime.timedelta(days=1)
    return fires


def lines_by_task(lines):
    out = {}
    for line in lines:
        words = shlex.split(line.split(" ", 5)[5])
        check_eq(words[:2], ["Tasktimer", "exec"], "command of " + line)
        out.setdefault(words[2], []).append(line)
    return out


def equivalence():
    differences = 0
    for year in YEARS:
        for offset in OFFSETS:
            lines = lines_by_task(probe_cron(year, offset, [(n, p) for n, p, _ in TASKS]))
            for name, period, extra in TASKS:
                hh, mi = int(period.split(":")[1]), int(period.split(":")[0])
                cron = cron_minutes(lines.get(name, []), year)
                local = local_minutes(period, offset, year)
                expected_extra = {datetime.datetime(year, m, d, *divmod((hh * 60 + mi - offset) % 1440, 60))
                                  for m, d in extra(year, offset, hh, mi)}
                what = "%s, year %d, offset %+d" % (name, year, offset)
                check_eq(sorted(local - cron), [], what + ": local fire times cron misses")
                check_eq(sorted(cron - local), sorted(expected_extra), what + ": cron fire times beyond local")
                differences += len(expected_extra)
                check(len(local) > 0 or name.startswith("m_feb29"), what + ": the task fires at all")
    print("expected differences (lacking day moved back):", differences)


def gen_table_writes_the_probes_lines():
    for name, period, _ in TASKS:
        add(name, 1, 5, period=period)
    year = datetime.datetime.now(datetime.timezone.utc).year
    for offset in OFFSETS:
        write_time_conf(tz=offset)
        check_eq(tasktimer("genTb")[0], 0, "genTb at offset %d" % offset)
        check_eq(cron_lines(), probe_cron(year, offset, [(n, p) for n, p, _ in TASKS]),
                 "genTb and the probe agree at offset %d" % offset)


if __name__ == "__main__":
    sandbox.enter()
    run_tests([equivalence, gen_table_writes_the_probes_lines], fresh)

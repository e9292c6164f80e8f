"""Checks that record a failure and go on, so that one run shows every fault;
tables of cases; and the one report and exit status of every test program.

A failed check prints one line, "FAIL: file:line: what", on standard output
(the line of the test, outside this library), and so does the traceback of
a test or case that raised.
run_tests prints "ok  name" or "FAIL name" for each test and ends the program
with "N tests, M failed checks"; finish ends a program that runs its checks
without run_tests with "M failed checks". The exit status is 1 when any check
failed or a test raised, 0 otherwise.
"""
import os
import sys
import traceback

_failed = [0]


def _report(what):
    # The line of the test that checked: the first frame outside this file.
    frame = sys._getframe(1)
    while frame.f_back and frame.f_globals.get("__name__") == __name__:
        frame = frame.f_back
    where = "%s:%d" % (os.path.basename(frame.f_code.co_filename), frame.f_lineno)
    print("FAIL: %s: %s" % (where, what), flush=True)
    _failed[0] += 1


def check(cond, what):
    """Records a failed expectation when cond is false; gives cond."""
    if not cond:
        _report(what)
    return bool(cond)


def check_eq(got, want, what):
    """check(got == want), with both values in the message."""
    return check(got == want, "%s: got %r, want %r" % (what, got, want))


def check_in(part, whole, what):
    """check(part in whole), with both values in the message."""
    return check(part in whole, "%s: %r not in %r" % (what, part, whole))


def failures():
    """The number of failed checks so far."""
    return _failed[0]


def fail(what):
    """Records a failure that no single comparison expresses."""
    _report(what)


def each_case(rows, body):
    """Runs body(*row) for each row of a table of cases. A row that raises is
    a failure of that row, reported with its traceback, and the next row runs."""
    for row in rows:
        try:
            body(*row)
        except Exception:
            traceback.print_exc(file=sys.stdout)
            _report("case %r raised" % (row,))


def expect_table(function, rows):
    """For each row (what, args, want): check_eq(function(*args), want, what)."""
    def one(what, args, want):
        check_eq(function(*args), want, what)
    each_case(rows, one)


def run_tests(tests, fixture=None):
    """Runs each test function in order and ends the program with the report.

    fixture, when given, is called before each test and gives a context
    manager; the test runs inside it and gets its value: none when it is
    None, spread when it is a tuple, else as the one argument (a scratch
    folder, a server...). A test that raises counts as a failed check."""
    for test in tests:
        before = failures()
        try:
            if fixture is None:
                test()
            else:
                with fixture() as value:
                    if value is None:
                        test()
                    elif isinstance(value, tuple):
                        test(*value)
                    else:
                        test(value)
        except Exception:
            traceback.print_exc(file=sys.stdout)
            _failed[0] += 1
        print("%s %s" % ("ok  " if failures() == before else "FAIL", test.__name__), flush=True)
    print("%d tests, %d failed checks" % (len(tests), failures()), flush=True)
    sys.exit(1 if failures() else 0)


def finish():
    """Ends a program that ran its checks itself, with the report."""
    print("%d failed checks" % failures(), flush=True)
    sys.exit(1 if failures() else 0)

"""What the Python test harnesses share: a failed check, waiting for a condition, and running
a check under its name.

A harness puts this folder on its path and imports it:

    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from harness import Failure, check, wait_for  # noqa: E402
"""
import sys
import time


class Failure(Exception):
    """A check that did not hold; the message says what was found instead."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout, what, interval=0.05):
    """Calls `predicate` every `interval` seconds until it returns a true value, and returns
    that value; a Failure once `timeout` seconds have passed without one."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out waiting for {what}")
        time.sleep(interval)


def run(name, body):
    """Runs `body()`, the check called `name`: returns 0 when it passes, or says
    "FAILED name: why" on stderr and returns 1 when one of its checks fails."""
    try:
        body()
    except Failure as failure:
        print(f"FAILED {name}: {failure}", file=sys.stderr)
        return 1
    return 0

"""What the Python test harnesses share: a failed check, waiting for a condition, reading a
line a process writes, running a check under its name, and a harness's table of scenarios.

A harness puts this folder on its path and imports it:

    sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
    from harness import Failure, check, wait_for  # noqa: E402
"""
import os
import re
import select
import sys
import time

# How long a wait gives a window, a process, a file or a screen before it fails, in seconds:
# one limit, generous enough for a loaded machine (two scenarios at once beside other builds,
# a sanitized program). Only a wait that fails takes it whole.
LIMIT = 30


class Failure(Exception):
    """A check that did not hold; the message says what was found instead."""


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(predicate, timeout, what, interval=0.05):
    """Calls `predicate` every `interval` seconds until it returns a true value, and returns
    that value; a Failure once `timeout` seconds have passed without one, which names `what`
    was waited for. `what` may be a function, called then, to say what was seen instead."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure(f"timed out after {timeout:g} s waiting for {what() if callable(what) else what}")
        time.sleep(interval)


def read_line(stream, timeout, what):
    """The next line a process writes to `stream` (a pipe read in binary or text), without its
    end; a Failure when none comes whole within `timeout` seconds, or the process closes it
    first. Read a byte at a time, so that what follows stays in the pipe for other readers."""
    fd = stream.fileno()
    line = b""
    deadline = time.monotonic() + timeout
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise Failure(f"timed out after {timeout:g} s waiting for {what} (read {line!r})")
        byte = os.read(fd, 1)
        if not byte:
            raise Failure(f"{what}: the stream ended after {line!r}")
        line += byte
    return line[:-1].decode(errors="replace")


def run(name, body):
    """Runs `body()`, the check called `name`: returns 0 when it passes, or says
    "FAILED name: why" on stderr and returns 1 when one of its checks fails."""
    try:
        body()
    except Failure as failure:
        print(f"FAILED {name}: {failure}", file=sys.stderr)
        return 1
    return 0


class Scenario:
    def __init__(self, name, body, timeout, needs):
        self.name, self.body, self.timeout, self.needs = name, body, timeout, needs


class Scenarios:
    """A harness's scenarios, each declared once, by a decorator on its function:

        SCENARIOS = harness.Scenarios(timeout=120)

        @SCENARIOS("held-keys-openbox", wm=True)
        @SCENARIOS("held-keys")
        def scenario_held_keys(args, wm=False): ...

    The function is called with the harness's parsed arguments and the declaration's other
    keywords. Scenarios are listed in the order they are declared (the decorator nearest the
    function first). `timeout` is the scenario's time in seconds when not the harness's; `needs`
    names the options of the tools it needs, which the harness may be run without.

    `main` runs one scenario, named on the command line. `HARNESS --list` lists them all, a
    line each: the name, the timeout, then the options it needs; the build makes a test of
    each, and leaves out those whose tools it does not build."""

    def __init__(self, timeout):
        self.timeout = timeout
        self.table = {}

    def __call__(self, name, timeout=None, needs=(), **keywords):
        def declare(function):
            self.add(name, lambda args: function(args, **keywords), timeout, needs)
            return function
        return declare

    def add(self, name, body, timeout=None, needs=()):
        """Declares scenario `name`: `body(args)` runs it."""
        if not re.fullmatch(r"[a-z0-9]+(-[a-z0-9]+)*", name):
            raise ValueError(f"scenario name {name!r}: lower-case words joined by '-'")
        if name in self.table:
            raise ValueError(f"scenario {name} is declared twice")
        if any(not re.fullmatch(r"--[a-z]+(-[a-z]+)*", option) for option in needs):
            raise ValueError(f"scenario {name} needs {needs!r}: options, such as --render")
        self.table[name] = Scenario(name, body, timeout or self.timeout, tuple(needs))

    def listing(self):
        return "".join(f"{' '.join([s.name, str(s.timeout), *s.needs])}\n" for s in self.table.values())

    def main(self, parser, argv=None):
        """Runs the scenario the command line names, with the harness's options that `parser`
        knows: says "passed NAME" and returns 0, or says "FAILED NAME: why" on stderr and
        returns 1. With --list alone, lists the scenarios instead."""
        argv = sys.argv[1:] if argv is None else argv
        if argv == ["--list"]:
            sys.stdout.write(self.listing())
            return 0
        parser.add_argument("scenario", choices=sorted(self.table))
        parser.epilog = ("--list alone lists the scenarios, a line each: its name, its timeout in seconds "
                         "and the options of the tools it needs")
        args = parser.parse_args(argv)
        scenario = self.table[args.scenario]

        def body():
            for option in scenario.needs:
                check(getattr(args, option[2:].replace("-", "_"), None), f"{scenario.name} needs {option}")
            scenario.body(args)

        status = run(scenario.name, body)
        if status == 0:
            print(f"passed {scenario.name}")
        return status

#!/usr/bin/env python3
"""End-to-end tests of the window program's options: the real program under Xvfb.

    options_e2e.py --app build/fogloom --close-tool build/tests/e2e/send_close SCENARIO
"""
import argparse
import os
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, check, wait_for  # noqa: E402


class OptionSession(e2e.Session):
    """The program started with options, in an Xvfb server of its own."""

    def __init__(self, app, close_tool, options):
        self.close_tool = close_tool
        self.xvfb, number = e2e.start_xvfb()
        self.env = dict(os.environ, DISPLAY=f":{number}")
        self.app = subprocess.Popen([app, *options], env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def sample(shot):
    return bytes(v for y in range(0, e2e.HEIGHT, 4) for x in range(0, e2e.WIDTH, 4) for v in shot(x, y))


def scenario_command_line(app, close_tool):
    """--help and --version answer on stdout with status 0 and open no window; bad options
    give one reason and the usage on stderr, status 2. No display is needed for any of them."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

    def run(*args):
        return subprocess.run([app, *args], env=env, capture_output=True, text=True, timeout=20)

    result = run("--help")
    check(result.returncode == 0, f"--help: status {result.returncode}")
    check(result.stdout.startswith("usage: fogloom "), f"--help: {result.stdout[:80]!r}")
    check(result.stderr == "", f"--help wrote to stderr: {result.stderr!r}")
    result = run("--version")
    check(result.returncode == 0 and result.stdout.startswith("fogloom ") and result.stdout.count("\n") == 1,
          f"--version: {result.returncode} {result.stdout!r}")
    bad = [
        (["--scale", "0"], "--scale takes a whole number from 1 to 8"),
        (["--scale", "nine"], "--scale takes a whole number from 1 to 8"),
        (["--seed"], "--seed needs a value"),
        (["--hold", "-3"], "--hold takes a number of seconds"),
        (["--save", "/no/such/folder"], "no such folder"),
        (["--frobnicate"], "--frobnicate"),
    ]
    for args, reason in bad:
        result = run(*args)
        first = result.stderr.splitlines()[0] if result.stderr else ""
        check(result.returncode == 2, f"{args}: status {result.returncode}")
        check(first.startswith("fogloom: ") and reason in first, f"{args}: first line {first!r}")
        check("usage: fogloom " in result.stderr, f"{args}: no usage in {result.stderr!r}")
        check(result.stdout == "", f"{args}: wrote to stdout")
    # Closed output: the answer is lost, never a crash.
    result = subprocess.run(f"{app} --help >&-", shell=True, env=env, capture_output=True, text=True, timeout=20)
    check(result.returncode in (0, 1), f"--help with stdout closed: status {result.returncode}")


def scenario_demo(app, close_tool):
    """--demo --hold 1: pictures come one after another with no key; a key ends the show with
    status 0, and so does a click."""
    for end in ("key", "click"):
        session = OptionSession(app, close_tool, ["--demo", "--hold", "1", "--quiet"])
        try:
            window = session.window()
            check(session.geometry(window)[2:] == (e2e.WIDTH, e2e.HEIGHT), "the demo's window is 272 x 480")
            first = sample(e2e.picture_finished(session, window))
            # The next picture begins by itself after the hold.
            wait_for(lambda: (s := session.shot(window)) is not None and sample(s) != first, 10,
                     "a second picture with no key pressed")
            second = sample(e2e.picture_finished(session, window))
            check(second != first, "the second picture differs from the first")
            check(session.app.poll() is None, "the demo still runs")
            if end == "key":
                session.key("space")
            else:
                session.run("xdotool", "mousemove", "--window", str(window), "100", "100", "click", "1")
            try:
                rc = session.app.wait(timeout=10)
            except subprocess.TimeoutExpired:
                raise Failure(f"the demo went on after a {end}")
            check(rc == 0, f"exit status {rc} after a {end}")
            print(f"ended by a {end}")
        finally:
            session.close()


SCENARIOS = {"command-line": scenario_command_line, "demo": scenario_demo}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--close-tool", required=True)
    parser.add_argument("--render", default="")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    try:
        SCENARIOS[args.scenario](args.app, args.close_tool)
    except Failure as failure:
        print(f"FAILED {args.scenario}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Turns ctest's console output (run with --output-on-failure) into a short account.

Reads ctest's output on stdin and prints:
  - the progress: on a terminal one line, rewritten as tests finish; otherwise a line at
    every tenth of the tests, so that a CI log stays short;
  - a line for every test that fails, as it fails;
  - at the end, the counts and every failed test with its whole output.
Every line read is also appended, as it is, to the log file given as the one argument.

    ctest --test-dir build --output-on-failure 2>&1 | scripts/ctest-summary.py build/test.log
"""

import math
import re
import sys

# "  3/250 Test   #7: Icon.At32 ......   Passed    0.01 sec" (or ***Failed, ***Timeout,
# ***Exception: SegFault, ***Not Run, ***Skipped ...). A name may hold spaces, as the
# parameterised tests' "Table/Case  # GetParam() = ..." do.
RESULT = re.compile(r"^\s*(\d+)/(\d+) Test\s+#\d+: (.+?) \.{3,}\s*(\S.*?)\s+(\d+\.\d+ sec)\s*$")
START = re.compile(r"^\s*Start\s+\d+: ")
SUMMARY = re.compile(r"^\d+% tests passed")


class Digest:
    def __init__(self, out, tty):
        self.out = out
        self.tty = tty
        self.done = 0
        self.total = 0
        self.passed = 0
        self.skipped = []
        self.failures = []  # (name, verdict, output lines)
        self.current = None  # the failed test whose output is being read
        self.pending = []  # lines since the last "Start", printed before a "Not Run" verdict
        self.in_summary = False
        self.summary = []
        self.next_report = 0
        self.line_shown = False

    def progress(self):
        return f"tests: {self.done}/{self.total} done, {len(self.failures)} failed"

    def show(self, text):
        # A whole line, after the progress line a terminal shows, if any.
        if self.line_shown:
            self.out.write("\r\033[K")
            self.line_shown = False
        self.out.write(text + "\n")
        self.out.flush()

    def show_progress(self):
        if self.tty:
            self.out.write("\r\033[K" + self.progress())
            self.out.flush()
            self.line_shown = True
        elif self.done >= self.next_report or self.done == self.total:
            self.show(self.progress())
            step = max(1, math.ceil(self.total / 10))
            self.next_report = (self.done // step + 1) * step

    def read(self, line):
        result = RESULT.match(line)
        if result:
            self.done, self.total = int(result.group(1)), int(result.group(2))
            name, verdict = result.group(3), result.group(4).lstrip("*")
            self.current = None
            if verdict == "Passed":
                self.passed += 1
            elif verdict.startswith("Skipped"):
                self.skipped.append(name)
            else:
                output = self.pending if verdict.startswith("Not Run") else []
                self.failures.append((name, f"{verdict}, {result.group(5)}", output))
                self.current = output
                self.show(f"FAILED: {name} ({verdict})")
            self.pending = []
            self.show_progress()
        elif START.match(line):
            self.current = None
            self.pending = []
        elif SUMMARY.match(line):
            self.current = None
            self.in_summary = True
        elif self.in_summary:
            self.summary.append(line)
        elif self.current is not None:
            self.current.append(line)
        else:
            self.pending.append(line)

    def finish(self):
        if self.line_shown:
            self.out.write("\n")
            self.line_shown = False
        counts = f"tests: {self.passed} passed, {len(self.failures)} failed"
        if self.skipped:
            counts += f", {len(self.skipped)} skipped ({', '.join(self.skipped)})"
        self.out.write(counts + f", of {self.total}\n")
        for name, verdict, output in self.failures:
            while output and not output[-1].strip():
                output.pop()
            self.out.write(f"\n==== {name}: {verdict}\n")
            for line in output:
                self.out.write(line + "\n")
        if self.total == 0:
            # ctest ran nothing (no tests, or no test folder): what it said instead.
            for line in self.pending + self.summary:
                if line.strip():
                    self.out.write(line + "\n")
        if self.failures:
            self.out.write("\n")
        self.out.flush()


def main():
    if len(sys.argv) != 2:
        sys.exit("usage: ctest-summary.py LOG")
    digest = Digest(sys.stdout, sys.stdout.isatty())
    with open(sys.argv[1], "a", encoding="utf-8", errors="replace") as log:
        for raw in sys.stdin.buffer:
            line = raw.decode("utf-8", errors="replace").rstrip("\r\n")
            log.write(line + "\n")
            log.flush()
            digest.read(line)
    digest.finish()


if __name__ == "__main__":
    main()

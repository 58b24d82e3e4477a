#!/usr/bin/env python3
"""Checks the README's two commands, scripts/run.sh and scripts/test.sh, as a user meets them.

Each runs in a copy of the scripts folder of its own, beside stand-ins for the steps it
starts (installing, building, the tests), so that nothing is installed or built again:

    scripts_check.py SOURCE_DIR run FOGLOOM   run.sh hands its arguments to the program
    scripts_check.py SOURCE_DIR test          test.sh's short account, its log and status
"""
import os
import shutil
import subprocess
import sys
import tempfile


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def script(path, text):
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + text)
    os.chmod(path, 0o755)


def tree(source, work, scripts, build_text):
    """A source tree in `work` with the named scripts of `source` and stand-ins for the rest."""
    os.makedirs(os.path.join(work, "scripts"))
    for name in scripts:
        shutil.copy2(os.path.join(source, "scripts", name), os.path.join(work, "scripts", name))
    script(os.path.join(work, "scripts", "install-deps.sh"), "")
    script(os.path.join(work, "scripts", "build.sh"), build_text)
    os.makedirs(os.path.join(work, "build"))


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def check_run(source, fogloom):
    with tempfile.TemporaryDirectory() as work:
        tree(source, work, ["run.sh"], "echo '[1/1] Linking CXX executable fogloom'\n")
        os.symlink(fogloom, os.path.join(work, "build", "fogloom"))
        _, version, _ = run([fogloom, "--version"], work)
        check(version.startswith("fogloom "), f"fogloom --version printed {version!r}")
        status, out, err = run(["scripts/run.sh", "--version"], work)
        check((status, out, err) == (0, "[1/1] Linking CXX executable fogloom\n" + version, ""),
              f"run.sh --version: status {status}, stdout {out!r}, stderr {err!r}")
        # Each argument reaches the program whole: a value with a space in it is refused by
        # name, as the program itself refuses it.
        status, out, err = run(["scripts/run.sh", "--fullscreen", "--scale", "2 3"], work)
        check(status == 2 and err.startswith("fogloom: --scale takes a whole number from 1 to 8, not '2 3'\n"),
              f"run.sh --fullscreen --scale '2 3': status {status}, stderr {err!r}")


# The tests of the stand-in build folder: 30 that pass (their output is no concern of the
# console; one has spaces in its name, as parameterised tests have), one that fails with two lines on stdout, one long one and one on stderr, one that
# runs out of time after a line, and one that is skipped.
LONG = "x" * 250
FAILING_OUTPUT = ["first line of the failure", LONG, "said on stderr"]
PASSING = 30


def ctest_file(with_failures):
    lines = [f'add_test(pass{i:02} "sh" "-c" "echo output of a passing test {i}")' for i in range(PASSING - 1)]
    lines.append('add_test("Table/Case  # GetParam() = 7" "sh" "-c" "echo output of a passing test")')
    lines.append('add_test(skipped "sh" "-c" "exit 77")')
    lines.append("set_tests_properties(skipped PROPERTIES SKIP_RETURN_CODE 77)")
    if with_failures:
        lines.append('add_test(fails "sh" "-c" "echo \'first line of the failure\'; echo ' + LONG +
                     '; echo \'said on stderr\' >&2; exit 3")')
        lines.append('add_test(hangs "sh" "-c" "echo \'before the hang\'; sleep 30")')
        lines.append("set_tests_properties(hangs PROPERTIES TIMEOUT 1)")
    return "\n".join(lines) + "\n"


def block(out, header):
    """The lines after the line that starts with `header`, up to the next blank line."""
    lines = out.splitlines()
    starts = [i for i, line in enumerate(lines) if line.startswith(header)]
    check(len(starts) == 1, f"{len(starts)} lines start with {header!r} in:\n{out}")
    following = lines[starts[0] + 1:]
    return following[:following.index("")] if "" in following else following


def check_test(source):
    build_lines = "".join(f"echo '[{i}/120] Building CXX object something{i}.o'\n" for i in range(1, 121))
    with tempfile.TemporaryDirectory() as work:
        tree(source, work, ["test.sh", "ctest-summary.py"], build_lines)
        with open(os.path.join(work, "build", "CTestTestfile.cmake"), "w") as f:
            f.write(ctest_file(with_failures=True))
        status, out, err = run(["scripts/test.sh"], work)
        lines = out.splitlines()
        check(status != 0, f"test.sh with two failed tests: status 0\n{out}")
        check(err == "", f"test.sh wrote on stderr: {err!r}")
        # Each failure in full, under its name, after the progress.
        check(block(out, "==== fails: Failed") == FAILING_OUTPUT, f"the failure's output is not all there:\n{out}")
        check(block(out, "==== hangs: Timeout") == ["before the hang"], f"the timeout's output is not there:\n{out}")
        # Around them, a short account: none of the build's or the passing tests' lines.
        account = [line for line in lines if line not in FAILING_OUTPUT]
        check(len(account) <= 24 and max(len(line) for line in account) <= 100,
              f"{len(account)} lines besides the failures' output:\n{out}")
        check(not any("output of a passing test" in line or "Building CXX" in line for line in lines),
              f"passing tests or the build shown:\n{out}")
        check("FAILED: fails (Failed)" in lines and "FAILED: hangs (Timeout)" in lines,
              f"failures not named as they happen:\n{out}")
        check("tests: 30 passed, 2 failed, 1 skipped (skipped), of 33" in lines, f"no counts:\n{out}")
        check(lines[-1].startswith("full log: build/test.log"), f"the log is not named last:\n{out}")
        with open(os.path.join(work, "build", "test.log")) as f:
            log = f.read()
        for text in ["[120/120] Building CXX object something120.o", ": pass00 ", ": pass28 ", LONG, "said on stderr"]:
            check(text in log, f"build/test.log lacks {text!r}")

        # All passing: status 0 and no failure.
        with open(os.path.join(work, "build", "CTestTestfile.cmake"), "w") as f:
            f.write(ctest_file(with_failures=False))
        status, out, _ = run(["scripts/test.sh"], work)
        check(status == 0 and "tests: 30 passed, 0 failed, 1 skipped (skipped), of 31" in out.splitlines() and
              "FAILED" not in out, f"test.sh with every test passing: status {status}\n{out}")

    # A build that fails: its errors, not its progress, and no tests.
    broken = "".join(build_lines.splitlines(keepends=True)[:5]) + "echo 'FAILED: app/main.cpp.o'\necho 'app/main.cpp:3:1: error: expected'\nexit 1\n"
    with tempfile.TemporaryDirectory() as work:
        tree(source, work, ["test.sh", "ctest-summary.py"], broken)
        status, out, _ = run(["scripts/test.sh"], work)
        check(status == 1, f"test.sh with a failed build: status {status}")
        check("FAILED: app/main.cpp.o" in out and "app/main.cpp:3:1: error: expected" in out and
              "Building CXX" not in out and "testing" not in out.splitlines(),
              f"test.sh with a failed build printed:\n{out}")


def main():
    source, what = sys.argv[1], sys.argv[2]
    try:
        if what == "run":
            check_run(source, os.path.abspath(sys.argv[3]))
        elif what == "test":
            check_test(source)
        else:
            sys.exit(f"unknown check {what}")
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)
    print(f"scripts/{what}.sh: as the README says")


if __name__ == "__main__":
    main()

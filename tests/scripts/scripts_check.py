#!/usr/bin/env python3
"""Checks the README's two commands, scripts/run.sh and scripts/test.sh, as a user meets them,
and what the other scripts share in scripts/lib.

Each runs in a copy of the scripts folder of its own, beside stand-ins for the steps it
starts (installing, building, the tests, apt), so that nothing is installed or built:

    scripts_check.py SOURCE_DIR run FOGLOOM   run.sh hands its arguments to the program
    scripts_check.py SOURCE_DIR test          test.sh's short account, its log and status;
                                              scripts/lib/debian.sh's helpers; the build
                                              scripts refusing an argument they do not take
"""
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import Failure, check  # noqa: E402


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
    script(os.path.join(work, "scripts", "build-tsan.sh"), "echo '[1/1] Linking CXX executable fogloom'\n")
    os.makedirs(os.path.join(work, "build"))
    os.makedirs(os.path.join(work, "build-tsan"))
    with open(os.path.join(work, "build-tsan", "CTestTestfile.cmake"), "w") as f:
        f.write(TSAN_TESTS)


def run(command, cwd):
    done = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=120)
    return done.returncode, done.stdout, done.stderr


def check_run(source, fogloom):
    with tempfile.TemporaryDirectory() as work:
        tree(source, work, ["run.sh"], "echo \"$*\" >>build-asked; echo '[1/1] Linking CXX executable fogloom'\n")
        script(os.path.join(work, "scripts", "install-deps.sh"), "echo \"$*\" >>install-asked\n")
        os.symlink(fogloom, os.path.join(work, "build", "fogloom"))
        _, version, _ = run([fogloom, "--version"], work)
        check(version.startswith("fogloom "), f"fogloom --version printed {version!r}")
        status, out, err = run(["scripts/run.sh", "--version"], work)
        check((status, out, err) == (0, "[1/1] Linking CXX executable fogloom\n" + version, ""),
              f"run.sh --version: status {status}, stdout {out!r}, stderr {err!r}")
        # The first window comes soon: only what building and running needs is installed, and
        # only the programs are built.
        for asked, expected in (("install-asked", "--run"), ("build-asked", "--programs")):
            with open(os.path.join(work, asked)) as f:
                said = f.read().splitlines()
            check(said == [expected], f"run.sh asked {asked.split('-')[0]} for {said!r}, not [{expected!r}]")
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


# The ThreadSanitizer tree's stand-in tests: the unit tests and the end-to-end scenarios run
# there (each says under which options it ran), the rest of that tree's tests do not.
TSAN_TESTS = "".join(f'add_test({name} "sh" "-c" "printenv TSAN_OPTIONS >>options-seen")\nset_tests_properties({name} PROPERTIES LABELS {label})\n'
                     for name, label in [("unit1", "unit"), ("unit2", "unit"), ("e2e.menus", "e2e"),
                                         ("tools.render", "tools")]) + 'add_test(unlabelled "sh" "-c" "exit 1")\n'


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
        check("building under ThreadSanitizer" not in lines, f"a failed unit test did not stop test.sh:\n{out}")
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
        # Then ThreadSanitizer's tree: its unit tests and scenarios alone, under its options.
        lines = out.splitlines()
        check("building under ThreadSanitizer" in lines and "tests: 3 passed, 0 failed, of 3" in lines and
              lines.index("tests: 30 passed, 0 failed, 1 skipped (skipped), of 31") <
              lines.index("building under ThreadSanitizer"), f"test.sh's ThreadSanitizer tests:\n{out}")
        with open(os.path.join(work, "build-tsan", "options-seen")) as f:
            seen = f.read().splitlines()
        suppressions = "suppressions=" + os.path.join(os.path.realpath(work), "scripts", "tsan.supp")
        check(len(seen) == 3 and all(suppressions in options.split(":") for options in seen),
              f"the ThreadSanitizer tests ran with the options {seen}")

    # A build that fails: its errors, not its progress, and no tests.
    broken = "".join(build_lines.splitlines(keepends=True)[:5]) + "echo 'FAILED: app/main.cpp.o'\necho 'app/main.cpp:3:1: error: expected'\nexit 1\n"
    with tempfile.TemporaryDirectory() as work:
        tree(source, work, ["test.sh", "ctest-summary.py"], broken)
        status, out, _ = run(["scripts/test.sh"], work)
        check(status == 1, f"test.sh with a failed build: status {status}")
        check("FAILED: app/main.cpp.o" in out and "app/main.cpp:3:1: error: expected" in out and
              "Building CXX" not in out and "testing" not in out.splitlines(),
              f"test.sh with a failed build printed:\n{out}")


# --- scripts/lib/debian.sh ---

def stand_ins(folder, scripts):
    """A folder of stand-in commands (name: shell text), to go first on PATH."""
    os.makedirs(folder, exist_ok=True)
    for name, text in scripts.items():
        script(os.path.join(folder, name), text)
    return folder


def lib(source, work, snippet, *args, path=None, env=None):
    """Runs a bash snippet with scripts/lib/debian.sh sourced (as a script named lib-check),
    with the stand-ins of `path` first on PATH and the variables of `env`."""
    env = dict(os.environ, HOME=work, **(env or {}))
    if path:
        env["PATH"] = path + os.pathsep + env["PATH"]
    done = subprocess.run(["bash", "-c", 'set -euo pipefail\nsource "$1/scripts/lib/debian.sh"\nshift\n' + snippet,
                           "lib-check", source, *args], cwd=work, env=env, capture_output=True, text=True,
                          timeout=60)
    return done.returncode, done.stdout, done.stderr


# Debian's order where `sort -V` has another: the epoch first, a tilde before nothing, and
# after equal digits a letter or a plus after nothing (newest first; one of each version).
VERSION_ORDERS = [
    (["1.6.39-2", "1.6.39-2~bpo", "1.6.39-2+deb12u5"], ["1.6.39-2+deb12u5", "1.6.39-2", "1.6.39-2~bpo"]),
    (["3.0-1", "1:2.0-1"], ["1:2.0-1", "3.0-1"]),
    (["2.26.5-1", "2.26.5+dfsg-1"], ["2.26.5+dfsg-1", "2.26.5-1"]),
    (["1.0-1", "1.0a-1"], ["1.0a-1", "1.0-1"]),
    (["2.0~rc1-1", "2.0-1"], ["2.0-1", "2.0~rc1-1"]),
    (["1.0-9", "1.0-10", "1.0-1"], ["1.0-10", "1.0-9", "1.0-1"]),
    (["1:1.2.13.dfsg-1", "1:1.2.13.dfsg-1", "1:1.2.13.dfsg-1+deb12u1"], ["1:1.2.13.dfsg-1+deb12u1", "1:1.2.13.dfsg-1"]),
    ([], []),
]

# (numbers, their median)
MEDIANS = [
    (["2.5", "0.75", "1.25"], "1.25"),
    (["10", "9", "100"], "10"),
    (["4", "1", "3", "2"], "2.5"),
    (["7.125"], "7.125"),
]

# apt as the source-package loop meets it: `apt-cache showsrc` lists the versions
# $APT_VERSIONS (oldest first, as an archive with updates may), `apt-get source` unpacks a
# source folder with a licence and Debian's copyright, except for the versions in
# $APT_UNSERVED, whose files answer 404; every `apt-get source` is noted in $APT_LOG.
APT = {
    "apt-cache": """for v in $APT_VERSIONS; do printf 'Package: %s\\nVersion: %s\\n\\n' "$2" "$v"; done\n""",
    "apt-get": """echo "$*" >>"$APT_LOG"
version=${3#*=}
for v in $APT_UNSERVED; do
  if [ "$v" = "$version" ]; then
    echo "E: Failed to fetch http://archive.invalid/${3%%=*}_$version.dsc  404  Not Found"
    echo "E: Failed to fetch some archives."
    exit 100
  fi
done
mkdir -p "${3%%=*}-src/debian"
echo "licence of $version" >"${3%%=*}-src/LICENSE"
echo "copyright of $version" >"${3%%=*}-src/debian/copyright"
""",
}

# A build that notes which source it was given, and where.
BUILD = 'build() { cat "$1/LICENSE" >"$2/built-from"; echo "built into ${2##*/}" >>"$APT_LOG"; }\n'


def check_debian_helpers(source):
    with tempfile.TemporaryDirectory() as work:
        for versions, newest_first in VERSION_ORDERS:
            status, out, err = lib(source, work, 'newest_first "$@"', *versions)
            check((status, out.split(), err) == (0, newest_first, ""),
                  f"newest_first {versions}: status {status}, {out.split()} (not {newest_first}), stderr {err!r}")
        for numbers, middle in MEDIANS:
            status, out, _ = lib(source, work, 'median "$@"', *numbers)
            check((status, out) == (0, middle + "\n"), f"median {numbers}: status {status}, {out!r} (not {middle})")
        status, out, err = lib(source, work, "median")
        check(status != 0 and out == "" and "median of nothing" in err, f"median of nothing: {status}, {out!r}, {err!r}")

        # Only what is missing is installed, after one apt-get update in a run, non-interactively,
        # waiting for another apt or dpkg that holds the lock rather than failing.
        installing = stand_ins(os.path.join(work, "installing"), {
            "dpkg-query": 'case " $INSTALLED " in *" $3 "*) echo "install ok installed";; esac\n',
            "apt-get": 'echo "apt-get $* ($DEBIAN_FRONTEND)" >>"$APT_LOG"\n',
            "sudo": 'echo "sudo $1" >>"$APT_LOG"; exec "$@"\n',
        })
        log = os.path.join(work, "apt.log")
        env = {"APT_LOG": log, "INSTALLED": "b"}
        status, out, _ = lib(source, work, 'install_missing a b c; install_missing d b', path=installing, env=env)
        with open(log) as f:
            calls = [line for line in f.read().splitlines() if not line.startswith("sudo ")]
        check(status == 0 and calls == [
            "apt-get -o DPkg::Lock::Timeout=600 update -qq (noninteractive)",
            "apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends a c (noninteractive)",
            "apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends d (noninteractive)"],
              f"install_missing a b c; install_missing d b with b installed: status {status}, apt: {calls}")
        check(out == "lib-check: installing a c\nlib-check: installing d\n", f"install_missing said {out!r}")
        os.remove(log)
        status, out, _ = lib(source, work, 'install_missing a b', path=installing, env=dict(env, INSTALLED="a b"))
        check((status, out, os.path.exists(log)) == (0, "", False),
              f"install_missing with everything installed: status {status}, {out!r}, apt run: {os.path.exists(log)}")

    # The source-package loop: the newest version the archive serves is built once into the
    # cache, with its licence texts; the next run takes it from there.
    with tempfile.TemporaryDirectory() as work:
        apt = stand_ins(os.path.join(work, "apt"), APT)
        log, cache = os.path.join(work, "apt.log"), os.path.join(work, "cache")
        env = {"APT_LOG": log, "APT_VERSIONS": "1.0-1 1:0.9-1 1.0-1+deb12u2 1.0-1+deb12u1", "APT_UNSERVED": "1:0.9-1"}

        def library():
            open(log, "w").close()
            status, out, err = lib(source, work, BUILD + 'source_library "$1" lib pkg build LICENSE\n'
                                   'echo "prefix $library_prefix"', cache, path=apt, env=env)
            with open(log) as f:
                return status, out, err, f.read().splitlines()

        # The newest, 1:0.9-1 (its epoch), answers 404: the next newest is built.
        status, out, err, calls = library()
        check(status == 0 and calls == ["source -qq pkg=1:0.9-1", "source -qq pkg=1.0-1+deb12u2",
                                        "built into lib-1.0-1+deb12u2"] and "1:0.9-1 can't be fetched" in out,
              f"newest unserved: status {status}, apt {calls}, stdout {out!r}, stderr {err!r}")
        prefix = os.path.join(cache, "lib-1.0-1+deb12u2")
        check(out.splitlines()[-1] == "prefix " + prefix, f"library_prefix is not {prefix}: {out!r}")
        with open(os.path.join(prefix, "built-from")) as f:
            check(f.read() == "licence of 1.0-1+deb12u2\n", "built from another version's source")
        licences = sorted(os.listdir(os.path.join(prefix, "licences")))
        check(licences == ["LICENSE", "copyright"], f"licences kept: {licences}")

        status, out, err, calls = library()
        check((status, calls) == (0, []) and "== lib 1.0-1+deb12u2: cached" in out.splitlines(),
              f"second run: status {status}, apt {calls}, stdout {out!r}")

        shutil.rmtree(cache)
        env["APT_UNSERVED"] = env["APT_VERSIONS"]
        status, out, err, calls = library()
        check(status != 0 and len(calls) == 4 and "lib-check: could not fetch any version of pkg\n" in err and
              not os.path.exists(cache),
              f"nothing served: status {status}, apt {calls}, stderr {err!r}")


# The build scripts' arguments: one they do not take is refused with their usage and status
# 2, before anything is installed or built.
REFUSALS = [
    ("build-web.sh", "--bogus", "build-web: unknown argument --bogus (usage: scripts/build-web.sh [--tests | --libraries])\n"),
    ("build-web.sh", "--tests --bogus", "build-web: unknown argument --bogus (usage: scripts/build-web.sh [--tests | --libraries])\n"),
    ("build-windows.sh", "--bogus",
     "build-windows: unknown argument --bogus (usage: scripts/build-windows.sh [--bench | --libraries])\n"),
]


def check_refused_arguments(source):
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(os.path.join(source, "scripts"), os.path.join(work, "scripts"))
        log = os.path.join(work, "ran.log")
        tools = ["apt-get", "apt-cache", "dpkg-query", "sudo", "cmake", "emcmake", "emcc", "ninja", "wine"]
        ran = stand_ins(os.path.join(work, "ran"), {name: f'echo "{name} $*" >>"{log}"; exit 1\n' for name in tools})
        env = dict(os.environ, PATH=ran + os.pathsep + os.environ["PATH"], HOME=work)
        for name, arguments, message in REFUSALS:
            done = subprocess.run(["scripts/" + name, *arguments.split()], cwd=work, env=env, capture_output=True,
                                  text=True, timeout=60)
            check((done.returncode, done.stdout, done.stderr) == (2, "", message),
                  f"{name} {arguments}: status {done.returncode}, stdout {done.stdout!r}, stderr {done.stderr!r}")
            if os.path.exists(log):
                with open(log) as f:
                    raise Failure(f"{name} {arguments} ran {f.read()!r}")
        check(not os.path.exists(os.path.join(work, "build-web")), "build-web.sh --bogus made build-web/")


def main():
    source, what = sys.argv[1], sys.argv[2]
    try:
        if what == "run":
            check_run(source, os.path.abspath(sys.argv[3]))
            print("scripts/run.sh: as the README says")
        elif what == "test":
            check_test(source)
            print("scripts/test.sh: as the README says")
            check_debian_helpers(source)
            print("scripts/lib/debian.sh: Debian's version order, the cached source packages, installing, median")
            check_refused_arguments(source)
            print("build-web.sh and build-windows.sh: an unknown argument refused")
        else:
            sys.exit(f"unknown check {what}")
    except Failure as failure:
        print(f"FAILED: {failure}")
        sys.exit(1)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""End-to-end tests of Fogloom as a display mode of Debian's xscreensaver, under Xvfb: the
launcher in xscreensaver's folder of hacks and the settings file in its config folder, as
they are installed (by `cmake --install` of a build into a temporary prefix, or from the
package), run by the real xscreensaver and previewed by the real xscreensaver-settings.

    xscreensaver_e2e.py --install-from build [--cmake cmake] SCENARIO
    xscreensaver_e2e.py --prefix /usr SCENARIO         (an installed or unpacked package)
    xscreensaver_e2e.py --list

xscreensaver runs no display mode for root, so as root these run xscreensaver and its
settings as the user nobody.
"""
import argparse
import contextlib
import ctypes
import glob
import os
import pwd
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ElementTree

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e  # noqa: E402
import harness  # noqa: E402
from e2e import Dump, takes_sigterm  # noqa: E402
from harness import LIMIT, Failure, check, wait_for  # noqa: E402

WIDTH, HEIGHT = e2e.WIDTH, e2e.HEIGHT
DESKTOP = (1024, 768)
HACK = os.path.join("libexec", "xscreensaver", "fogloom")
SETTINGS = os.path.join("share", "xscreensaver", "config", "fogloom.xml")
SYSTEM_HACKS = "/usr/libexec/xscreensaver"
SYSTEM_CONFIG = "/usr/share/xscreensaver/config"
PR_SET_CHILD_SUBREAPER = 36
SCENARIOS = harness.Scenarios(timeout=180)


@contextlib.contextmanager
def installed(args):
    """The prefix of the files under test: the one given, or a temporary one that `cmake
    --install` fills from the build (readable by every user, as a package's files are)."""
    if args.prefix:
        yield os.path.abspath(args.prefix)
        return
    folder = tempfile.mkdtemp(prefix="fogloom-xscreensaver-")
    try:
        os.chmod(folder, 0o755)
        prefix = os.path.join(folder, "usr")
        done = subprocess.run([args.cmake, "--install", args.install_from, "--prefix", prefix],
                              capture_output=True, text=True, timeout=120)
        check(done.returncode == 0, f"cmake --install failed: {done.stdout}{done.stderr}")
        yield prefix
    finally:
        shutil.rmtree(folder, ignore_errors=True)


class User:
    """Who runs xscreensaver: this user, or nobody when this is root (xscreensaver runs no
    display mode for root), with a home of its own that holds `.xscreensaver`."""

    def __init__(self, folder, programs):
        self.home = os.path.join(folder, "home")
        os.mkdir(self.home)
        with open(os.path.join(self.home, ".xscreensaver"), "w", encoding="utf-8") as f:
            # One display mode, the first of the list: Fogloom, with xscreensaver's own
            # fading, splash, locking and cycling out of the way.
            f.write("mode:\t\tone\nselected:\t0\nsplash:\t\tFalse\nfade:\t\tFalse\nunfade:\t\tFalse\n"
                    "lock:\t\tFalse\ntimeout:\t1:00:00\ncycle:\t\t0:00:00\n"
                    f"programs:\t{programs}\t\\n\n")
        self.switch = []
        if os.geteuid() == 0:
            nobody = pwd.getpwnam("nobody")
            for path in (self.home, os.path.join(self.home, ".xscreensaver")):
                os.chown(path, nobody.pw_uid, nobody.pw_gid)
            self.switch = ["setpriv", f"--reuid={nobody.pw_uid}", f"--regid={nobody.pw_gid}", "--clear-groups"]

    def command(self, display, *args):
        """`args` run as this user, with nothing of this process's environment but the display."""
        return [*self.switch, "env", "-i", f"HOME={self.home}", f"DISPLAY={display}", "PATH=/usr/bin:/bin",
                "LC_ALL=C.UTF-8", *args]


class Display:
    """An Xvfb server of its own."""

    def __init__(self):
        self.xvfb, number = e2e.start_xvfb(DESKTOP)
        self.name = f":{number}"
        self.env = e2e.changed(os.environ, {"DISPLAY": self.name, "WAYLAND_DISPLAY": None,
                                            "XSCREENSAVER_WINDOW": None})

    def run(self, *args, check_rc=True):
        return e2e.command(self.env, *args, check_rc=check_rc)

    def dump(self, window=None):
        where = ["-root"] if window is None else ["-id", str(window)]
        result = subprocess.run(["xwd", *where, "-silent"], env=self.env, capture_output=True, timeout=20)
        check(result.returncode == 0 and result.stdout, f"xwd {' '.join(where)} failed")
        return Dump(result.stdout)

    def info(self, window):
        """xwininfo's fields of the window, by name."""
        out = self.run("xwininfo", "-id", str(window))
        return {k.strip(): v.strip() for k, v in (line.partition(":")[::2] for line in out.splitlines() if ":" in line)}

    def top_level(self, window):
        """The child of the root window that holds the window."""
        while True:
            tree = self.run("xwininfo", "-tree", "-id", str(window))
            parent = re.search(r"Parent window id: (0x[0-9a-f]+)", tree)
            check(parent, f"no parent for {window}: {tree}")
            if "(the root window)" in tree.split("Parent window id:")[1].splitlines()[0]:
                return window
            window = parent.group(1)

    def close(self):
        if self.xvfb.poll() is None:
            self.xvfb.terminate()
            self.xvfb.wait()


def fogloom_processes(program):
    """The ids of the processes running `program` (whoever runs them), zombies left out."""
    found = []
    for entry in glob.glob("/proc/[0-9]*"):
        try:
            if os.path.realpath(os.path.join(entry, "exe")) != program:
                continue
            with open(os.path.join(entry, "stat"), encoding="ascii", errors="replace") as f:
                if f.read().rsplit(")", 1)[1].split()[0] == "Z":
                    continue
        except OSError:
            continue
        found.append(int(os.path.basename(entry)))
    return found


def arguments(pid):
    with open(f"/proc/{pid}/cmdline", "rb") as f:
        return [a.decode() for a in f.read().split(b"\0")[:-1]][1:]


def environment(pid):
    with open(f"/proc/{pid}/environ", "rb") as f:
        return dict(e.decode(errors="replace").partition("=")[::2] for e in f.read().split(b"\0") if b"=" in e)


def started(program, what, timeout=LIMIT):
    """The one process that runs `program`, once there is exactly one. xscreensaver-settings
    starts its preview again as the preview's window settles, and the one it ended may still
    be leaving beside the new one for a moment; two or more that stay are a fault."""
    seen = []

    def one():
        seen[:] = fogloom_processes(program)
        return seen[0] if len(seen) == 1 else None

    try:
        return wait_for(one, timeout, what, interval=0.1)
    except Failure:
        raise Failure(f"{what}: {len(seen)} processes run {program} after {timeout} s")


def end_status(pid, what, timeout=LIMIT):
    """How a display mode ends: its exit status, read here once its framework has gone and left
    it to this process, or None when the framework collected it itself. A Failure when it is
    still running after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            done, status = os.waitpid(pid, os.WNOHANG)
            if done == pid:
                return os.waitstatus_to_exitcode(status)
        except ChildProcessError:
            if not os.path.exists(f"/proc/{pid}"):
                return None
        time.sleep(0.05)
    raise Failure(f"{what}: fogloom (pid {pid}) is still running after {timeout:g} s")


def waited(process, what):
    """The process's exit status once it has ended; a Failure naming `what` when it still runs
    after the limit."""
    try:
        return process.wait(timeout=LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure(f"{what} still runs {LIMIT} s after it was told to end")


def adopt_orphans():
    """Makes this process the one that collects the processes its children leave behind,
    so that a display mode whose framework ends before it can be waited for here."""
    libc = ctypes.CDLL(None, use_errno=True)
    check(libc.prctl(PR_SET_CHILD_SUBREAPER, 1, 0, 0, 0) == 0, "prctl(PR_SET_CHILD_SUBREAPER) failed")


def picture_area(dump, size):
    """Where the picture sits in a dump of a window of `size`: at scale 1 centred, when the
    window holds that much, else the window's middle."""
    left, top = (size[0] - WIDTH) // 2, (size[1] - HEIGHT) // 2
    return max(left, 0), max(top, 0), min(left + WIDTH, size[0]), min(top + HEIGHT, size[1])


def greys_in(dump, area):
    """The set of colours in the area (every third pixel), or None when one is not a grey."""
    left, top, right, bottom = area
    colours = {dump.pixel(x, y) for y in range(top, bottom, 3) for x in range(left, right, 3)}
    return colours if all(r == g == b for r, g, b in colours) else None


def shows_shapes(display, window, size):
    """The window (the root window without one) as it is now, once it shows grey shapes on
    black: only greys, many of them, in the picture's place, and black all around it."""
    last = [None]

    def shapes():
        dump = display.dump(window)
        area = picture_area(dump, size)
        greys = greys_in(dump, area)
        if window is None:
            left, top = area[:2]
            try:
                e2e.check_black_around(dump, 1, left, top)
            except Failure as failure:
                last[0] = str(failure)
                return None
        if greys is None or len(greys) < 10 or (0, 0, 0) not in greys:
            last[0] = f"{len(greys) if greys else 'not only'} greys in the picture's place"
            return None
        return dump

    try:
        return wait_for(shapes, LIMIT, "grey shapes on black", interval=0.25)
    except Failure:
        raise Failure(f"no grey shapes on black: {last[0]}")


def picture(dump, area):
    left, top, right, bottom = area
    return [dump.row(y, left, right) for y in range(top, bottom)]


def check_changes(display, window, first, size, what):
    """A later dump than `first` shows other shapes, greys only: the pictures grow."""
    area = picture_area(first, size)

    def changed():
        later = display.dump(window)
        check(greys_in(later, area) is not None, f"{what}: not only greys once the picture changed")
        return picture(later, area) != picture(first, area)

    wait_for(changed, LIMIT, f"{what}: the picture to change", interval=0.25)


def read_log(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def tail(text, lines=15):
    return "\n".join(text.splitlines()[-lines:])


@SCENARIOS("settings-file")
def scenario_settings_file(args):
    """The settings file names the launcher beside it, as xscreensaver-settings finds it (by the
    hack's name), and every setting it offers is a command line fogloom takes: each number at
    its ends and its default, each box either way. Its default hold is fogloom's own, since the
    settings leave a number at its default off the line."""
    with installed(args) as prefix:
        hack, settings = os.path.join(prefix, HACK), os.path.join(prefix, SETTINGS)
        check(os.path.isfile(hack) and os.access(hack, os.X_OK), f"{hack} is no program")
        root = ElementTree.parse(settings).getroot()
        check(root.tag == "screensaver" and root.get("name") == os.path.basename(hack),
              f"{settings}: <{root.tag} name={root.get('name')!r}> does not name {os.path.basename(hack)}")
        check(root.get("_label") == "Fogloom", f"{settings}: label {root.get('_label')!r}")
        check((root.findtext("_description") or "").strip(), f"{settings}: no description")

        always = [a for c in root.iter("command") for a in c.get("arg").split()]
        check(always == ["--demo"], f"{settings}: the command's arguments are {always}")
        lines = []
        numbers = list(root.iter("number"))
        check([n.get("id") for n in numbers] == ["hold"], f"{settings}: numbers {[n.get('id') for n in numbers]}")
        for number in numbers:
            low, high, default = (float(number.get(k)) for k in ("low", "high", "default"))
            check(0 <= low < default < high, f"{settings}: {number.get('id')} from {low} to {high}, {default} first")
            for value in (number.get("low"), number.get("default"), number.get("high")):
                lines.append(number.get("arg").replace("%", value).split())
        booleans = list(root.iter("boolean"))
        check([(b.get("id"), b.get("arg-unset")) for b in booleans] == [("quiet", "--tone")],
              f"{settings}: boxes {[(b.get('id'), b.get('arg-set'), b.get('arg-unset')) for b in booleans]}")
        for box in booleans:
            lines += [[], [box.get("arg-set") or box.get("arg-unset")]]

        program = os.path.join(prefix, "bin", "fogloom")
        hold = re.search(r"--hold SECONDS .*\(default (\d+)\)", subprocess.run(
            [program, "--help"], capture_output=True, text=True, timeout=20).stdout)
        check(hold, "fogloom --help says no default for --hold")
        check(float(numbers[0].get("default")) == float(hold.group(1)),
              f"{settings}: the hold's default {numbers[0].get('default')}, fogloom's {hold.group(1)}")

        # --help after the settings: fogloom reads the whole line, and refuses it when a
        # value is wrong, before it answers.
        def answers(line):
            done = subprocess.run([hack, *line, "--help"], capture_output=True, text=True, timeout=20,
                                  env=e2e.changed(os.environ, {"DISPLAY": None, "WAYLAND_DISPLAY": None}))
            return done.returncode, done.stdout, done.stderr

        for line in lines:
            rc, out, err = answers([*always, *line])
            check(rc == 0 and out.startswith("usage: fogloom ") and err == "",
                  f"the launcher with {' '.join([*always, *line])}: status {rc}, stderr {err!r}")
        rc, _, err = answers([*always, "--hold", "86401"])
        check(rc == 2 and "--hold takes" in err, f"a hold fogloom refuses went through: status {rc}, {err!r}")


@SCENARIOS("launcher")
def scenario_launcher(args):
    """What the launcher runs, read from the running program: the demo, silent unless --tone
    (and no --quiet) is given, --demo and --quiet taken once however often the line has them,
    --root taken as the window handed over; ended by SIGTERM, and by that signal."""
    cases = (
        ([], ["--demo", "--quiet"]),
        (["--demo", "--hold", "2"], ["--demo", "--quiet", "--hold", "2"]),
        (["--demo", "--quiet"], ["--demo", "--quiet"]),
        (["--demo", "--tone"], ["--demo"]),
        (["--demo", "--tone", "--quiet"], ["--demo", "--quiet"]),
        (["--root", "--demo", "--hold", "1.5"], ["--demo", "--quiet", "--hold", "1.5"]),
        (["--demo", "--window-id", "WINDOW"], ["--demo", "--quiet", "--window-id", "WINDOW"]),
    )
    with installed(args) as prefix:
        hack, program = os.path.join(prefix, HACK), os.path.realpath(os.path.join(prefix, "bin", "fogloom"))
        display = Display()
        try:
            window = re.search(r"Window id: (0x[0-9a-f]+)", display.run("xwininfo", "-root")).group(1)
            env = dict(display.env, XSCREENSAVER_WINDOW=window, SDL_AUDIODRIVER="dummy")
            for given, expected in cases:
                given = [window if a == "WINDOW" else a for a in given]
                expected = [window if a == "WINDOW" else a for a in expected]
                what = f"the launcher with {given}"
                app = subprocess.Popen([hack, *given], env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                try:
                    wait_for(lambda: app.poll() is not None or
                             os.path.realpath(f"/proc/{app.pid}/exe") == program, LIMIT, f"{what}: fogloom")
                    if app.poll() is not None:
                        raise Failure(f"{what}: ended with status {app.poll()}: {app.stderr.read()!r}")
                    check(arguments(app.pid) == expected, f"{what}: fogloom {arguments(app.pid)}, not {expected}")
                    wait_for(lambda: takes_sigterm(app.pid), LIMIT, f"{what}: fogloom to take SIGTERM over")
                    app.send_signal(signal.SIGTERM)
                    rc = app.wait(timeout=LIMIT)
                    out, err = app.stdout.read(), app.stderr.read()
                    check(rc == -signal.SIGTERM and out == b"" and err == b"",
                          f"{what}: status {rc}, stdout {out!r}, stderr {err!r}")
                finally:
                    if app.poll() is None:
                        app.kill()
                        app.wait()
        finally:
            display.close()


@SCENARIOS("daemon")
def scenario_daemon(args):
    """xscreensaver, with Fogloom its one display mode, blanks the screen when told to and runs
    the launcher in its own window: the screen shows grey shapes on black, centred, that
    change. Told to deactivate, it ends Fogloom (status 0) and the screen is as before; told
    to exit, it ends (status 0) with no fogloom left running."""
    adopt_orphans()
    with installed(args) as prefix:
        hack, program = os.path.join(prefix, HACK), os.path.realpath(os.path.join(prefix, "bin", "fogloom"))
        # A package's launcher is found as xscreensaver finds every hack, by its name in the
        # folder of hacks; any other is named by its path (an installed package's would come first).
        name = "fogloom" if os.path.dirname(hack) == SYSTEM_HACKS else hack
        check(fogloom_processes(program) == [], f"{program} runs already")
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, 0o755)
            user = User(folder, f"{name} --demo --hold 1")
            display = Display()
            log_path = os.path.join(folder, "xscreensaver.log")
            daemon = None
            try:
                with open(log_path, "w") as log:
                    daemon = subprocess.Popen(user.command(display.name, "xscreensaver", "-no-splash", "-verbose"),
                                              stdout=log, stderr=subprocess.STDOUT)

                def ask(option):
                    return subprocess.run(user.command(display.name, "xscreensaver-command", option),
                                          capture_output=True, text=True, timeout=20)

                def said():
                    return tail(read_log(log_path))

                wait_for(lambda: daemon.poll() is None and ask("-version").returncode == 0, LIMIT,
                         "xscreensaver to answer")
                before = display.dump()
                check(ask("-activate").returncode == 0, f"xscreensaver-command -activate failed:\n{said()}")
                try:
                    pid = started(program, "fogloom, started by xscreensaver")
                except Failure as failure:
                    raise Failure(f"{failure}\n{said()}")
                check(arguments(pid) == ["--demo", "--quiet", "--hold", "1"], f"fogloom runs with {arguments(pid)}")
                window = environment(pid).get("XSCREENSAVER_WINDOW", "")
                check(re.fullmatch(r"0x[0-9a-fA-F]+", window), f"XSCREENSAVER_WINDOW is {window!r}")
                info = display.info(window)
                check(info.get("Map State") == "IsViewable" and (info.get("Width"), info.get("Height")) ==
                      tuple(map(str, DESKTOP)), f"xscreensaver's window {window}: {info}")
                wm_class = display.run("xprop", "-id", display.top_level(window), "WM_CLASS")
                check("xscreensaver" in wm_class.lower(), f"the window {window} is not xscreensaver's: {wm_class}")
                check(display.run("xdotool", "search", "--name", "Fogloom", check_rc=False) == "",
                      "a window of fogloom's own")

                shown = shows_shapes(display, None, DESKTOP)
                check_changes(display, None, shown, DESKTOP, "the screen")

                check(ask("-deactivate").returncode == 0, f"xscreensaver-command -deactivate failed:\n{said()}")
                # Ended by xscreensaver's SIGTERM, as its own display modes end.
                status = end_status(pid, "deactivated")
                check(status == -signal.SIGTERM, f"fogloom ended with status {status}:\n{said()}")
                wait_for(lambda: display.dump().pixels == before.pixels, LIMIT, "the screen as it was before")

                check(ask("-exit").returncode == 0, f"xscreensaver-command -exit failed:\n{said()}")
                rc = waited(daemon, "xscreensaver")
                check(rc == 0, f"xscreensaver ended with status {rc}:\n{said()}")
                check(fogloom_processes(program) == [], f"fogloom runs on after xscreensaver: {fogloom_processes(program)}")
                log_text = read_log(log_path)
                check(f"pid {pid}" in log_text, f"xscreensaver's account names no pid {pid}:\n{said()}")
                check("abnormally" not in log_text, f"xscreensaver saw fogloom end abnormally:\n{said()}")
                check(not re.search(r"^fogloom: ", log_text, re.MULTILINE) or
                      re.findall(r"^fogloom: .*$", log_text, re.MULTILINE) ==
                      ["fogloom: the window it drew in is gone; ending"],
                      f"fogloom said: {re.findall(r'^fogloom: .*$', log_text, re.MULTILINE)}")
            finally:
                if daemon is not None and daemon.poll() is None:
                    daemon.kill()
                    daemon.wait()
                for pid in fogloom_processes(program):
                    os.kill(pid, signal.SIGKILL)
                display.close()


@SCENARIOS("settings-preview")
def scenario_settings_preview(args):
    """xscreensaver-settings, with Fogloom's line in ~/.xscreensaver and its settings file in
    xscreensaver's config folder, reads that file, understands every argument of the line,
    and previews Fogloom in its own preview pane: the launcher gets --window-id for that pane,
    which shows grey shapes that change. Closing the settings ends it."""
    adopt_orphans()
    with installed(args) as prefix:
        hack, program = os.path.join(prefix, HACK), os.path.realpath(os.path.join(prefix, "bin", "fogloom"))
        installed_here = os.path.dirname(hack) == SYSTEM_HACKS
        if not installed_here and os.geteuid() != 0:
            # xscreensaver-settings reads settings files from its own config folder alone.
            print(f"skipped: the settings file is not in {SYSTEM_CONFIG}, and only root can lend it one "
                  "(a mount namespace of its own)")
            return
        check(fogloom_processes(program) == [], f"{program} runs already")
        with tempfile.TemporaryDirectory() as folder:
            os.chmod(folder, 0o755)
            user = User(folder, "fogloom --demo --hold 1")
            lend = []
            if not installed_here:
                # The system's folders as they would be with the package installed, seen by the
                # settings alone: every hack and settings file of theirs, and Fogloom's.
                hacks, config = os.path.join(folder, "hacks"), os.path.join(folder, "config")
                os.mkdir(hacks)
                os.mkdir(config)
                for path in glob.glob(os.path.join(SYSTEM_HACKS, "*")):
                    if os.path.basename(path) != "fogloom":
                        os.symlink(path, os.path.join(hacks, os.path.basename(path)))
                os.symlink(hack, os.path.join(hacks, "fogloom"))
                for path in glob.glob(os.path.join(SYSTEM_CONFIG, "*.xml")):
                    shutil.copy(path, config)
                shutil.copy(os.path.join(prefix, SETTINGS), config)
                lend = ["unshare", "--mount", "--propagation", "private", "sh", "-c",
                        'mount --bind "$1" "$2" && mount --bind "$3" "$4" && shift 4 && exec "$@"', "sh",
                        hacks, SYSTEM_HACKS, config, SYSTEM_CONFIG]
            display = Display()
            command = [*lend, *user.command(display.name, "xscreensaver-settings", "--debug")]
            log_path = os.path.join(folder, "settings.log")
            settings = None
            try:
                with open(log_path, "w") as log:
                    settings = subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)

                def said():
                    return tail(read_log(log_path), 25)

                try:
                    pid = started(program, "fogloom in the settings' preview")
                except Failure as failure:
                    raise Failure(f"{failure}\n{said()}")
                log_text = read_log(log_path)
                check(f"reading {SYSTEM_CONFIG}/fogloom.xml" in log_text,
                      f"xscreensaver-settings did not read fogloom.xml:\n{said()}")
                check("WARNING" not in log_text, f"xscreensaver-settings warned:\n{said()}")
                window = environment(pid).get("XSCREENSAVER_WINDOW", "")
                check(re.fullmatch(r"0x[0-9a-fA-F]+", window), f"XSCREENSAVER_WINDOW is {window!r}")
                given = arguments(pid)
                check(given == ["--demo", "--quiet", "--hold", "1", "--window-id", window],
                      f"fogloom runs with {given}, XSCREENSAVER_WINDOW={window}")
                wm_class = display.run("xprop", "-id", display.top_level(window), "WM_CLASS")
                check("xscreensaver-settings" in wm_class, f"the preview's window is not the settings': {wm_class}")
                info = display.info(window)
                check(info.get("Map State") == "IsViewable", f"the preview's window: {info}")
                size = (int(info["Width"]), int(info["Height"]))
                shown = shows_shapes(display, window, size)
                check_changes(display, window, shown, size, "the preview")

                settings.terminate()
                waited(settings, "xscreensaver-settings")
                check(settings.returncode == -signal.SIGTERM, f"xscreensaver-settings ended with {settings.returncode}")
                status = end_status(pid, "the settings closed")
                check(status == 0, f"fogloom ended with status {status}:\n{said()}")
                check(fogloom_processes(program) == [], f"fogloom runs on after the settings: {fogloom_processes(program)}")
            finally:
                if settings is not None and settings.poll() is None:
                    settings.kill()
                    settings.wait()
                for pid in fogloom_processes(program):
                    os.kill(pid, signal.SIGKILL)
                display.close()


def main():
    parser = argparse.ArgumentParser()
    where = parser.add_mutually_exclusive_group(required=True)
    where.add_argument("--install-from", help="a build folder, installed into a temporary prefix")
    where.add_argument("--prefix", help="the prefix of installed files, such as /usr")
    parser.add_argument("--cmake", default="cmake")
    return SCENARIOS.main(parser)


if __name__ == "__main__":
    sys.exit(main())

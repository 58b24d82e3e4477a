#!/usr/bin/env python3
"""End-to-end tests of Fogloom as a screensaver, under Xvfb: the demo drawn in a window that
another program owns (host_window, handed over by --window-id or XSCREENSAVER_WINDOW) or
on the root window, checked pixel for pixel against the picture it saved; and its own
full-screen demo ending when the pointer moves.

    saver_e2e.py --app build/fogloom --host-tool build/tests/e2e/host_window SCENARIO
    saver_e2e.py --list
"""
import argparse
import os
import re
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e  # noqa: E402
import harness  # noqa: E402
from e2e import Dump  # noqa: E402
from harness import LIMIT, Failure, check, wait_for  # noqa: E402

WIDTH, HEIGHT = e2e.WIDTH, e2e.HEIGHT
HOST_BACKGROUND = (0x33, 0x66, 0x99)  # host_window's own colour
DESKTOP = (1920, 1200)
DEMO = ("--demo", "--hold", "60", "--quiet", "--seed", "7")
GONE = "fogloom: the window it drew in is gone; ending\n"
SCENARIOS = harness.Scenarios(timeout=180)


class Display:
    """An Xvfb server of its own, under openbox when `wm` is set."""

    def __init__(self, wm=False, desktop=DESKTOP):
        self.desktop = desktop
        self.xvfb, number = e2e.start_xvfb(desktop)
        self.env = e2e.changed(os.environ, {"DISPLAY": f":{number}", "WAYLAND_DISPLAY": None,
                                            "XSCREENSAVER_WINDOW": None})
        self.wm = None
        try:
            self.wm = e2e.start_openbox(self.env) if wm else None
        except BaseException:
            self.close()
            raise

    def run(self, *args, check_rc=True):
        return e2e.command(self.env, *args, check_rc=check_rc)

    def start(self, app, args, env=None):
        return subprocess.Popen([app, *args], env=dict(self.env, **(env or {})), stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE)

    def dump(self, window=None):
        """The window's pixels (the root window's without one), as the server holds them."""
        where = ["-root"] if window is None else ["-id", str(window)]
        result = subprocess.run(["xwd", *where, "-silent"], env=self.env, capture_output=True, timeout=20)
        check(result.returncode == 0 and result.stdout, f"xwd {' '.join(where)} failed")
        return Dump(result.stdout)

    def top_level(self):
        """The ids of the root window's children: a window the program made would be one."""
        out = self.run("xwininfo", "-root", "-children")
        return {line.split()[0] for line in out.splitlines() if line.strip().startswith("0x")}

    def focus(self):
        return self.run("xdotool", "getwindowfocus", check_rc=False)

    def state(self, window):
        """What the server holds of a window that only its owner may change."""
        info = self.run("xwininfo", "-id", str(window))
        fields = dict(line.strip().partition(":")[::2] for line in info.splitlines() if ":" in line)
        place = tuple(fields[k].strip() for k in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                    "Height", "Map State"))
        names = self.run("xprop", "-id", str(window), "WM_NAME", "_NET_WM_NAME", "WM_ICON_NAME")
        return place, names

    def close(self):
        for process in (self.wm, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait()


class Host:
    """host_window: a window of another program, with a pixmap beside it."""

    def __init__(self, display, tool, width, height, *visual):
        self.process = subprocess.Popen([tool, str(width), str(height), *visual], env=display.env, stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        line = harness.read_line(self.process.stdout, LIMIT, "host_window to show its window").split()
        check(len(line) == 2, f"host_window said {line!r}")
        self.window, self.pixmap = (int(v, 16) for v in line)

    def command(self, text):
        self.process.stdin.write(text + "\n")
        self.process.stdin.flush()
        check(self.process.stdout.readline().strip() == "ok", f"host_window: {text}")

    def close(self):
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(timeout=10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def ended(app, what, timeout=LIMIT):
    """The program's status and stderr once it has ended."""
    try:
        rc = app.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        app.kill()
        app.wait()
        raise Failure(f"{what}: the program did not end within {timeout:g} s")
    out, err = app.stdout.read().decode(errors="replace"), app.stderr.read().decode(errors="replace")
    check(out == "", f"{what}: stdout {out!r}")
    return rc, err


def stop(app):
    if app.poll() is None:
        app.kill()
        app.wait()


def picture_values(path, dump):
    """The saved picture's pixels as the dump's whole values, row by row."""
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                          timeout=60).stdout
    check(len(data) == WIDTH * HEIGHT * 3, f"{path} is not 272 x 480")
    (_, r), (_, g), (_, b) = dump.shifts
    values = [data[i] << r | data[i + 1] << g | data[i + 2] << b for i in range(0, len(data), 3)]
    return [values[y * WIDTH:(y + 1) * WIDTH] for y in range(HEIGHT)]


def shows_picture(display, window, picture_path, size):
    """Whether the window (the root without one) shows the picture exactly: at the largest whole
    scale its size holds, every pixel a block, centred, black all around. Returns None when it
    does, else what differs."""
    width, height = size
    scale = max(1, min(width // WIDTH, height // HEIGHT))
    left, top = (width - WIDTH * scale) // 2, (height - HEIGHT * scale) // 2
    dump = display.dump(window)
    if (dump.width, dump.height) != size:
        return f"a dump of {dump.width}x{dump.height}"
    try:
        e2e.check_black_around(dump, scale, left, top)
        e2e.check_blocks(dump, scale, left, top)
    except Failure as failure:
        return str(failure)
    expected = picture_values(picture_path, dump)
    for y in range(HEIGHT):
        if dump.row(top + scale * y, left, left + WIDTH * scale)[::scale] != expected[y]:
            return f"screen row {y} differs from the saved picture (scale {scale} at {left},{top})"
    return None


def wait_until_shown(display, window, picture_path, size, what, app=None):
    """Waits until the window (the root without one) shows the picture exactly; with `app`,
    a Failure as soon as the program has ended."""
    last = [None]

    def shown():
        if app is not None:
            check(app.poll() is None, f"{what}: the program ended with status {app.poll()}")
        last[0] = shows_picture(display, window, picture_path, size)
        return last[0] is None

    wait_for(shown, LIMIT, lambda: f"{what}: {last[0]}", interval=0.2)


def saved_picture(folder, app):
    """The first picture's PNG, once saved (the demo then holds it for a minute)."""
    def found():
        check(app.poll() is None, f"the program ended early: {app.poll()}")
        names = sorted(os.listdir(folder))
        pngs = [n for n in names if n.endswith(".png")]
        return os.path.join(folder, pngs[0]) if pngs and any(n.endswith(".gif") for n in names) else None
    return wait_for(found, LIMIT, "the first picture to be saved", interval=0.1)


@SCENARIOS("hosted-openbox", wm=True)
@SCENARIOS("hosted")
def scenario_hosted(args, wm=False):
    """The flag (decimal id) and the variable (hex id) each fill a 700 x 600 host at scale 1
    and, once the host makes it 1200 x 1100, at scale 2: the demo's picture exactly, centred
    on black. The host's window keeps its place, title, mapping and the keyboard focus; no
    window of the program's own appears. SIGTERM, SIGINT and SIGHUP each end it cleanly, the
    window left as it was and nothing said, and then by that signal, as a screensaver
    framework expects. --root draws on the root window."""
    display = Display(wm=wm)
    try:
        ways = (
            ("--window-id in decimal, ended by SIGTERM", lambda h: ([*DEMO, "--window-id", str(h.window)], {}),
             signal.SIGTERM),
            ("XSCREENSAVER_WINDOW in hex, ended by SIGINT", lambda h: (list(DEMO), {"XSCREENSAVER_WINDOW": hex(h.window)}),
             signal.SIGINT),
        )
        for what, command, end in ways:
            host = Host(display, args.host_tool, 700, 600)
            app = None
            try:
                before = display.state(host.window)
                top_level, focus = display.top_level(), display.focus()
                arguments, env = command(host)
                with tempfile.TemporaryDirectory() as folder:
                    app = display.start(args.app, [*arguments, "--save", folder], env)
                    picture = saved_picture(folder, app)
                    wait_until_shown(display, host.window, picture, (700, 600), f"{what}: the picture at 700 x 600")
                    check(display.state(host.window) == before, f"{what}: the host's window changed: "
                          f"{display.state(host.window)} after {before}")
                    check(display.top_level() == top_level, f"{what}: a new top-level window appeared")
                    check(display.focus() == focus, f"{what}: the keyboard focus moved")
                    check(display.run("xdotool", "search", "--name", "Fogloom", check_rc=False) == "",
                          f"{what}: a window of the program's own")

                    host.command("size 1200 1100")
                    wait_until_shown(display, host.window, picture, (1200, 1100), f"{what}: the picture at 1200 x 1100")
                    resized = display.state(host.window)
                    check(resized[0][2:4] == ("1200", "1100"), f"{what}: host {resized}")
                    last = display.dump(host.window).pixels

                    app.send_signal(end)
                    rc, err = ended(app, what)
                    check(rc == -end and err == "", f"{what}: status {rc}, stderr {err!r}")
                    check(display.state(host.window) == resized, f"{what}: the host's window changed at the end")
                    check(display.dump(host.window).pixels == last, f"{what}: the window was not left as it was")
                    check(display.focus() == focus, f"{what}: the keyboard focus moved")
            finally:
                if app is not None:
                    stop(app)
                host.close()

        what = "--root, ended by SIGHUP"
        with tempfile.TemporaryDirectory() as folder:
            app = display.start(args.app, [*DEMO, "--root", "--save", folder])
            try:
                picture = saved_picture(folder, app)
                wait_until_shown(display, None, picture, display.desktop, f"{what}: the picture on the root window")
                app.send_signal(signal.SIGHUP)
                rc, err = ended(app, what)
                check(rc == -signal.SIGHUP and err == "", f"{what}: status {rc}, stderr {err!r}")
            finally:
                stop(app)
    finally:
        display.close()


def resident_kb(app):
    with open(f"/proc/{app.pid}/status") as f:
        return next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))


def shrunk_picture(path, width, height):
    """The picture as a window of width x height smaller than it shows it: its shape kept, as
    large as fits, centred; each pixel the rounded average of the picture's pixels that its
    box covers in part or whole. Returns (left, top, rows of (r, g, b))."""
    data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                          timeout=60).stdout
    if width * HEIGHT <= height * WIDTH:
        w, h = width, HEIGHT * width // WIDTH
    else:
        w, h = WIDTH * height // HEIGHT, height
    w, h = max(1, min(w, width)), max(1, min(h, height))

    def box(at, size, count):
        return at * size // count, -(-(at + 1) * size // count)

    rows = []
    for y in range(h):
        y0, y1 = box(y, HEIGHT, h)
        row = []
        for x in range(w):
            x0, x1 = box(x, WIDTH, w)
            sums = [0, 0, 0]
            for sy in range(y0, y1):
                base = (sy * WIDTH) * 3
                for sx in range(x0, x1):
                    for c in range(3):
                        sums[c] += data[base + sx * 3 + c]
            n = (y1 - y0) * (x1 - x0)
            row.append(tuple((v + n // 2) // n for v in sums))
        rows.append(row)
    return (width - w) // 2, (height - h) // 2, rows


def shows_shrunk(display, window, expected, size):
    """None when the window shows `expected` (from shrunk_picture) exactly, black around it."""
    left, top, rows = expected
    dump = display.dump(window)
    if (dump.width, dump.height) != size:
        return f"a dump of {dump.width}x{dump.height}"
    for y in range(dump.height):
        for x in range(dump.width):
            inside = left <= x < left + len(rows[0]) and top <= y < top + len(rows)
            want = rows[y - top][x - left] if inside else (0, 0, 0)
            if dump.pixel(x, y) != want:
                return f"pixel {x},{y} is {dump.pixel(x, y)}, not {want}"
    return None


@SCENARIOS("host-sizes")
def scenario_host_sizes(args):
    """Windows of every size and kind show the picture. Smaller than the screen (a settings
    dialog's preview of 152 x 112, a narrow 200 x 600): the whole picture shrunk to fit,
    averaged, centred on black. A 32-bit window with alpha: every pixel opaque. A wall of
    7680 x 4320, and the largest window X11 has (32767 x 32767): memory for the picture at
    8x alone, given back when the window shrinks to 300 x 500. A display server that stops
    answering: SIGTERM still ends the program, by that signal, without waiting for it."""
    display = Display()
    try:
        def drawn_black(host):
            """Whether the host's window, as far as the screen shows it, is black: the program
            has drawn in it at its size, the picture lying beyond the screen. After each change
            of size the server fills the window with the host's own colour again."""
            left, top = (int(v) for v in display.state(host.window)[0][:2])
            dump = display.dump()
            return all(dump.pixel(x, y) == (0, 0, 0)
                       for y in range(top, display.desktop[1], 16) for x in range(left, display.desktop[0], 16))

        def run_in(width, height, what, visual=()):
            host = Host(display, args.host_tool, width, height, *visual)
            folder = tempfile.TemporaryDirectory()
            app = display.start(args.app, [*DEMO, "--window-id", str(host.window), "--save", folder.name])
            return host, folder, app, saved_picture(folder.name, app)

        for width, height in ((152, 112), (200, 600)):
            what = f"a {width} x {height} window"
            host, folder, app, picture = run_in(width, height, what)
            try:
                expected = shrunk_picture(picture, width, height)
                last = [None]

                def shown():
                    last[0] = shows_shrunk(display, host.window, expected, (width, height))
                    return last[0] is None
                wait_for(shown, LIMIT, lambda: f"{what}: {last[0]}", interval=0.2)
                app.send_signal(signal.SIGTERM)
                rc, err = ended(app, what)
                check(rc == -signal.SIGTERM and err == "", f"{what}: status {rc}, stderr {err!r}")
            finally:
                stop(app)
                host.close()
                folder.cleanup()

        what = "a 300 x 500 ARGB window"
        host, folder, app, picture = run_in(300, 500, what, ("argb",))
        try:
            wait_until_shown(display, host.window, picture, (300, 500), what)
            dump = display.dump(host.window)
            values = struct.unpack_from(f"{dump.order}{dump.bytes_per_line // 4 * dump.height}I", dump.pixels)
            see_through = sum(1 for v in values if v >> 24 != 0xFF)
            check(see_through == 0, f"{what}: {see_through} pixels are not opaque")
        finally:
            stop(app)
            host.close()
            folder.cleanup()

        what = "a 7680 x 4320 window"
        # Under a sanitizer the resident memory is mostly its shadow of the program's: the
        # window is still drawn in, shrunk and grown, and the figures are only shown.
        sanitized = os.environ.get("FOGLOOM_SANITIZED")
        host, folder, app, picture = run_in(7680, 4320, what)
        try:
            wait_for(lambda: drawn_black(host), LIMIT, f"{what}: black on the screen's part of it")
            wall = resident_kb(app)
            # The picture at 8x is 2176 x 3840 pixels, 33 MB; the window's 132 MB are not kept.
            check(sanitized or wall < 100_000, f"{what}: {wall} kB resident")
            host.command("size 300 500")
            wait_until_shown(display, host.window, picture, (300, 500), f"{what}, shrunk to 300 x 500")
            small = resident_kb(app)
            check(sanitized or small < wall - 25_000,
                  f"{what}: {wall} kB resident, still {small} kB once shrunk to 300 x 500")
            host.command("size 32767 32767")
            wait_for(lambda: app.poll() is not None or drawn_black(host), LIMIT,
                     "32767 x 32767: black on the screen's part of it")
            check(app.poll() is None, f"32767 x 32767: the program ended with {app.poll()}")
            largest = resident_kb(app)
            check(sanitized or largest < 100_000, f"32767 x 32767: {largest} kB resident")
            print(f"resident: {wall} kB at 7680 x 4320, {small} kB at 300 x 500, {largest} kB at 32767 x 32767"
                  + (f" (under the {sanitized} sanitizer: not judged)" if sanitized else ""))
            app.send_signal(signal.SIGTERM)
            rc, err = ended(app, what)
            check(rc == -signal.SIGTERM and err == "", f"{what}: status {rc}, stderr {err!r}")
        finally:
            stop(app)
            host.close()
            folder.cleanup()

        what = "a display server that stopped answering"
        host, folder, app, picture = run_in(700, 600, what)
        try:
            wait_until_shown(display, host.window, picture, (700, 600), what)
            display.xvfb.send_signal(signal.SIGSTOP)
            try:
                time.sleep(0.5)  # the program's next requests go unanswered meanwhile
                app.send_signal(signal.SIGTERM)
                rc, err = ended(app, what)
                check(rc == -signal.SIGTERM and err == "", f"{what}: status {rc}, stderr {err!r}")
            finally:
                display.xvfb.send_signal(signal.SIGCONT)
        finally:
            stop(app)
            host.close()
            folder.cleanup()
    finally:
        display.close()


def connected_socket(pid):
    """Whether the process holds a socket: with the server stopped, its connection is made
    (the system takes it on the server's behalf) and it waits there for the server's answer."""
    folder = f"/proc/{pid}/fd"
    for name in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, name)).startswith("socket:"):
                return True
        except FileNotFoundError:
            pass
    return False


@SCENARIOS("stalled-connect")
def scenario_stalled_connect(args):
    """A display server that stopped answering before the program connected (a stopped Xvfb,
    as a server held by another client's grab behaves): while the program waits in its
    connection, each ending signal ends it, drawn in another program's window (--window-id,
    XSCREENSAVER_WINDOW, --root: by that signal, nothing said) and in a window of its own
    (by that signal, after its one line)."""
    display = Display()
    host = Host(display, args.host_tool, 700, 600)
    try:
        cases = (
            ("--window-id, SIGTERM", [*DEMO, "--window-id", str(host.window)], {}, signal.SIGTERM, ""),
            ("XSCREENSAVER_WINDOW, SIGINT", list(DEMO), {"XSCREENSAVER_WINDOW": hex(host.window)}, signal.SIGINT, ""),
            ("--root, SIGHUP", [*DEMO, "--root"], {}, signal.SIGHUP, ""),
            ("a window of its own, SIGTERM", list(DEMO), {}, signal.SIGTERM, "fogloom: stopped by SIGTERM\n"),
        )
        display.xvfb.send_signal(signal.SIGSTOP)
        try:
            for what, arguments, env, end, said in cases:
                app = display.start(args.app, arguments, env)
                try:
                    wait_for(lambda: app.poll() is not None or (e2e.takes_sigterm(app.pid) and connected_socket(app.pid)),
                             LIMIT, f"{what}: the program waiting in its connection to the stopped server")
                    check(app.poll() is None, f"{what}: the program ended with status {app.poll()} before the signal")
                    app.send_signal(end)
                    rc, err = ended(app, what)
                    check(rc == -end and err == said, f"{what}: status {rc}, stderr {err!r}")
                finally:
                    stop(app)
        finally:
            display.xvfb.send_signal(signal.SIGCONT)
    finally:
        host.close()
        display.close()


@SCENARIOS("host-destroyed")
def scenario_host_destroyed(args):
    """The host destroying its window, while a picture grows and while one is held: one line,
    status 0."""
    display = Display()
    try:
        for what, hold in (("while a picture grows", False), ("while a picture is held", True)):
            host = Host(display, args.host_tool, 700, 600)
            app = None
            try:
                with tempfile.TemporaryDirectory() as folder:
                    app = display.start(args.app, [*DEMO, "--window-id", hex(host.window), "--save", folder])
                    if hold:
                        saved_picture(folder, app)
                    else:
                        # Black around the picture: the program has drawn in the window.
                        wait_for(lambda: display.dump(host.window).pixel(0, 0) == (0, 0, 0), LIMIT,
                                 f"{what}: the first drawing")
                    host.command("destroy")
                    rc, err = ended(app, what)
                    check(rc == 0 and err == GONE, f"{what}: status {rc}, stderr {err!r}")
            finally:
                if app is not None:
                    stop(app)
                host.close()
    finally:
        display.close()


@SCENARIOS("host-unmapped")
def scenario_host_unmapped(args):
    """A host that takes its window off the screen (a settings dialog hiding its preview) and
    makes it larger meanwhile, then shows it again: the picture is there again at once, at
    the new size's scale, exactly as if the window had never gone."""
    display = Display()
    host = Host(display, args.host_tool, 700, 600)
    app = None
    try:
        with tempfile.TemporaryDirectory() as folder:
            app = display.start(args.app, [*DEMO, "--window-id", hex(host.window), "--save", folder])
            picture = saved_picture(folder, app)
            wait_until_shown(display, host.window, picture, (700, 600), "before the host is unmapped")
            host.command("unmap")
            check(display.state(host.window)[0][4] == "IsUnMapped", f"the host is {display.state(host.window)}")
            host.command("size 1200 1100")
            time.sleep(0.5)  # a while unmapped, at the new size, before the host shows it again
            host.command("map")
            wait_until_shown(display, host.window, picture, (1200, 1100), "once the host is mapped again", app)
    finally:
        if app is not None:
            stop(app)
        host.close()
        display.close()


@SCENARIOS("bad-hosts")
def scenario_bad_hosts(args):
    """No such window, or a pixmap's id: one line, status 2, nothing drawn and no window of
    its own. The places to draw without --demo, or with an id that is no number: a usage
    error, status 2. XSCREENSAVER_WINDOW without --demo leaves the classic program as it is."""
    display = Display()
    host = Host(display, args.host_tool, 300, 200)
    try:
        top_level = display.top_level()
        nowhere = 0x1FE00001  # the id of a client that is not connected
        untouched = {HOST_BACKGROUND}
        refused = (
            ("a pixmap", [*DEMO, "--window-id", hex(host.pixmap)], {}, f"fogloom: {hex(host.pixmap)} is not a window\n"),
            ("a pixmap, in decimal", [*DEMO, "--window-id", str(host.pixmap)], {},
             f"fogloom: {hex(host.pixmap)} is not a window\n"),
            ("no such window", [*DEMO, "--window-id", hex(nowhere)], {}, f"fogloom: there is no window {hex(nowhere)}\n"),
            ("window 0", [*DEMO, "--window-id", "0"], {}, "fogloom: there is no window 0x0\n"),
            ("no such window in XSCREENSAVER_WINDOW", list(DEMO), {"XSCREENSAVER_WINDOW": str(nowhere)},
             f"fogloom: there is no window {hex(nowhere)}\n"),
            ("XSCREENSAVER_WINDOW no number", list(DEMO), {"XSCREENSAVER_WINDOW": "screen"},
             "fogloom: XSCREENSAVER_WINDOW holds no window id: 'screen'\n"),
        )
        for what, arguments, env, expected in refused:
            rc, err = ended(display.start(args.app, arguments, env), what)
            check(rc == 2 and err == expected, f"{what}: status {rc}, stderr {err!r}")
            check(display.top_level() == top_level, f"{what}: a window appeared")
            dump = display.dump(host.window)
            check({dump.pixel(x, y) for y in range(0, 200, 10) for x in range(0, 300, 10)} == untouched,
                  f"{what}: something was drawn in the host's window")

        usage = (
            ("--window-id without --demo", ["--window-id", hex(host.window)],
             "fogloom: --window-id needs --demo: the menus need a keyboard of their own"),
            ("--root without --demo", ["--root"], "fogloom: --root needs --demo: the menus need a keyboard of their own"),
            ("an id that is no number", ["--demo", "--window-id", "0xZZ"],
             "fogloom: --window-id takes a window id, decimal or 0x hexadecimal, not '0xZZ'"),
        )
        for what, arguments, expected in usage:
            rc, err = ended(display.start(args.app, arguments), what)
            lines = err.splitlines()
            check(rc == 2 and lines[:1] == [expected] and lines[1:2] and lines[1].startswith("usage: fogloom "),
                  f"{what}: status {rc}, stderr {err!r}")

        # Only the demo reads the variable: without options the program opens its own window.
        classic = display.start(args.app, [], {"XSCREENSAVER_WINDOW": hex(host.window), "SDL_AUDIODRIVER": "none"})
        try:
            wait_for(lambda: classic.poll() is None and
                     display.run("xdotool", "search", "--onlyvisible", "--name", "Fogloom", check_rc=False).strip(),
                     10, "the classic program's own window")
            dump = display.dump(host.window)
            check({dump.pixel(x, y) for y in range(0, 200, 10) for x in range(0, 300, 10)} == untouched,
                  "the classic program drew in the host's window")
        finally:
            stop(classic)
    finally:
        host.close()
        display.close()


@SCENARIOS("readme-example")
def scenario_readme_example(args):
    """The README's screensaver line, run as written with the host's window id in it, draws
    the pictures in the host centred on black at scale 1, and SIGTERM ends it.
    --help and the manual page give the same line."""
    with open(os.path.join(e2e.ROOT, "README.md"), encoding="utf-8") as f:
        lines = [line.strip() for line in f if line.startswith("XSCREENSAVER_WINDOW=")]
    check(len(lines) == 1, f"{len(lines)} example lines in the README")
    example = lines[0]
    help_text = subprocess.run([args.app, "--help"], capture_output=True, text=True, timeout=20).stdout
    check(example in (line.strip() for line in help_text.splitlines()),
          f"--help does not give the README's line {example!r}")
    with open(os.path.join(e2e.ROOT, "packaging", "fogloom.6.in"), encoding="utf-8") as f:
        manual = f.read().replace("\\-", "-")
    check(example in manual.splitlines(), f"the manual page does not give the README's line {example!r}")

    display = Display()
    host = Host(display, args.host_tool, 700, 600)
    try:
        line = re.sub(r"XSCREENSAVER_WINDOW=0x[0-9a-f]+", f"XSCREENSAVER_WINDOW={hex(host.window)}", example)
        check(line != example, "the example names no window id")
        env = dict(display.env, PATH=os.path.dirname(os.path.abspath(args.app)) + os.pathsep + os.environ["PATH"])
        app = subprocess.Popen(["sh", "-c", "exec env " + line], env=env, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
        try:
            left, top = (700 - WIDTH) // 2, (600 - HEIGHT) // 2

            def drawn():
                check(app.poll() is None, f"the example ended: {app.poll()}")
                dump = display.dump(host.window)
                try:
                    e2e.check_black_around(dump, 1, left, top)
                except Failure:
                    return False
                greys = {dump.pixel(left + x, top + y) for y in range(0, HEIGHT, 3) for x in range(0, WIDTH, 3)}
                return all(r == g == b for r, g, b in greys) and len(greys) > 10

            wait_for(drawn, LIMIT, "grey shapes centred on black in the host's window", interval=0.2)
            app.send_signal(signal.SIGTERM)
            rc, err = ended(app, "the example")
            check(rc == -signal.SIGTERM and err == "", f"status {rc}, stderr {err!r}")
        finally:
            stop(app)
    finally:
        host.close()
        display.close()


@SCENARIOS("pointer-ends-fullscreen-openbox", wm=True)
@SCENARIOS("pointer-ends-fullscreen")
def scenario_pointer_ends_fullscreen(args, wm=False):
    """--fullscreen --demo: a pointer jitter of a pixel or two leaves the show running; moving
    the mouse further ends it with status 0."""
    desktop = (1024, 768)
    view = (1, (desktop[0] - WIDTH) // 2, (desktop[1] - HEIGHT) // 2)
    session = e2e.Session(args.app, "", args=("--fullscreen", "--demo", "--hold", "2", "--quiet"), wm=wm,
                          desktop=desktop, view=view)
    try:
        window = session.window()
        first = e2e.sample(e2e.picture_finished(session, window))
        for dx, dy in ((1, 0), (-1, 1), (2, 0), (-2, -1), (0, 2), (1, -2)):
            session.run("xdotool", "mousemove_relative", "--", str(dx), str(dy))
            time.sleep(0.1)  # a hand resting on the mouse, a moment between its twitches

        def running(what):
            check(session.app.poll() is None, f"{what}: status {session.app.poll()}")

        # The next picture, begun and finished after the jitter: the show looked at the pointer
        # all along, and the jitter was no move.
        wait_for(lambda: session.app.poll() is not None or
                 (shot := session.shot(window)) is not None and e2e.sample(shot) != first,
                 LIMIT, "the next picture after the jitter")
        running("a jitter ended the show")
        e2e.picture_finished(session, window)
        running("a jitter ended the show, a picture later")
        check(session.windows() == [window], f"the show's window went: windows {session.windows()}, not {window}")
        session.run("xdotool", "mousemove_relative", "--", "40", "0")
        rc = session.ended("moving the mouse 40 pixels")
        check(rc == 0, f"exit status {rc}")
    finally:
        session.finish()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--host-tool", required=True)
    return SCENARIOS.main(parser)


if __name__ == "__main__":
    sys.exit(main())

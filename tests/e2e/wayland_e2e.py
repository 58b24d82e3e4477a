#!/usr/bin/env python3
"""End-to-end tests under Wayland: the real program as a client of weston, which runs with its
X11 backend in Xvfb (its headless backend crashes inside SDL_Init with the SDL of Debian 12).
Windows are found in weston's own scene graph (weston-debug), pixels are read from the X
window weston paints its output into, keys are X key events that weston passes on.

    wayland_e2e.py --app build/fogloom SCENARIO
    wayland_e2e.py --list
"""
import argparse
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e  # noqa: E402
import harness  # noqa: E402
from e2e import HEIGHT, TITLE, WIDTH, picture_finished  # noqa: E402
from harness import LIMIT, Failure, check, wait_for  # noqa: E402

SOCKET = "fogloom-e2e"
SPARE = 64
SCENARIOS = harness.Scenarios(timeout=120)
# A top-level window in the scene graph: its surface, title, application and place.
TOPLEVEL = re.compile(r"View \d+ \(role xdg_toplevel, PID \d+, surface ID (\d+), top-level window '(.*)' of (\S+), "
                      r"0x[0-9a-f]+\):\n\s+position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")


class Toplevel:
    def __init__(self, match):
        self.surface = int(match[1])
        self.title = match[2]
        self.app_id = match[3]
        x, y, right, bottom = (int(match[i]) for i in range(4, 8))
        self.place = (x, y, right - x, bottom - y)


CURSOR = re.compile(r"View \d+ \(role wl_pointer-cursor, [^\n]*\n\s+position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)")


class WaylandSession:
    """Xvfb, weston on it, and the program as weston's client with no X display of its own.

    `before` is called with the session once weston answers, before the program starts."""

    def __init__(self, app, args=(), desktop=e2e.DESKTOP, extra_env=None, before=None):
        self.desktop = desktop
        self.view = (1, 0, 0)
        self.app = None
        self.weston = None
        self.xvfb = None
        self.runtime = tempfile.mkdtemp(prefix="fogloom-wayland-")
        try:
            self.start(app, args, desktop, extra_env, before)
        except BaseException:
            self.close()
            raise

    def start(self, app, args, desktop, extra_env, before):
        os.chmod(self.runtime, 0o700)
        # The X screen is wider than weston's output: the pointer waits beside it.
        self.xvfb, number = e2e.start_xvfb((desktop[0] + SPARE, desktop[1]))
        self.x_env = dict(os.environ, DISPLAY=f":{number}", XDG_RUNTIME_DIR=self.runtime)
        self.x_env.pop("WAYLAND_DISPLAY", None)
        self.weston = subprocess.Popen(
            ["weston", "--backend=x11-backend.so", f"--socket={SOCKET}", f"--width={desktop[0]}",
             f"--height={desktop[1]}", "--idle-time=0", "--debug"],
            env=self.x_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.wayland_env = {k: v for k, v in self.x_env.items() if k != "DISPLAY"}
        self.wayland_env.update(WAYLAND_DISPLAY=SOCKET, SDL_VIDEODRIVER="wayland")
        wait_for(lambda: self.running() and "Output 0" in self.scene_graph(), LIMIT, "weston to answer")
        self.output = wait_for(self.output_window, LIMIT, "weston's output window")
        # Weston draws its cursor where the pointer left its output: over the panel, where no
        # window of the program goes but a fullscreen one.
        self.x("xdotool", "mousemove", "8", "8")
        wait_for(lambda: all(v < 16 for v in self.cursor()[:2]), LIMIT, "weston's cursor over the panel")
        self.x("xdotool", "mousemove", str(desktop[0] + SPARE // 2), "10")
        self.x("xdotool", "windowfocus", "--sync", str(self.output))
        if before is not None:
            before(self)
        self.app = subprocess.Popen([app, *args], env=e2e.changed(self.wayland_env, extra_env),
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def running(self):
        check(self.weston.poll() is None, f"weston ended with status {self.weston.poll()}")
        return True

    def close(self):
        for process in (self.app, self.weston, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                try:
                    process.wait(timeout=10)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.runtime, ignore_errors=True)

    def stderr_text(self):
        text = self.app.stderr.read().decode(errors="replace")
        self.app.stderr.close()
        return text

    def output_window(self):
        result = subprocess.run(["xdotool", "search", "--class", "^Weston Compositor$"], env=self.x_env,
                                capture_output=True, text=True, timeout=20)
        return int(result.stdout.split()[0]) if result.stdout.split() else None

    def x(self, *args):
        result = subprocess.run(args, env=self.x_env, capture_output=True, timeout=20)
        if result.returncode != 0:
            raise Failure(f"{' '.join(args)} failed: {result.stderr.decode(errors='replace').strip()}")
        return result.stdout

    def key(self, *keys):
        """Types `keys` one after another, a moment apart as a person types them."""
        for k in keys:
            self.x("xdotool", "key", k)
            time.sleep(0.05)

    def scene_graph(self):
        """What weston holds: its outputs and the views on them, with their places and titles."""
        try:
            result = subprocess.run(["weston-debug", "scene-graph"], env=self.wayland_env, capture_output=True,
                                    timeout=10)
        except subprocess.TimeoutExpired:
            return ""
        return result.stdout.decode(errors="replace")

    def toplevels(self):
        return [Toplevel(m) for m in TOPLEVEL.finditer(self.scene_graph())]

    def window(self, size=(WIDTH, HEIGHT), timeout=LIMIT):
        """The program's one top-level window once it has `size`."""
        def find():
            check(self.app.poll() is None, f"the program ended early with status {self.app.poll()}")
            found = [t for t in self.toplevels() if t.app_id == "fogloom"]
            if len(found) == 1 and found[0].place[2:] == size:
                return found[0]
            return None
        return wait_for(find, timeout, lambda: f"the program's window, {size[0]} x {size[1]}, in weston's scene graph "
                                               f"(it holds {[(t.app_id, t.place) for t in self.toplevels()]})",
                        interval=0.2)

    def ended(self, what, timeout=LIMIT):
        """The program's exit status once it has ended; a Failure when it still runs after
        `timeout` seconds."""
        try:
            return self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program still runs {timeout:g} s after {what}")

    def cursor(self):
        """Where weston draws the pointer into its output: (left, top, right, bottom), right and
        bottom excluded; an empty area when it draws none."""
        found = CURSOR.search(self.scene_graph())
        return tuple(int(v) for v in found.groups()) if found else (0, 0, 0, 0)

    def dump(self):
        """Weston's output as it shows it."""
        result = subprocess.run(["xwd", "-id", str(self.output), "-silent"], env=self.x_env, capture_output=True,
                                timeout=20)
        check(result.returncode == 0 and result.stdout, "xwd of weston's output failed")
        return e2e.Dump(result.stdout)

    def shot(self, window):
        """The screen in `window` as a function (x, y) -> (r, g, b)."""
        dump = self.dump()
        scale, left, top = self.view
        x, y = window.place[:2]
        return lambda px, py: dump.pixel(x + left + scale * px, y + top + scale * py)


def on_shape_menu(session, window):
    shot = session.shot(window)
    return e2e.text_matches(shot, 2, 4, "Please Choose The Shape Type:") and e2e.text_matches(shot, 12, 2, "7. I think")


def on_layer_menu(session, window):
    shot = session.shot(window)
    return e2e.text_matches(shot, 2, 7, "How many shape layers?")


@SCENARIOS("wayland")
def scenario_wayland(args):
    """The program as a Wayland client: its window in the compositor with the exact title and
    size, the menus and a picture in it, one window kept where the compositor placed it across
    every switch between menu and picture, keys from the compositor; a 7 held down before the
    start types nothing; item 7 quits with status 0 and nothing on stderr but the missing sound
    device's notice."""
    def hold_seven(session):
        session.x("xset", "r", "rate", "200", "50")
        session.x("xdotool", "keydown", "7")

    session = WaylandSession(args.app, before=hold_seven)
    try:
        window = session.window()
        check(window.title == TITLE, f"title {window.title!r}")
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
        time.sleep(1.0)  # held on the menu for a second: dozens of repeats
        session.x("xdotool", "keyup", "7")
        # A 3 after the release must bring the layer menu: by then the program has taken every
        # repeat and the release, none of them a 7.
        session.key("3")
        wait_for(lambda: session.app.poll() is not None or on_layer_menu(session, window), LIMIT,
                 "the layer menu after a 3 typed once the 7 held from before the start was released")
        check(session.app.poll() is None, f"the 7 held from before the start ended the program: {session.app.poll()}")
        session.key("1")
        wait_for(lambda: not on_layer_menu(session, window), LIMIT, "the picture in place of the layer menu")
        shot = picture_finished(session, window)
        picture = session.window()
        check((picture.surface, picture.place) == (window.surface, window.place),
              f"the picture's window {picture.surface} at {picture.place}, the menu's {window.surface} at {window.place}")
        check(picture.title == TITLE, f"the picture's title {picture.title!r}")
        greys = {shot(x, y) for y in range(0, HEIGHT, 2) for x in range(0, WIDTH, 2)}
        check(all(r == g == b for r, g, b in greys), "every picture pixel is a neutral grey")
        check(len(greys) > 2, "the picture shows shapes")
        session.key("space")
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the next turn's shape menu")
        menu = session.window()
        check((menu.surface, menu.place) == (window.surface, window.place),
              f"the next menu's window {menu.surface} at {menu.place}, the first's {window.surface} at {window.place}")
        session.key("7")
        rc = session.ended("item 7 of the shape menu")
        err = session.stderr_text()
        check(rc == 0, f"exit status {rc}, stderr {err!r}")
        said = [line for line in err.splitlines() if not line.startswith("fogloom: no sound device")]
        check(said == [], f"stderr {err!r}")
    finally:
        session.close()


def check_output(dump, cursor, scale, left, top):
    """Weston's output, but for the cursor it draws into it (which the pointer, waiting beside
    the output, leaves where it was): black around the screen's area, every scale x scale
    block of it one colour. Returns the screen as a function (x, y) -> (r, g, b)."""
    cx0, cy0, cx1, cy1 = cursor
    right, bottom = left + WIDTH * scale, top + HEIGHT * scale
    blocks = {}
    for y in range(dump.height):
        row = dump.row(y)
        for x, value in enumerate(row):
            if cx0 <= x < cx1 and cy0 <= y < cy1:
                continue
            if left <= x < right and top <= y < bottom:
                blocks.setdefault(((x - left) // scale, (y - top) // scale), set()).add(value)
            else:
                check(value == 0, f"pixel {x},{y} is not black around the picture")
    bad = [at for at, values in blocks.items() if len(values) != 1]
    check(not bad, f"blocks of more than one colour at screen pixels {bad[:5]}")

    def screen(x, y):
        check((x, y) in blocks, f"screen pixel {x},{y} lies under the cursor")
        (value,) = blocks[(x, y)]
        return tuple((value & mask) >> at for mask, at in dump.shifts)
    return screen


@SCENARIOS("wayland-fullscreen")
def scenario_wayland_fullscreen(args):
    """--fullscreen under Wayland: the window covers the output, the screen at scale 2 in its
    middle on black, for the menu and the picture."""
    desktop = (1280, 1024)
    scale = 2
    left, top = (desktop[0] - scale * WIDTH) // 2, (desktop[1] - scale * HEIGHT) // 2
    session = WaylandSession(args.app, args=("--fullscreen",), desktop=desktop)
    session.view = (scale, left, top)
    try:
        first = None
        for what in ("the menu", "the picture"):
            window = session.window(size=desktop)
            check(window.place == (0, 0, *desktop), f"{what}: the window is at {window.place}")
            # One window across the switch.
            first = first or window
            check(window.surface == first.surface, f"{what}: the window {window.surface}, not {first.surface}")
            if what == "the menu":
                wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
            else:
                wait_for(lambda: not on_layer_menu(session, window), LIMIT, "the picture in place of the layer menu")
                picture_finished(session, window)
            screen = check_output(session.dump(), session.cursor(), scale, left, top)
            if what == "the menu":
                e2e.check_menu_cells(screen)
                session.key("3")
                wait_for(lambda: on_layer_menu(session, window), LIMIT, "the layer menu")
                session.key("1")
        session.key("space")
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the next turn's shape menu")
        session.key("7")
        check(session.ended("item 7 of the shape menu") == 0, "exit status after item 7")
    finally:
        session.close()


@SCENARIOS("wayland-demo-pointer")
def scenario_wayland_demo_pointer(args):
    """--fullscreen --demo under Wayland, a screensaver of its own: the pointer rests where
    weston last had it, which the program first learns when its window comes under it; that
    is no move, and the demo goes on. Moving the pointer over the window then ends the demo,
    status 0."""
    desktop = (1280, 1024)
    scale = 2
    session = WaylandSession(args.app, args=("--fullscreen", "--demo", "--quiet", "--seed", "7"), desktop=desktop)
    session.view = (scale, (desktop[0] - scale * WIDTH) // 2, (desktop[1] - scale * HEIGHT) // 2)
    try:
        window = session.window(size=desktop)

        def shoot():
            if session.app.poll() is not None:
                raise Failure(f"the demo ended by itself: status {session.app.poll()}, "
                              f"stderr {session.stderr_text()!r}")
            return session.shot(window)

        # The first picture drawn to its end, the pointer resting where it was all along: the
        # demo looked for a move throughout, and saw none.
        e2e.settled(shoot)
        shoot()
        for step in range(1, 6):
            session.x("xdotool", "mousemove", str(100 + 40 * step), "300")
            time.sleep(0.05)  # a hand moving the mouse, a step at a time
        rc = session.ended("the pointer moved over the window")
        check(rc == 0, f"moving the pointer: status {rc}, stderr {session.stderr_text()!r}")
    finally:
        session.close()


@SCENARIOS("wayland-scale")
def scenario_wayland_scale(args):
    """--scale 2 under Wayland, found with no video driver asked for (WAYLAND_DISPLAY set, no
    DISPLAY): a 544 x 960 window, every screen pixel a 2 x 2 block."""
    scale = 2
    session = WaylandSession(args.app, args=("--scale", str(scale)), desktop=(1280, 1024),
                             extra_env={"SDL_VIDEODRIVER": None})
    session.view = (scale, 0, 0)
    try:
        window = session.window(size=(WIDTH * scale, HEIGHT * scale))
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
        dump = session.dump()
        x, y = window.place[:2]
        e2e.check_blocks(dump, scale, x, y)
        e2e.check_menu_cells(lambda px, py: dump.pixel(x + scale * px, y + scale * py))
        session.key("7")
        check(session.ended("item 7 of the shape menu") == 0, "exit status after item 7")
    finally:
        session.close()


@SCENARIOS("wayland-messages")
def scenario_wayland_messages(args):
    """Where the window can't be shown under Wayland, one line says why and the status is 1:
    no compositor, no surface for the window, the compositor gone while the program runs. SDL
    trying its Wayland driver on its way through a list (as after X11's failed) leaves
    libwayland's own complaint unsaid."""
    runtime = tempfile.mkdtemp(prefix="fogloom-wayland-")
    try:
        env = {k: v for k, v in os.environ.items() if k != "DISPLAY"}
        env.update(XDG_RUNTIME_DIR=runtime, WAYLAND_DISPLAY="fogloom-nowhere", SDL_VIDEODRIVER="wayland")
        result = subprocess.run([args.app], env=env, capture_output=True, text=True, timeout=20)
        check((result.returncode, result.stderr) ==
              (1, 'fogloom: cannot open a window: cannot connect to the Wayland display "fogloom-nowhere"\n'),
              f"no compositor: status {result.returncode}, stderr {result.stderr!r}")
    finally:
        shutil.rmtree(runtime, ignore_errors=True)

    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "XDG_RUNTIME_DIR")}
    env.update(WAYLAND_DISPLAY="fogloom-nowhere", SDL_VIDEODRIVER="nosuch,wayland")
    result = subprocess.run([args.app], env=env, capture_output=True, text=True, timeout=20)
    lines = result.stderr.splitlines()
    check(result.returncode == 1 and len(lines) == 1 and lines[0].startswith("fogloom: cannot open a window: "),
          f"SDL's drivers in turn: status {result.returncode}, stderr {result.stderr!r}")

    session = WaylandSession(args.app, extra_env={"SDL_FRAMEBUFFER_ACCELERATION": "0"})
    try:
        try:
            rc = session.app.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("no window surface: the program still runs, with nothing to show")
        err = session.stderr_text()
        check((rc, err) == (1, 'fogloom: cannot show the window under the video driver "wayland": '
                               'it gives the window no surface to draw on\n'),
              f"no window surface: status {rc}, stderr {err!r}")
    finally:
        session.close()

    session = WaylandSession(args.app)
    try:
        window = session.window()
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
        session.weston.terminate()
        # Generous deadlines: on a loaded machine both take their time.
        try:
            session.weston.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("weston did not end when asked to")
        try:
            rc = session.app.wait(timeout=60)
        except subprocess.TimeoutExpired:
            raise Failure("the program still runs with the compositor gone")
        err = session.stderr_text()
        check((rc, err) == (1, "fogloom: the connection to the display was lost; ending\n"),
              f"compositor gone: status {rc}, stderr {err!r}")
    finally:
        session.close()

    # An X display that turns the program away, beside a compositor: the window goes to the
    # compositor, and Xlib's words about the refusal never reach stderr.
    folder = tempfile.mkdtemp(prefix="fogloom-refusing-")
    server = None
    try:
        authority = os.path.join(folder, "authority")
        e2e.write_authority(authority)
        server, number = e2e.start_xvfb(auth=authority)
        session = WaylandSession(args.app, extra_env={"SDL_VIDEODRIVER": None, "DISPLAY": f":{number}",
                                                      "XAUTHORITY": os.path.join(folder, "none")})
        try:
            window = session.window()
            wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu beside a refusing X display")
            session.key("7")
            rc = session.ended("item 7 of the shape menu")
            err = session.stderr_text()
            said = [line for line in err.splitlines() if not line.startswith("fogloom: no sound device")]
            check((rc, said) == (0, []), f"beside a refusing X display: status {rc}, stderr {err!r}")
        finally:
            session.close()
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(folder, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    return SCENARIOS.main(parser)


if __name__ == "__main__":
    sys.exit(main())

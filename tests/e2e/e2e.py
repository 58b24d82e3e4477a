#!/usr/bin/env python3
"""End-to-end tests: the real program in a real window under Xvfb, driven by real X key
events (xdotool) and checked on screenshots of its window.

    e2e.py --app build/fogloom --close-tool build/tests/e2e/send_close SCENARIO
    e2e.py --list

Each harness here declares its scenarios once, in its own file; --list names them, and
tests/e2e/CMakeLists.txt makes a test of each. The helpers here (the X server, window dumps,
text cells, the menus) serve the other harnesses too.
"""
import argparse
import ctypes
import ctypes.util
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402
from harness import LIMIT, Failure, check, wait_for  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
TITLE = "QEV\u2019s Fogloom \u2014 3"
WIDTH, HEIGHT = 272, 480
DESKTOP = (1024, 768)

# The frame's nine colours as the window shows them.
FRAME_COLOURS = {
    (0xFF, 0xFF, 0xFF), (0xFF, 0xE6, 0xEE), (0xFF, 0xA1, 0xD2), (0xFA, 0x50, 0xA1), (0xE2, 0x69, 0x6D),
    (0xC6, 0xA1, 0x44), (0xA5, 0xEA, 0x18), (0xC6, 0xFF, 0x6D), (0xE6, 0xFF, 0xC2),
}


def load_font():
    glyphs = {}
    with open(os.path.join(ROOT, "kernels", "data", "cp437-8x8.txt"), encoding="ascii") as f:
        for line in f:
            parts = line.split()
            if len(parts) == 9 and parts[0].isdigit():
                glyphs[int(parts[0])] = [int(p, 16) for p in parts[1:]]
    return glyphs


FONT = load_font()


def command(env, *args, check_rc=True):
    """Runs a command on the display of `env`, such as xdotool or xprop; returns its stdout. A
    Failure when it ends with a status other than 0, unless `check_rc` is false, or does not
    end within the limit."""
    try:
        result = subprocess.run(args, env=env, capture_output=True, text=True, timeout=LIMIT)
    except subprocess.TimeoutExpired:
        raise Failure(f"{' '.join(args)} still ran after {LIMIT} s")
    if check_rc and result.returncode != 0:
        raise Failure(f"{' '.join(args)} failed: {result.stderr.strip()}")
    return result.stdout


def changed(env, changes):
    """A copy of `env` with `changes`: a value None removes its variable."""
    env = dict(env)
    for name, value in (changes or {}).items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def takes_sigterm(pid):
    """Whether the process has taken SIGTERM over (blocked, to wait for it, or caught), so that
    it ends as it means to rather than as the signal's default ends it."""
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        fields = dict(line.partition(":")[::2] for line in f)
    return any(int(fields[k], 16) >> (signal.SIGTERM - 1) & 1 for k in ("SigBlk", "SigCgt"))


def start_xvfb(desktop=DESKTOP, auth=None):
    """An X server on a free display, answering clients; returns (process, display number).
    With `auth`, an authority file, it answers only clients that hold one of its cookies.

    -noreset keeps the server from resetting whenever its last client leaves, which would
    turn away a client that connects at that moment. The server names its display on the
    pipe once it answers there."""
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{desktop[0]}x{desktop[1]}x24",
         "-nolisten", "tcp", "-noreset", *(["-auth", auth] if auth else [])],
        pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    try:
        with os.fdopen(read_fd, "rb") as f:
            number = harness.read_line(f, LIMIT, "Xvfb to name its display").strip()
        check(number.isdigit(), f"Xvfb named its display {number!r}")
    except BaseException:
        server.kill()
        server.wait()
        raise
    return server, number


def x11():
    """libX11, for the few requests no command-line tool makes."""
    lib = ctypes.CDLL(ctypes.util.find_library("X11") or "libX11.so.6")
    lib.XOpenDisplay.restype = ctypes.c_void_p
    lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
    lib.XDefaultRootWindow.restype = ctypes.c_ulong
    lib.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
    lib.XCreateSimpleWindow.restype = ctypes.c_ulong
    lib.XCreateSimpleWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                        ctypes.c_uint, ctypes.c_uint, ctypes.c_ulong, ctypes.c_ulong]
    for name in ("XMapWindow", "XDestroyWindow"):
        getattr(lib, name).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    lib.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
    return lib


def map_state(env, window):
    """A window's map state as the X server holds it: IsViewable, IsUnMapped or IsUnviewable."""
    info = command(env, "xwininfo", "-id", str(window), check_rc=False)
    return next((line.split(":", 1)[1].strip() for line in info.splitlines() if "Map State:" in line), "gone")


def start_openbox(env):
    """openbox on the display of `env`, once it shows the windows mapped on it.

    openbox names itself the window manager on the root window (_NET_SUPPORTING_WM_CHECK)
    as it begins, before it has read its settings and theme, and only then handles the
    requests to map windows. A request that comes in between may sit unhandled until the
    server next tells openbox something: the window it maps, the program's own, stays
    unmapped. So it is ready once a window of the harness's own shows: mapped again while it
    does not (each request wakes openbox up to the ones before it), then destroyed."""
    wm = subprocess.Popen(["openbox", "--sm-disable"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def running():
        check(wm.poll() is None, f"openbox ended with status {wm.poll()} on {env['DISPLAY']}")
        return True

    try:
        wait_for(lambda: running() and "window id" in command(env, "xprop", "-root", "_NET_SUPPORTING_WM_CHECK",
                                                               check_rc=False),
                 LIMIT, f"openbox to name itself the window manager of {env['DISPLAY']}")
        lib = x11()
        display = lib.XOpenDisplay(env["DISPLAY"].encode())
        check(display, f"cannot connect to {env['DISPLAY']}")
        try:
            probe = lib.XCreateSimpleWindow(display, lib.XDefaultRootWindow(display), 0, 0, 16, 16, 0, 0, 0)

            def shown():
                running()
                lib.XMapWindow(display, probe)
                lib.XSync(display, 0)
                return map_state(env, probe) == "IsViewable"

            wait_for(shown, LIMIT, lambda: f"openbox to show a window mapped on {env['DISPLAY']} "
                                           f"(it is {map_state(env, probe)})", interval=0.1)
            lib.XDestroyWindow(display, probe)
            lib.XSync(display, 0)
        finally:
            lib.XCloseDisplay(display)
    except BaseException:
        wm.kill()
        wm.wait()
        raise
    return wm


class Session:
    """An Xvfb server with the program running in it, under openbox when `wm` is set.

    `closed` names standard descriptors the program starts without; `stderr` replaces the
    pipe its stderr is read from; `before` is called with the session once the display is up,
    before the program starts."""

    def __init__(self, app, close_tool, extra_env=None, wm=False, closed=(), stderr=subprocess.PIPE,
                 args=(), desktop=DESKTOP, view=(1, 0, 0), before=None):
        self.close_tool = close_tool
        self.desktop = desktop
        self.view = view  # (scale, left, top): where the screen shows in the window
        self.xvfb, number = start_xvfb(desktop)
        self.env = changed(os.environ, {"DISPLAY": f":{number}", "WAYLAND_DISPLAY": None, **(extra_env or {})})
        self.app = self.wm = None
        try:
            self.wm = start_openbox(self.env) if wm else None
            if before is not None:
                before(self)
        except BaseException:
            self.close()
            raise

        def close_descriptors():
            for fd in closed:
                os.close(fd)

        self.app = subprocess.Popen([app, *args], env=self.env, stdout=subprocess.PIPE, stderr=stderr,
                                    preexec_fn=close_descriptors if closed else None)

    def close(self):
        if self.app is not None and self.app.poll() is None:
            self.app.kill()
            self.app.wait()
        for process in (self.wm, self.xvfb):
            if process is not None and process.poll() is None:
                process.terminate()
                process.wait()

    def finish(self):
        """Closes the session, then shows what the program wrote to stderr, if anything."""
        self.close()
        err = self.stderr_text()
        if err.strip():
            print("program's stderr:\n" + err, file=sys.stderr)

    def stderr_text(self):
        """All the program wrote to stderr; the program must have ended."""
        if self.app.stderr is None:
            return ""
        text = self.app.stderr.read().decode(errors="replace")
        self.app.stderr.close()
        self.app.stderr = None
        return text

    def run(self, *args, check_rc=True):
        return command(self.env, *args, check_rc=check_rc)

    def windows(self):
        out = self.run("xdotool", "search", "--onlyvisible", "--name", "Fogloom", check_rc=False)
        return [int(w) for w in out.split()]

    def seen(self):
        """What the display holds of the program's windows, shown or not, and of openbox: for
        a wait that saw no window to say what it saw instead."""
        out = self.run("xdotool", "search", "--name", "Fogloom", check_rc=False)
        held = ", ".join(f"{w} {map_state(self.env, w)}" for w in out.split()) or "none"
        said = f"windows named Fogloom on {self.env['DISPLAY']}: {held}"
        if self.wm is not None:
            said += "; openbox " + ("runs" if self.wm.poll() is None else f"ended with status {self.wm.poll()}")
        return said

    def window(self, timeout=LIMIT):
        """The program's one visible window."""
        def find():
            check(self.app.poll() is None, f"the program ended early: {self.app.poll()} on {self.env['DISPLAY']}")
            found = self.windows()
            return found[-1] if len(found) == 1 else None
        return wait_for(find, timeout, lambda: f"the program's window to show ({self.seen()})")

    def new_window(self, old, timeout=LIMIT):
        """The program's one visible window once it is another than `old`."""
        def find():
            check(self.app.poll() is None, f"the program ended early: {self.app.poll()}")
            found = self.windows()
            return found[-1] if len(found) == 1 and found[-1] != old else None
        return wait_for(find, timeout, lambda: f"a window other than {old} to show, alone ({self.seen()})")

    def ended(self, what, timeout=LIMIT):
        """The program's exit status once it has ended; a Failure naming `what` should have
        ended it when it still runs after `timeout` seconds."""
        try:
            return self.app.wait(timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"the program still runs {timeout:g} s after {what}")

    def geometry(self, window):
        info = self.run("xwininfo", "-id", str(window))
        fields = {}
        for line in info.splitlines():
            if ":" in line:
                key, _, value = line.strip().partition(":")
                fields[key.strip()] = value.strip()
        return (int(fields["Absolute upper-left X"]), int(fields["Absolute upper-left Y"]),
                int(fields["Width"]), int(fields["Height"]))

    def title(self, window):
        return self.run("xdotool", "getwindowname", str(window)).strip()

    def text_property(self, window, name):
        """A window's text property as the X server holds it: (type, bytes), or None."""
        out = self.run("xprop", "-id", str(window), "-f", name, "8x", name).strip()
        head, found, values = out.partition(" = ")
        if not found:
            return None
        kind = head[head.index("(") + 1:head.rindex(")")]
        return kind, bytes(int(v, 16) for v in values.split(", "))

    def shot(self, window):
        """The window's pixels as a function (x, y) -> (r, g, b), read with xwd; None while the
        window can't be read (not mapped yet, or gone)."""
        try:
            result = subprocess.run(["xwd", "-id", str(window), "-silent"], env=self.env,
                                    capture_output=True, timeout=10)
        except subprocess.TimeoutExpired:
            return None
        if result.returncode != 0 or not result.stdout:
            return None
        try:
            return parse_xwd(result.stdout, self.view)
        except Failure:
            # A window caught while it comes or goes in a switch (under openbox, reparented and
            # mapped meanwhile) once gave a dump of another format: not readable yet either. A
            # wait that never reads it fails at its limit, saying what it saw.
            return None

    def dump(self, window):
        """The window's whole dump, as it is."""
        try:
            result = subprocess.run(["xwd", "-id", str(window), "-silent"], env=self.env, capture_output=True,
                                    timeout=LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"xwd of window {window} still ran after {LIMIT} s")
        check(result.returncode == 0 and result.stdout, f"xwd of window {window} failed")
        return Dump(result.stdout)

    def key(self, *keys):
        """Types `keys` one after another, a moment apart as a person types them."""
        for k in keys:
            self.run("xdotool", "key", "--clearmodifiers", k)
            time.sleep(0.05)

    def request_close(self, window):
        self.run(self.close_tool, str(window))


class Dump:
    """A 24- or 32-bit ZPixmap window dump as xwd writes it."""

    def __init__(self, data):
        check(len(data) >= 100, f"window dump of {len(data)} bytes")
        fields = struct.unpack(">25I", data[:100])
        header_size, _, pixmap_format, _, self.width, self.height = fields[:6]
        byte_order, bits_per_pixel, self.bytes_per_line = fields[7], fields[11], fields[12]
        red_mask, green_mask, blue_mask = fields[14:17]
        colours = fields[19]
        check(pixmap_format == 2 and bits_per_pixel == 32, f"window dump format {pixmap_format}/{bits_per_pixel}")
        self.pixels = data[header_size + 12 * colours:]
        check(len(self.pixels) >= self.bytes_per_line * self.height, "window dump cut short")
        self.order = "<" if byte_order == 0 else ">"
        self.mask = red_mask | green_mask | blue_mask

        def shift(mask):
            return (mask & -mask).bit_length() - 1

        self.shifts = [(red_mask, shift(red_mask)), (green_mask, shift(green_mask)), (blue_mask, shift(blue_mask))]

    def pixel(self, x, y):
        (value,) = struct.unpack_from(self.order + "I", self.pixels, y * self.bytes_per_line + 4 * x)
        return tuple((value & mask) >> at for mask, at in self.shifts)

    def row(self, y, left=0, right=None):
        """Pixels left..right-1 of row y as whole values, for comparing."""
        right = self.width if right is None else right
        start = y * self.bytes_per_line
        values = struct.unpack_from(f"{self.order}{right - left}I", self.pixels, start + 4 * left)
        return [v & self.mask for v in values]


def parse_xwd(data, view=(1, 0, 0)):
    """A window dump as a function (x, y) -> (r, g, b) of the 272 x 480 screen it shows,
    at `view` = (scale, left, top): each screen pixel read from its block in the dump."""
    dump = Dump(data)
    scale, left, top = view
    check(left + WIDTH * scale <= dump.width and top + HEIGHT * scale <= dump.height and
          (view != (1, 0, 0) or (dump.width, dump.height) == (WIDTH, HEIGHT)),
          f"window dump of {dump.width}x{dump.height}")
    return lambda x, y: dump.pixel(left + scale * x, top + scale * y)


def cell_matches(shot, row, column, code, foreground):
    """Whether the text cell shows the glyph in `foreground` on black."""
    glyph = FONT[code]
    for y in range(8):
        for x in range(8):
            pixel = shot(8 * (column - 1) + x, 8 * (row - 1) + y)
            lit = glyph[y] & (0x80 >> x)
            if lit and (foreground is not None and pixel != foreground):
                return False
            if lit and foreground is None and pixel not in FRAME_COLOURS:
                return False
            if not lit and pixel != (0, 0, 0):
                return False
    return True


def text_matches(shot, row, column, text, foreground=(255, 255, 255)):
    return all(cell_matches(shot, row, column + i, ord(ch), foreground) for i, ch in enumerate(text))


def on_shape_menu(session, window):
    shot = session.shot(window)
    return shot is not None and text_matches(shot, 2, 4, "Please Choose The Shape Type:") and text_matches(shot, 12, 2, "7. I think")


def on_layer_menu(session, window):
    shot = session.shot(window)
    return shot is not None and text_matches(shot, 2, 7, "How many shape layers?") and text_matches(shot, 3, 8, "(50 is the normal.)")


def choose_picture(session, window, kind, layers):
    """Picks a kind and a layer count on the menus of `window`; returns the picture's window."""
    wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
    session.key(kind)
    wait_for(lambda: on_layer_menu(session, window), LIMIT, "the layer menu")
    session.key(layers)
    return session.new_window(window)


def settled(shoot, timeout=LIMIT, still=0.8):
    """Waits until the screen that `shoot()` returns (None while it can't be read) shows
    something and has not changed for `still` seconds; returns it."""
    last = None
    stable_since = time.monotonic()
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        shot = shoot()
        if shot is not None:
            pixels = bytes(v for y in range(0, HEIGHT, 4) for x in range(0, WIDTH, 4) for v in shot(x, y))
            if pixels != last:
                last, stable_since = pixels, time.monotonic()
            elif time.monotonic() - stable_since > still and any(pixels):
                return shot
        time.sleep(0.1)
    raise Failure(f"timed out after {timeout:g} s waiting for the picture to stay as it is for {still:g} s "
                  f"({'it kept changing' if last is not None else 'the window could not be read'})")


def picture_finished(session, window):
    """Waits until the picture stops changing; returns its screenshot."""
    return settled(lambda: session.shot(window))


def sample(shot):
    """Every fourth pixel of every fourth row of a screenshot, for comparing screens."""
    return bytes(v for y in range(0, HEIGHT, 4) for x in range(0, WIDTH, 4) for v in shot(x, y))


SCENARIOS = harness.Scenarios(timeout=120)


def in_session(name, env=None, **options):
    """Declares a scenario that runs in a Session made for it, with `env` and `options`: the
    function is called with the session, and what the program said on stderr is shown after
    it."""
    def declare(function):
        def run(args):
            session = Session(args.app, args.close_tool, env, **options)
            try:
                function(session)
            finally:
                session.finish()
        SCENARIOS.add(name, run)
        return function
    return declare


@in_session("window-and-turns")
def scenario_window_and_turns(session):
    """Title, size and place of the window; a picture; a key begins the next turn."""
    window = session.window()
    check(session.title(window) == TITLE, f"title {session.title(window)!r}")
    x, y, w, h = session.geometry(window)
    check((w, h) == (WIDTH, HEIGHT), f"client area {w}x{h}")
    check((x, y) == ((DESKTOP[0] - WIDTH) // 2, (DESKTOP[1] - HEIGHT) // 2), f"window at {x},{y}, not centred")
    picture = choose_picture(session, window, "3", "1")
    check(session.title(picture) == TITLE, "the picture's window keeps the title")
    check(session.geometry(picture)[2:] == (WIDTH, HEIGHT), "the picture's window is 272 x 480")
    shot = picture_finished(session, picture)
    greys = {shot(x, y) for y in range(0, HEIGHT, 2) for x in range(0, WIDTH, 2)}
    check(all(r == g == b for r, g, b in greys), "every picture pixel is a neutral grey")
    check((255, 255, 255) in greys or len(greys) > 10, "the picture shows shapes")

    next_turn(session, picture, "the next turn's shape menu")


@in_session("frame-moves")
def scenario_frame_moves(session):
    """The frame's colours run around the edges while the menu waits; closing changes nothing."""
    window = session.window()
    wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
    first = session.shot(window)
    check(first is not None, "the menu's window can be read")
    corners = [(1, 1, 201), (1, 34, 187), (58, 34, 188), (58, 1, 200), (2, 1, 186), (30, 34, 186)]
    for row, column, code in corners:
        check(cell_matches(first, row, column, code, None), f"frame glyph {code} at row {row}, column {column}")
    check(text_matches(first, 57, 4, "Made by Nils Orvant - 2017. \x01"), "the credit line")
    check(first(0, 8 * 58 + 2) == (0, 0, 0), "rows 59 and 60 lie outside the frame")

    def corner_colour(shot):
        return shot(2, 2)  # a lit pixel of the top-left corner glyph

    colours = set()

    def four_colours():
        shot = session.shot(window)
        check(shot is not None, "the menu's window can be read")
        colours.add(corner_colour(shot))
        return len(colours) >= 4

    wait_for(four_colours, LIMIT, lambda: f"the corner's colour to move through four colours (seen {len(colours)})",
             interval=0.03)
    check(colours <= FRAME_COLOURS, "the corner shows only frame colours")

    # A close request, alt+F4 and keys that are no item, each to do nothing; then a 1, which
    # must bring the layer menu, in the same window: the program took them all in turn by then.
    session.request_close(window)
    session.key("alt+F4")
    session.key("a", "Up", "8")
    session.key("1")
    wait_for(lambda: session.app.poll() is not None or on_layer_menu(session, window), LIMIT,
             "the layer menu after a 1 that followed a close request on the shape menu")
    check(session.app.poll() is None, f"a close request on the menu ended the program: status {session.app.poll()}")
    check(session.windows() == [window], f"the window did not stay open: windows {session.windows()}, not {window}")


@in_session("quit")
def scenario_quit(session):
    """Item 7 ends the program with status 0."""
    window = session.window()
    wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
    quit_from_menu(session)


@in_session("close-during-picture")
def scenario_close_during_picture(session):
    """Closing the window during a picture ends the wait after it: the next turn begins."""
    picture = choose_picture(session, session.window(), "1", "5")
    time.sleep(0.2)  # a few of its 50 layers drawn: the close comes while the picture grows
    session.request_close(picture)
    menu = session.new_window(picture)
    wait_for(lambda: on_shape_menu(session, menu), LIMIT, "the shape menu after the picture")
    quit_from_menu(session)


@in_session("no-sound", {"SDL_AUDIODRIVER": "no-such-driver"})
def scenario_no_sound(session):
    """Without a sound device each picture still ends with the tone's pause; one notice says so."""
    window = session.window()
    for _ in range(2):
        picture = choose_picture(session, window, "3", "1")
        picture_finished(session, picture)
        session.key("Return")
        window = session.new_window(picture)
    wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
    quit_from_menu(session)
    err = session.app.stderr.read().decode(errors="replace")
    session.app.stderr = None
    notices = [line for line in err.splitlines() if line.startswith("fogloom: no sound")]
    check(len(notices) == 1, f"{len(notices)} notices about the missing sound device: {err!r}")


# SDL's disk driver writes what the sound device plays to this file, silence included, as it
# would go to a sound card: in time, 48000 frames a second.
DISK_SOUND = os.path.join(tempfile.gettempdir(), f"fogloom-e2e-sound-{os.getpid()}.raw")


def holds_open(process, path):
    """Whether the process has the file at `path` open, as its descriptors in /proc say."""
    folder = f"/proc/{process.pid}/fd"
    for fd in os.listdir(folder):
        try:
            if os.readlink(os.path.join(folder, fd)) == path:
                return True
        except OSError:
            pass  # closed meanwhile
    return False


def sound_file_state():
    """The disk driver's file as it is: (inode, size, last change); a device that opens
    again makes it afresh and writes to it."""
    status = os.stat(DISK_SOUND)
    return status.st_ino, status.st_size, status.st_mtime_ns


@in_session("sound-rests", {"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": DISK_SOUND})
def scenario_sound_rests(session):
    """The sound device plays each picture's tone and nothing while the program waits: an open
    device would play silence (holding an audio session open, keeping a machine awake). The
    driver holds its file open while the device is, and makes it afresh whenever the device
    opens."""
    tone_bytes = 48000 * 2 * 250 // 1000  # 250 ms of 16-bit mono samples at 48 kHz
    window = session.window()

    def device_closed(what):
        """Waits until the device has closed: the program no longer holds the driver's file."""
        wait_for(lambda: not holds_open(session.app, DISK_SOUND), LIMIT,
                 f"the sound device to close {what} (the program holds {DISK_SOUND} open)")
        return sound_file_state()

    try:
        for turn in range(2):
            if os.path.exists(DISK_SOUND):
                os.unlink(DISK_SOUND)
            picture = choose_picture(session, window, "3", "1")
            picture_finished(session, picture)
            wait_for(lambda: os.path.exists(DISK_SOUND), LIMIT, f"the sound file of picture {turn + 1}")
            closed = device_closed(f"after the tone of picture {turn + 1}")
            with open(DISK_SOUND, "rb") as f:
                data = f.read()
            samples = struct.unpack(f"<{len(data) // 2}h", data[:len(data) // 2 * 2])
            loud = sum(1 for v in samples if abs(v) > 0.25 * 32767)
            check(len(data) >= tone_bytes and loud > 1000,
                  f"picture {turn + 1}: the tone is not in the {len(data)} bytes played ({loud} loud samples)")
            # The key that ends the wait, taken once the next turn's window shows: nothing
            # was played from the tone's end until then.
            session.key("Return")
            window = session.new_window(picture)
            check(sound_file_state() == closed,
                  f"picture {turn + 1}: the sound device played while the program waited for a key: "
                  f"{closed} became {sound_file_state()} (inode, size, change)")
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
        closed = device_closed("on the shape menu")
        quit_from_menu(session)
        check(sound_file_state() == closed, f"the sound device played on the shape menu: {closed} became "
                                            f"{sound_file_state()} (inode, size, change)")
    finally:
        if os.path.exists(DISK_SOUND):
            os.unlink(DISK_SOUND)


@in_session("display-lost")
def scenario_display_lost(session):
    """When the X server goes away the program ends with a clear message instead of spinning."""
    window = session.window()
    wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
    session.xvfb.terminate()
    session.xvfb.wait()
    rc = session.ended("the X server went away")
    check(rc == 1, f"exit status {rc}")
    err = session.app.stderr.read().decode(errors="replace")
    session.app.stderr = None
    check("the connection to the display was lost" in err, f"message {err!r}")


@SCENARIOS("no-display")
def scenario_no_display(args):
    """Without a display the program says so and ends with status 1."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    result = subprocess.run([args.app], env=env, capture_output=True, text=True, timeout=20)
    check(result.returncode == 1, f"exit status {result.returncode}")
    check("cannot open a window" in result.stderr, f"message {result.stderr!r}")


@SCENARIOS("messages")
def scenario_messages(args):
    """What the program says when it can't show a window, or shows it where nobody can see it."""
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    unused = next(n for n in range(4242, 4342) if not os.path.exists(f"/tmp/.X11-unix/X{n}"))
    failing = (
        ("no display", {}, "fogloom: cannot open a window: DISPLAY is not set, so there is no display to show it on\n"),
        ("no display, no runtime folder", {"XDG_RUNTIME_DIR": None},
         "fogloom: cannot open a window: DISPLAY is not set, so there is no display to show it on\n"),
        ("a display that is not there", {"DISPLAY": f":{unused}"},
         f'fogloom: cannot open a window: cannot connect to the display ":{unused}"\n'),
    )
    failing += (("an empty DISPLAY", {"DISPLAY": ""}, failing[0][2]),)
    for what, change, expected in failing:
        env = changed(base, change)
        result = subprocess.run([args.app], env=env, capture_output=True, text=True, timeout=20)
        check(result.returncode == 1, f"{what}: exit status {result.returncode}")
        check(result.stderr == expected, f"{what}: stderr {result.stderr!r}")
    for driver in ("dummy", "offscreen"):
        process = subprocess.Popen([args.app], env=dict(base, SDL_VIDEODRIVER=driver),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            line = harness.read_line(process.stderr, LIMIT, f"{driver}: the program's first line on stderr") + "\n"
            check(process.poll() is None, f"{driver}: the program ended")
        finally:
            process.kill()
            process.wait()
            process.stderr.close()
        check(line == f'fogloom: the window is invisible under the video driver "{driver}"\n',
              f"{driver}: first line {line!r}")


def write_authority(path):
    """An X authority file of one MIT-MAGIC-COOKIE-1 for every display, as xauth writes them."""
    def counted(data):
        return len(data).to_bytes(2, "big") + data

    with open(path, "wb") as f:
        f.write((0xFFFF).to_bytes(2, "big") + counted(b"") + counted(b"") + counted(b"MIT-MAGIC-COOKIE-1") +
                counted(os.urandom(16)))


@SCENARIOS("unreachable-displays")
def scenario_unreachable_displays(args):
    """A display that can't be reached is said in one line of the program's own, which names it
    and says why where that is known: a WAYLAND_DISPLAY that names a file, a named pipe or a
    folder; a Wayland display with no XDG_RUNTIME_DIR; an X server that asks for an
    authorization. libwayland's and Xlib's own lines never reach stderr."""
    base = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY", "SDL_VIDEODRIVER")}
    folder = tempfile.mkdtemp(prefix="fogloom-displays-")
    server = None
    try:
        plain, pipe, sub = (os.path.join(folder, name) for name in ("somefile", "fifo", "folder"))
        open(plain, "w").close()
        os.mkfifo(pipe)
        os.mkdir(sub)
        cases = [({"WAYLAND_DISPLAY": plain}, f'the Wayland display "{plain}": it is a file, not a socket'),
                 ({"WAYLAND_DISPLAY": pipe}, f'the Wayland display "{pipe}": it is a named pipe, not a socket'),
                 ({"WAYLAND_DISPLAY": sub}, f'the Wayland display "{sub}": it is a folder, not a socket'),
                 ({"WAYLAND_DISPLAY": "wayland-0", "XDG_RUNTIME_DIR": None},
                  'the Wayland display "wayland-0": XDG_RUNTIME_DIR is not set'),
                 ({"SDL_VIDEODRIVER": "wayland", "XDG_RUNTIME_DIR": None},
                  'the Wayland display "wayland-0": XDG_RUNTIME_DIR is not set'),
                 ({"SDL_VIDEODRIVER": "wayland", "XDG_RUNTIME_DIR": folder, "WAYLAND_DISPLAY": "folder"},
                  'the Wayland display "folder": it is a folder, not a socket')]
        authority, wrong = os.path.join(folder, "authority"), os.path.join(folder, "wrong")
        write_authority(authority)
        write_authority(wrong)
        server, number = start_xvfb(auth=authority)
        none_given = f'the display ":{number}": it asks for an authorization, and none was given (see XAUTHORITY)'
        refused = f'the display ":{number}": it refused the authorization it was given (see XAUTHORITY)'
        for driver in (None, "x11"):
            cases += [({"DISPLAY": f":{number}", "XAUTHORITY": plain, "SDL_VIDEODRIVER": driver}, none_given),
                      ({"DISPLAY": f":{number}", "XAUTHORITY": wrong, "SDL_VIDEODRIVER": driver}, refused)]
        cases.append(({"DISPLAY": f":{number}", "XAUTHORITY": plain, "WAYLAND_DISPLAY": sub},
                      f'{none_given}; cannot connect to the Wayland display "{sub}": it is a folder, not a socket'))
        for change, reason in cases:
            result = subprocess.run([args.app], env=changed(base, change), capture_output=True, text=True, timeout=20)
            expected = f"fogloom: cannot open a window: cannot connect to {reason}\n"
            check((result.returncode, result.stderr) == (1, expected),
                  f"{change}: status {result.returncode}, stderr {result.stderr!r}")
        # The cookie that the server holds opens the window, with nothing said.
        process = subprocess.Popen([args.app], env=changed(base, {"DISPLAY": f":{number}", "XAUTHORITY": authority}),
                                   stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        try:
            env = changed(base, {"DISPLAY": f":{number}", "XAUTHORITY": authority})
            wait_for(lambda: command(env, "xdotool", "search", "--name", "Fogloom", check_rc=False).strip(), LIMIT,
                     "the window on the display that asks for an authorization")
        finally:
            process.terminate()
            process.wait(timeout=20)
        said = process.stderr.read().decode(errors="replace")
        process.stderr.close()
        check(all(line.startswith("fogloom: ") for line in said.splitlines()), f"with the cookie: stderr {said!r}")
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(folder, ignore_errors=True)


def check_title_properties(session, window):
    """The caption as the window system holds it: exact UTF-8 in _NET_WM_NAME, plain Latin-1 in WM_NAME."""
    net = session.text_property(window, "_NET_WM_NAME")
    check(net == ("UTF8_STRING", TITLE.encode("utf-8")), f"_NET_WM_NAME is {net!r}")
    plain = session.text_property(window, "WM_NAME")
    check(plain == ("STRING", b"QEV's Fogloom - 3"), f"WM_NAME is {plain!r}")


@SCENARIOS("title-locales")
def scenario_title_locales(args):
    """The title reaches the window system whole under any locale, on the menus and on a picture."""
    for lang in ("C", "C.UTF-8", "en_US.UTF-8"):
        session = Session(args.app, args.close_tool, {"LANG": lang, "LC_ALL": None, "LC_CTYPE": None})
        try:
            window = session.window()
            try:
                check_title_properties(session, window)
                picture = choose_picture(session, window, "3", "1")
                check_title_properties(session, picture)
            except Failure as failure:
                raise Failure(f"LANG={lang}: {failure}")
        finally:
            session.close()


@in_session("title-openbox", wm=True)
def scenario_title_openbox(session):
    """Under a real window manager: the title, the switch to a picture and back, quit."""
    window = session.window()
    check_title_properties(session, window)
    frame = session.run("xprop", "-id", str(window), "_NET_FRAME_EXTENTS", check_rc=False)
    check(" = " in frame, "openbox frames the window")
    picture = choose_picture(session, window, "3", "1")
    check_title_properties(session, picture)
    finish_then_quit(session, picture)


def next_turn(session, picture, what="the shape menu after the picture"):
    """A key after the picture; returns the next turn's window once it shows the shape menu."""
    session.key("space")
    menu = session.new_window(picture)
    wait_for(lambda: on_shape_menu(session, menu), LIMIT, what)
    return menu


def quit_from_menu(session, why=""):
    """Item 7 of the shape menu: the program ends with status 0. `why` says what it means
    when the program runs on."""
    session.key("7")
    rc = session.ended(f"item 7 of the shape menu{' ' + why if why else ''}")
    check(rc == 0, f"exit status {rc}")


def finish_then_quit(session, picture):
    """The picture to its end, a key for the next turn, then item 7: status 0."""
    picture_finished(session, picture)
    next_turn(session, picture)
    quit_from_menu(session)


def one_picture_then_quit(session):
    """One picture, a key for the next turn, then item 7: status 0."""
    finish_then_quit(session, choose_picture(session, session.window(), "3", "1"))


@SCENARIOS("stdio")
def scenario_stdio(args):
    """Closed standard descriptors and a stderr nobody reads change nothing, the tone's notice included."""
    no_sound = {"SDL_AUDIODRIVER": "no-such-driver"}
    for what, closed in (("stderr closed", (2,)), ("stdin, stdout and stderr closed", (0, 1, 2))):
        session = Session(args.app, args.close_tool, no_sound, closed=closed, stderr=subprocess.DEVNULL)
        try:
            one_picture_then_quit(session)
        except Failure as failure:
            raise Failure(f"{what}: {failure}")
        finally:
            session.close()
    read_end, write_end = os.pipe()
    os.close(read_end)
    try:
        session = Session(args.app, args.close_tool, no_sound, stderr=write_end)
    finally:
        os.close(write_end)
    try:
        one_picture_then_quit(session)
    except Failure as failure:
        raise Failure(f"stderr a pipe nobody reads: {failure}")
    finally:
        session.close()


def showing_picture(session, old):
    """The one visible window, other than `old`, once it shows a picture (grey shapes, no menu)."""
    found = session.windows()
    if len(found) != 1 or found[0] == old:
        return None
    shot = session.shot(found[0])
    if shot is None:
        return None
    if text_matches(shot, 2, 4, "Please"):
        return None  # the shape menu, whose first text comes before its coloured frame
    pixels = {shot(x, y) for y in range(0, HEIGHT, 6) for x in range(0, WIDTH, 6)}
    if all(r == g == b for r, g, b in pixels) and pixels != {(0, 0, 0)}:
        return found[0]
    return None


@in_session("minimised-openbox", wm=True)
def scenario_minimised(session):
    """Minimised on the shape menu (nothing is drawn then) and brought back: the window shows
    the menu again, its frame moving, and takes keys as before."""
    window = session.window()
    wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
    session.run("xdotool", "windowminimize", "--sync", str(window))
    # xdotool may return before openbox has taken the request (its --sync awaits nothing when
    # the state awaited is unmapped): the window's WM_STATE says when it has.
    wait_for(lambda: "Iconic" in session.run("xprop", "-id", str(window), "WM_STATE"), LIMIT,
             lambda: f"the window manager to minimise the window: "
                     f"{session.run('xprop', '-id', str(window), 'WM_STATE')!r}")
    time.sleep(0.5)  # left minimised a while, its frame's colours running on unseen
    session.run("xdotool", "windowactivate", "--sync", str(window))

    def back():
        # The window manager animates the window's coming back: a dump taken meanwhile may
        # be of a part of it.
        try:
            return on_shape_menu(session, window)
        except Failure:
            return False
    wait_for(back, LIMIT, "the shape menu once the window is back")
    first = session.dump(window).pixels
    wait_for(lambda: session.dump(window).pixels != first, LIMIT, "the frame moving once the window is back")
    quit_from_menu(session)


@in_session("keys-across-switch-openbox", wm=True)
@in_session("keys-across-switch")
def scenario_keys_across_switch(session):
    """Keys typed 3 ms apart right after a picture reach the menus of the next turn, ten times in ten."""
    picture = choose_picture(session, session.window(), "1", "1")
    for attempt in range(1, 11):
        try:
            picture_finished(session, picture)
        except Failure as failure:
            raise Failure(f"attempt {attempt}: {failure}; windows {session.windows()}, picture {picture}")
        session.run("xdotool", "key", "--delay", "3", "space", "1", "1")
        def next_picture(old=picture):
            # Twice in a row, a moment apart: a menu's window that was only about to be drawn
            # is gone or shows its menu by then.
            window = showing_picture(session, old)
            if window is None:
                return None
            time.sleep(0.3)
            return window if showing_picture(session, old) == window else None

        try:
            picture = wait_for(next_picture, LIMIT, "the next picture")
        except Failure as failure:
            raise Failure(f"attempt {attempt}: the digits typed during the switch never made a new picture: "
                          f"{failure} ({session.seen()}; the last picture was {picture})")
    finish_then_quit(session, picture)


@SCENARIOS("window-destroyed")
def scenario_window_destroyed(args):
    """Another client destroying the window, on a menu or while a picture waits for its key:
    one line of the program's own, status 1."""
    def on_menu(session):
        window = session.window()
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
        return window

    def after_picture(session):
        picture = choose_picture(session, session.window(), "3", "1")
        picture_finished(session, picture)
        return picture

    for what, reach in (("on the shape menu", on_menu), ("after a picture", after_picture)):
        session = Session(args.app, args.close_tool)
        try:
            window = reach(session)
            session.run("xdotool", "windowclose", str(window))
            try:
                rc = session.app.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                raise Failure(f"{what}: the program still runs {LIMIT} s without its window")
            err = session.stderr_text()
            check(rc == 1, f"{what}: exit status {rc}, stderr {err!r}")
            said = [line for line in err.splitlines() if not line.startswith("fogloom: no sound device")]
            check(said == ["fogloom: the window was destroyed by another program; ending"], f"{what}: stderr {err!r}")
        finally:
            session.close()


@SCENARIOS("held-keys-openbox", wm=True)
@SCENARIOS("held-keys")
def scenario_held_keys(args, wm=False):
    """A key already down when the program starts types nothing, however long the server
    repeats it: not the 7 that quits on the shape menu, not the Return that ends --demo. Once
    released and pressed again it counts."""
    def holding(key):
        def before(session):
            # Repeats begin 200 ms after a press, 50 a second: a second held is dozens of them.
            session.run("xset", "r", "rate", "200", "50")
            session.run("xdotool", "keydown", key)
        return before

    def still_running(session, what):
        check(session.app.poll() is None, f"{what}: the program ended with status {session.app.poll()}")

    session = Session(args.app, args.close_tool, wm=wm, before=holding("7"))
    try:
        window = session.window()
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
        time.sleep(1.0)  # held on the menu for a second: dozens of repeats
        session.run("xdotool", "keyup", "7")
        # A 3 after the release must bring the layer menu, in the same window: by then the
        # program has taken every repeat and the release, none of them a 7.
        session.key("3")
        wait_for(lambda: session.app.poll() is not None or on_layer_menu(session, window), LIMIT,
                 "the layer menu after a 3 typed once the 7 held from before the start was released")
        still_running(session, "7 held from before the start, then released")
        check(session.windows() == [window], f"the menu's window went: windows {session.windows()}, not {window}")
        session.key("1")
        finish_then_quit(session, session.new_window(window))
    finally:
        session.close()

    session = Session(args.app, args.close_tool, wm=wm, args=("--demo", "--hold", "2", "--quiet"),
                      before=holding("Return"))
    try:
        window = session.window()
        first = sample(picture_finished(session, window))
        still_running(session, "Return held from before the start, a picture later")
        session.run("xdotool", "keyup", "Return")
        # The next picture, begun and finished after the release: the demo looked for a key
        # all along, and the release was none.
        wait_for(lambda: session.app.poll() is not None or
                 (shot := session.shot(window)) is not None and sample(shot) != first,
                 LIMIT, "the next picture once the Return held from before the start was released")
        still_running(session, "Return released")
        picture_finished(session, window)
        still_running(session, "Return released, a picture later")
        session.key("Return")
        rc = session.ended("a Return pressed again in --demo")
        check(rc == 0, f"--demo ended by a Return pressed again: status {rc}")
    finally:
        session.close()


@SCENARIOS("modifier-digits")
def scenario_modifier_digits(args):
    """Digits typed with Ctrl, Super or AltGr are no menu choice; a plain digit still is. Each
    is followed by the 7 that quits from the shape menu: had the digit been taken, the layer
    menu would have come, which takes no 7, and the program would run on."""
    def on_menu(session):
        window = session.window()
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
        session.key("Num_Lock")
        return window

    for combination in ("ctrl+1", "super+1", "super+2", "ISO_Level3_Shift+1", "ctrl+KP_1"):
        session = Session(args.app, args.close_tool)
        try:
            on_menu(session)
            session.run("xdotool", "key", combination)
            session.key("7")
            rc = session.ended(f"{combination} then 7 on the shape menu (taken as a digit, {combination} "
                               "moved the menu on)")
            check(rc == 0, f"{combination} then 7: exit status {rc}")
        finally:
            session.close()
    session = Session(args.app, args.close_tool)
    try:
        window = on_menu(session)
        session.key("1")
        wait_for(lambda: on_layer_menu(session, window), LIMIT, "the layer menu after a plain 1")
    finally:
        session.close()


def check_blocks(dump, scale, left, top):
    """Every scale x scale block of the screen's area in the dump is one colour."""
    for y in range(HEIGHT):
        first = dump.row(top + y * scale, left, left + WIDTH * scale)
        for k in range(1, scale):
            check(dump.row(top + y * scale + k, left, left + WIDTH * scale) == first,
                  f"row {top + y * scale + k} differs from the row above it in its block")
        for x in range(0, WIDTH * scale, scale):
            check(first[x:x + scale] == [first[x]] * scale, f"block at {left + x},{top + y * scale} is not one colour")


def check_black_around(dump, scale, left, top):
    """Every pixel of the dump outside the screen's area is black."""
    right, bottom = left + WIDTH * scale, top + HEIGHT * scale
    for y in range(dump.height):
        row = dump.row(y)
        outside = row if y < top or y >= bottom else row[:left] + row[right:]
        check(not any(outside), f"row {y} is not black around the picture")


def check_menu_cells(shot):
    """The shape menu's texts and the frame's glyphs, cell by cell."""
    check(text_matches(shot, 2, 4, "Please Choose The Shape Type:"), "the shape menu's heading")
    check(text_matches(shot, 12, 2, "7. I think I'll quit instead."), "item 7")
    check(text_matches(shot, 57, 4, "Made by Nils Orvant - 2017. \x01"), "the credit line")
    for row, column, code in [(1, 1, 201), (1, 34, 187), (58, 34, 188), (58, 1, 200), (2, 1, 186), (30, 34, 186)]:
        check(cell_matches(shot, row, column, code, None), f"frame glyph {code} at row {row}, column {column}")


@in_session("scale", args=("--scale", "3"), desktop=(1280, 1600), view=(3, 0, 0))
def scenario_scale(session):
    """--scale 3: a centred 816 x 1440 window, every screen pixel a 3 x 3 block, the same
    screen as at scale 1, for the menus and a picture."""
    scale = 3
    window = session.window()
    x, y, w, h = session.geometry(window)
    check((w, h) == (WIDTH * scale, HEIGHT * scale), f"client area {w}x{h}")
    check((x, y) == ((session.desktop[0] - w) // 2, (session.desktop[1] - h) // 2), f"window at {x},{y}, not centred")
    wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
    dump = session.dump(window)
    check_blocks(dump, scale, 0, 0)
    check_menu_cells(lambda px, py: dump.pixel(scale * px, scale * py))

    picture = choose_picture(session, window, "3", "1")
    check(session.geometry(picture)[2:] == (WIDTH * scale, HEIGHT * scale), "the picture's window is scaled too")
    picture_finished(session, picture)
    dump = session.dump(picture)
    check_blocks(dump, scale, 0, 0)
    check(len({dump.pixel(px, py) for py in range(0, dump.height, 7) for px in range(0, dump.width, 7)}) > 2,
          "the picture shows shapes")
    # A click is no key: the picture stays until a key comes. That key is a 3, which ends the
    # wait and is gone with it; had the click ended the wait, the 3 would have chosen squares
    # on the shape menu, where the 7 after it would have quit nothing.
    session.run("xdotool", "mousemove", "--window", str(picture), "400", "700", "click", "1")
    session.key("3")
    menu = session.new_window(picture)
    shown = wait_for(lambda: on_layer_menu(session, menu) and "the layer menu" or on_shape_menu(session, menu) and
                     "the shape menu", LIMIT, "the next turn's menu")
    check(shown == "the shape menu", "a mouse click ended the wait after the picture: the 3 typed after it chose "
                                     "squares on the next turn's shape menu")
    quit_from_menu(session, "(had a mouse click ended the wait after the picture, the 3 typed after it chose "
                            "squares, and the layer menu takes no 7)")


@in_session("scale-too-large", args=("--scale", "8"))
def scenario_scale_too_large(session):
    """A scale the display can't hold: one line says so, and the largest that fits is used."""
    window = session.window()
    check(session.geometry(window)[2:] == (WIDTH, HEIGHT), "the window is at scale 1")
    wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
    quit_from_menu(session)
    err = session.stderr_text()
    check(err == "fogloom: scale 8 does not fit the display (1024 x 768 free); using scale 1\n", f"stderr {err!r}")


# --fullscreen on a display of 1920 x 1080, where the screen shows at scale 2 in the middle.
FULLSCREEN = dict(args=("--fullscreen",), desktop=(1920, 1080), view=(2, (1920 - 2 * WIDTH) // 2, (1080 - 2 * HEIGHT) // 2))


@in_session("fullscreen-openbox", wm=True, **FULLSCREEN)
@in_session("fullscreen", **FULLSCREEN)
def scenario_fullscreen(session):
    """--fullscreen on 1920 x 1080: the whole display, the screen at scale 2 in its middle,
    black around it; the same after the switches to a picture and back."""
    scale, left, top = session.view

    def check_fullscreen(window, what):
        check(session.geometry(window) == (0, 0, *session.desktop), f"{what}: geometry {session.geometry(window)}")
        if session.wm is not None:
            state = session.run("xprop", "-id", str(window), "_NET_WM_STATE")
            check("_NET_WM_STATE_FULLSCREEN" in state, f"{what}: {state.strip()}")
        dump = session.dump(window)
        check_black_around(dump, scale, left, top)
        check_blocks(dump, scale, left, top)
        return dump

    window = session.window()
    wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
    dump = check_fullscreen(window, "the menu")
    check_menu_cells(lambda px, py: dump.pixel(left + scale * px, top + scale * py))
    picture = choose_picture(session, window, "3", "1")
    picture_finished(session, picture)
    check_fullscreen(picture, "the picture")
    menu = next_turn(session, picture, "the next turn's shape menu")
    check_fullscreen(menu, "the next menu")
    quit_from_menu(session)


def said_lines(session):
    """The lines the ended program wrote to stderr, but for the notice of a missing sound device."""
    return [line for line in session.stderr_text().splitlines() if not line.startswith("fogloom: no sound device")]


@in_session("fullscreen-scale", **dict(FULLSCREEN, args=("--fullscreen", "--scale", "1"),
                                       view=(1, (1920 - WIDTH) // 2, (1080 - HEIGHT) // 2)))
def scenario_fullscreen_scale(session):
    """--fullscreen --scale 1 on 1920 x 1080: the scale asked for, not the largest that fits,
    centred on black, with nothing said."""
    scenario_fullscreen(session)
    said = said_lines(session)
    check(said == [], f"stderr {said!r}")


@in_session("fullscreen-scale-too-large", **dict(FULLSCREEN, args=("--scale", "3", "--fullscreen")))
def scenario_fullscreen_scale_too_large(session):
    """--fullscreen --scale 3 on 1920 x 1080: one line says it does not fit, and the largest
    scale that does is used."""
    scenario_fullscreen(session)
    said = said_lines(session)
    check(said == ["fogloom: scale 3 does not fit the display (1920 x 1080 free); using scale 2"], f"stderr {said!r}")


def shrink_display(session, size):
    """Changes the screen's size with RandR, as a display's resolution is changed; returns
    once the server holds the new size."""
    width, height = size
    name = f"{width}x{height}"
    session.run("xrandr", "--newmode", name, "0", str(width), str(width), str(width), str(width),
                str(height), str(height), str(height), str(height))
    session.run("xrandr", "--addmode", "screen", name)
    session.run("xrandr", "--output", "screen", "--mode", name)
    root = session.run("xwininfo", "-root")
    check(f"Width: {width}" in root and f"Height: {height}" in root, f"the screen did not change: {root!r}")
    session.desktop = size


@SCENARIOS("display-shrinks-openbox", wm=True)
@SCENARIOS("display-shrinks")
def scenario_display_shrinks(args, wm=False):
    """A 3840 x 2160 display shrunk to 640 x 480 while the program runs: the fullscreen window
    follows it at once, the screen then at scale 1 in its middle, and so does every window
    after it. Not fullscreen, the window left off the smaller display comes back to its
    middle, and the windows after it open there."""
    big, small = (3840, 2160), (640, 480)

    def check_covers(window, scale, what):
        left, top = (session.desktop[0] - scale * WIDTH) // 2, (session.desktop[1] - scale * HEIGHT) // 2
        check(session.geometry(window) == (0, 0, *session.desktop), f"{what}: geometry {session.geometry(window)}")
        dump = session.dump(window)
        check((dump.width, dump.height) == session.desktop, f"{what}: the window holds {dump.width}x{dump.height}")
        check_black_around(dump, scale, left, top)
        check_blocks(dump, scale, left, top)
        return dump, left, top

    session = Session(args.app, args.close_tool, wm=wm, args=("--fullscreen",), desktop=big,
                      view=(4, (big[0] - 4 * WIDTH) // 2, (big[1] - 4 * HEIGHT) // 2))
    try:
        window = session.window()
        wait_for(lambda: session.geometry(window) == (0, 0, *big), LIMIT,
                 lambda: f"the window to cover the display (it is {session.geometry(window)})")
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
        check_covers(window, 4, "the menu before the change")
        shrink_display(session, small)
        session.view = (1, (small[0] - WIDTH) // 2, 0)
        wait_for(lambda: session.geometry(window) == (0, 0, *small), LIMIT,
                 lambda: f"the window to follow the display (it is {session.geometry(window)})")
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu on the smaller display")
        dump, left, top = check_covers(window, 1, "the menu after the change")
        check_menu_cells(lambda px, py: dump.pixel(left + px, top + py))
        picture = choose_picture(session, window, "3", "1")
        picture_finished(session, picture)
        check_covers(picture, 1, "the picture after the change")
        menu = next_turn(session, picture, "the next turn's shape menu")
        check_covers(menu, 1, "the next menu")
        quit_from_menu(session)
    finally:
        session.close()
    if wm:
        return

    session = Session(args.app, args.close_tool, desktop=big)
    try:
        window = session.window()
        wait_for(lambda: on_shape_menu(session, window), LIMIT, "the shape menu")
        shrink_display(session, small)
        centred = ((small[0] - WIDTH) // 2, (small[1] - HEIGHT) // 2, WIDTH, HEIGHT)
        wait_for(lambda: session.geometry(window) == centred, LIMIT,
                 lambda: f"the menu's window to come back on the display (it is at {session.geometry(window)})")
        picture = choose_picture(session, window, "3", "1")
        position = session.geometry(picture)
        check(position == centred, f"the window opened after the change is at {position}, not centred on {small}")
        finish_then_quit(session, picture)
    finally:
        session.close()


def window_icon(session, window):
    """_NET_WM_ICON as whole numbers: width, height, then every pixel as 0xAARRGGBB."""
    out = session.run("xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
    _, found, values = out.partition(" = ")
    check(found, f"the window carries no icon: {out.strip()!r}")
    return [int(v) for v in values.split(",")]


@SCENARIOS("window-icon", needs=["--icon-tool"])
def scenario_window_icon(args):
    """The window carries the program's icon, the one the icon files are drawn from: 32 x 32,
    pixel for pixel, opaque, on the menu's window and on a picture's."""
    with tempfile.TemporaryDirectory() as work:
        path = os.path.join(work, "icon.png")
        subprocess.run([args.icon_tool, "32", path], check=True, timeout=20)
        rgb = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                             timeout=20).stdout
    want = [32, 32] + [0xFF000000 | r << 16 | g << 8 | b for r, g, b in zip(rgb[0::3], rgb[1::3], rgb[2::3])]
    check(len(want) == 2 + 32 * 32, f"the icon tool's 32 px PNG holds {len(rgb)} bytes")
    session = Session(args.app, args.close_tool)
    try:
        window = session.window()
        check(window_icon(session, window) == want, "the menu's window carries another icon")
        picture = choose_picture(session, window, "3", "1")
        check(window_icon(session, picture) == want, "the picture's window carries another icon")
    finally:
        session.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--close-tool", required=True)
    parser.add_argument("--icon-tool", help="fogloom-icon, for window-icon")
    return SCENARIOS.main(parser)


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""The Windows programs under Wine, end to end, on the X display in DISPLAY with the Wine
prefix of scripts/windows-common.sh (scripts/test-windows.sh sets both up):

  render      fogloom-render.exe paints every kind as the Linux fogloom-render does, pixel for pixel
  window      fogloom.exe: the exact title; both menus as the Linux program shows them; digits
              typed with Ctrl, Win or AltGr pick nothing, a keypad digit does; the picture of
              3, 1 equals fogloom-render.exe's of the same seed; the tone (1000 Hz, 250 ms) as
              ALSA's file plugin recorded it, and nothing played after it; 7 quits with status 0
  icon        the icon resource of both .exe files is the Linux build's icon at every size, and the
              window's icon is its 32 px image
  manifest    the programs, fogloom.com and fogloom.scr, built and in the zip, carry the manifest of UTF-8,
              long paths and per-monitor DPI awareness
  alt-f4      under openbox, Alt+F4 with Alt let go before F4: the menu stays, and a digit still picks;
              Alt+3 then picks nothing
  no-sound    with no sound device at all: one notice, the same as on Linux, and the pictures go on
  hosting     --root: not available on Windows; --window-id of no window; each said in one line, status 2
  console     fogloom.com for cmd: a console program that runs fogloom.exe, waits and has its status;
              the arguments as typed; --help lists Windows' options; Ctrl+C stops it as SIGINT does
  stop        Ctrl+C (Wine hands SIGINT to the console program as Ctrl+C) stops fogloom-render.exe:
              status 130, one line, every file written whole and no temporary left
  paths       fogloom-render.exe's names as Windows reads them, on a drive of their own, from cmd too:
              backslashes and folders to make, a drive's root, a drive's current folder, 313
              characters, names beyond ASCII; two names of one file refused; device names and
              characters Windows keeps for itself refused with their reason; NUL written to nothing
  save        fogloom.exe --save into folders to make (backslashes, beyond ASCII, 313 characters):
              pictures saved there; a folder Windows can't have refused at start
  close       the console closing, a log-off and a shutdown (sent as Windows sends them, which Wine
              does not) stop fogloom-render.exe and fogloom.exe as SIGTERM does, with no temporary
              left; a temporary left by a kill is hidden
  screensaver fogloom.scr as Windows' Screen Saver settings start it: /s (and -S) full screen on the
              primary display showing grey shapes on black, ended by a key or the mouse moving,
              status 0; the hold stored in the registry honoured, each finished picture known by
              its tone (0: the next picture is finished right after; 20: the finished picture
              stays, then the next comes); /p HWND and /p:HWND (and fogloom.exe --window-id
              HWND) in a 152 x 112 window: a child window of the program covering its client
              area, and covering it again once it is made 200 x 150, no window of its own, and
              status 0 once that window goes (what the child shows, Wine can't: it draws a window
              only in the process that made its top-level window); /c shows the stored settings,
              and Enter stores those changed in it (wine reg query)
  zip         the zip: both programs, fogloom.com, fogloom.scr, the README, the copyright notice, every library's licence;
              README.txt is the one for Windows, it and COPYRIGHT.txt UTF-8 with a byte order mark and CRLF
  installer   setup.exe's version resource; the terms page's text (Fogloom's notice, every licence); the
              version in the wizard's title; silent, into folders it makes: the installed programs run,
              fogloom.scr in C:\\windows\\system32 under its name Fogloom, the uninstall key's values (the
              size a DWORD, NoModify and NoRepair DWORDs 1, Publisher, DisplayVersion), no other key under
              HKLM\\Software; the uninstaller, silent, leaves nothing behind (a table: files, folders it
              made, Start menu, fogloom.scr, the key, HKLM\\Software); a silent install over one whose files
              are gone but whose key remains ends with status 0 and installs; over one whose uninstaller
              fails, status 2 and nothing installed; with /NOSCREENSAVER no fogloom.scr is installed, and
              a folder that was there before stays

    windows_e2e.py --exe-folder build-windows --linux-folder build --tone TONE.wav --work DIR [CHECK...]
"""
import argparse
import contextlib
import glob
import math
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import time
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(ROOT, "tests"))
import harness  # noqa: E402
from harness import Failure, check, wait_for  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e  # noqa: E402  the Linux end-to-end helpers: window dumps, text cells, settling
from e2e import WIDTH, HEIGHT, TITLE  # noqa: E402
sys.path.insert(0, os.path.join(ROOT, "tests", "tools"))
import render_check  # noqa: E402  its PNG reader

WINE = [os.path.join(ROOT, "scripts", "wine-run.sh")]
KINDS = ("circles", "triangles", "squares", "rotated-squares", "stars", "hexagons")
# How long a wait gives a window, a screen, a process or a file before it fails, in seconds:
# the harnesses' one limit, three times over, as Wine starts programs and draws more slowly
# than the Linux build does. Only a wait that fails takes it whole.
LIMIT = 3 * harness.LIMIT


def program_named(args):
    """A command as a person would name it: the program's file name and its arguments."""
    args = [str(a) for a in args]
    if args[:len(WINE)] == WINE:
        args = args[len(WINE):]
    return " ".join([os.path.basename(args[0]), *args[1:]])


def run(args, timeout=120, **kwargs):
    try:
        return subprocess.run(args, capture_output=True, timeout=timeout, **kwargs)
    except subprocess.TimeoutExpired:
        raise Failure(f"timed out after {timeout:g} s waiting for {program_named(args)} to end")


def exited(process, what, timeout=LIMIT):
    """The status of `process` once it has ended; a Failure (and the process killed) when it
    has not within `timeout` seconds."""
    try:
        return process.wait(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        process.wait()
        raise Failure(f"timed out after {timeout:g} s waiting for {what} to end")


def png_pixels(path):
    """The pixels of an 8-bit RGB PNG without interlacing, as (width, height, bytes RGB...)."""
    width, height, rows = render_check.read_png(path)
    return width, height, b"".join(rows)


# -- fogloom-render.exe against the Linux fogloom-render ---------------------------------------

def check_render(args):
    out_linux = os.path.join(args.work, "linux-{kind}.png")
    out_windows = os.path.join(args.work, "windows-{kind}.png")
    common = ["--kind", "all", "--seed", "7", "--layers", "23"]
    result = run([os.path.join(args.linux_folder, "fogloom-render"), *common, "--out", out_linux])
    check(result.returncode == 0, f"Linux fogloom-render: {result.stderr.decode(errors='replace')}")
    result = run([*WINE, os.path.join(args.exe_folder, "fogloom-render.exe"), *common, "--out", out_windows])
    check(result.returncode == 0, f"fogloom-render.exe: status {result.returncode}, {result.stderr.decode(errors='replace')}")
    for kind in KINDS:
        linux = png_pixels(out_linux.format(kind=kind))
        windows = png_pixels(out_windows.format(kind=kind))
        check(linux[:2] == (WIDTH, HEIGHT), f"{kind}: the Linux picture is {linux[:2]}")
        differing = sum(1 for i in range(0, len(linux[2]), 3) if linux[2][i:i + 3] != windows[2][i:i + 3])
        check(linux == windows, f"{kind}: {differing} pixels differ from the Linux build's")
    print(f"ok: fogloom-render.exe --kind all --seed 7 --layers 23 paints the Linux build's {len(KINDS)} pictures")
    # A file name beyond ASCII, in a folder named so too: written whole, under its own name.
    folder = os.path.join(args.work, "Bilder \u2013 \u00fcn\u00efc\u00f6de \u56fe")
    os.makedirs(folder, exist_ok=True)
    named = os.path.join(folder, "Sterne \u2605.png")
    result = run([*WINE, os.path.join(args.exe_folder, "fogloom-render.exe"), "--kind", "stars", "--seed", "7",
                  "--layers", "23", "--out", named])
    check(result.returncode == 0, f"fogloom-render.exe into {named!r}: {result.stderr.decode(errors='replace')}")
    check(os.listdir(folder) == [os.path.basename(named)], f"the folder holds {os.listdir(folder)}")
    check(png_pixels(named) == png_pixels(out_linux.format(kind="stars")), "the picture under a non-ASCII name differs")
    print("ok: a picture goes whole to a path beyond ASCII")


# -- fogloom.exe in its window ------------------------------------------------------------------

class WineWindow:
    """fogloom.exe under Wine on the current display: its X window, read with xwd."""

    def __init__(self, exe, *args, env=None):
        self.env = dict(os.environ, **(env or {}))
        self.app = subprocess.Popen([*WINE, exe, *args], env=self.env, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)

    def close(self):
        if self.app.poll() is None:
            self.app.kill()
            self.app.wait()

    def xrun(self, *args, check_rc=True):
        return e2e.command(self.env, *args, check_rc=check_rc)

    def windows(self):
        # Wine names its X windows after the Windows ones; a pattern of ASCII finds them.
        out = self.xrun("xdotool", "search", "--onlyvisible", "--name", "Fogloom", check_rc=False)
        return [int(w) for w in out.split()]

    def window(self, old=None, timeout=LIMIT):
        def find():
            check(self.app.poll() is None, f"fogloom.exe ended early: status {self.app.poll()}")
            found = [w for w in self.windows() if w != old]
            return found[-1] if len(found) == 1 else None
        return wait_for(find, timeout, "fogloom.exe's window" if old is None else "a new window")

    def dump(self, window):
        try:
            result = subprocess.run(["xwd", "-id", str(window), "-silent"], env=self.env, capture_output=True,
                                    timeout=LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"xwd of window {window} still ran after {LIMIT} s")
        if result.returncode != 0 or not result.stdout:
            return None
        return e2e.Dump(result.stdout)

    def client(self, window):
        """The screen as the window's client area shows it: a function (x, y) -> (r, g, b). The
        X window holds the frame Wine draws around the client area when no window manager
        does: borders of equal width left, right and below, the caption above."""
        dump = self.dump(window)
        if dump is None or dump.width < WIDTH or dump.height < HEIGHT:
            return None
        left = (dump.width - WIDTH) // 2
        top = dump.height - HEIGHT - left
        return lambda x, y: dump.pixel(left + x, top + y)

    def key(self, window, *keys):
        """Real key presses (XTEST), as a keyboard makes them, into `window`: with no window
        manager to give it the keyboard, a click in it does. (Keys sent to a window as events
        of their own lose what Wine needs to see AltGr.) The click and the keys come to the
        window's thread in the order they were made: it is the active window before the first
        key is read, and the program has the keys in that order too."""
        if getattr(self, "focused", None) != window:
            self.xrun("xdotool", "mousemove", "--window", str(window), "2", "2", "click", "1")
            self.focused = window
        for k in keys:
            self.xrun("xdotool", "key", k)

    def net_wm_name(self, window):
        out = self.xrun("xprop", "-id", str(window), "-f", "_NET_WM_NAME", "8x", "_NET_WM_NAME").strip()
        head, found, values = out.partition(" = ")
        check(found, f"no _NET_WM_NAME on window {window}: {out!r}")
        return bytes(int(v, 16) for v in values.split(", ")).decode("utf-8")


def menu_shown(shot, which):
    if shot is None:
        return False
    if which == "shape":
        return e2e.text_matches(shot, 2, 4, "Please Choose The Shape Type:") and e2e.text_matches(shot, 12, 2, "7. I think")
    return e2e.text_matches(shot, 2, 7, "How many shape layers?") and e2e.text_matches(shot, 3, 8, "(50 is the normal.)")


def frame_cell(x, y):
    """Whether the pixel lies in a cell of the frame, whose colours move with time."""
    row, column = y // 8 + 1, x // 8 + 1
    return row in (1, 58) or column in (1, 34)


def same_menu(linux, windows, which):
    """The two menus pixel for pixel: equal everywhere off the frame; on the frame, the same
    pixels lit (in frame colours) and the same dark, since its colours travel with time."""
    differing = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            a, b = linux(x, y), windows(x, y)
            if frame_cell(x, y):
                lit_a, lit_b = a != (0, 0, 0), b != (0, 0, 0)
                ok = lit_a == lit_b and (not lit_a or (a in e2e.FRAME_COLOURS and b in e2e.FRAME_COLOURS))
            else:
                ok = a == b
            if not ok:
                differing.append((x, y, a, b))
    check(not differing, f"the {which} menu differs from the Linux program's at {len(differing)} pixels, "
          f"first {differing[:3]}")


def linux_menus(linux_folder):
    """Screenshots of the Linux program's two menus."""
    session = e2e.Session(os.path.join(linux_folder, "fogloom"), None, args=("--seed", "7", "--quiet"))
    try:
        window = session.window()
        shape = wait_for(lambda: (lambda s: s if menu_shown(s, "shape") else None)(session.shot(window)), LIMIT,
                         "the Linux shape menu")
        session.key("3")
        layer = wait_for(lambda: (lambda s: s if menu_shown(s, "layer") else None)(session.shot(window)), LIMIT,
                         "the Linux layer menu")
        return shape, layer
    finally:
        session.close()


def picture_settled(wine, window):
    return e2e.settled(lambda: wine.client(window), timeout=LIMIT, still=1.0)


def tone_recording(path, what, after=None):
    """The tone's recording once the sound device that played it is closed: its bytes and the
    time the file was last written. ALSA's file plugin writes the lengths in the WAV header as
    it closes the file; until then they are not the file's. With `after`, the time of an
    earlier recording, the wait is for a later one (the plugin writes each anew)."""
    def closed():
        try:
            written = os.stat(path).st_mtime_ns
            with open(path, "rb") as f:
                data = f.read()
            if os.stat(path).st_mtime_ns != written or (after is not None and written <= after):
                return None
        except FileNotFoundError:
            return None
        whole = (len(data) > 44 and data[:4] == b"RIFF" and data[36:40] == b"data" and
                 struct.unpack_from("<I", data, 4)[0] == len(data) - 8 and
                 struct.unpack_from("<I", data, 40)[0] == len(data) - 44)
        return (data, written) if whole else None
    return wait_for(closed, LIMIT, what)


def wav_samples(data, path):
    """The samples of a mono or multi-channel WAV file's bytes as floats of the first channel, and its
    rate. ALSA's file plugin may write float samples under a header that says 32-bit integers."""
    check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path} is no WAV file")
    at, fmt, samples = 12, None, b""
    while at + 8 <= len(data):
        kind, length = data[at:at + 4], struct.unpack("<I", data[at + 4:at + 8])[0]
        body = data[at + 8:at + 8 + length]
        if kind == b"fmt ":
            fmt = struct.unpack("<HHIIHH", body[:16])
        elif kind == b"data":
            samples = body if length not in (0, 0xFFFFFFFF) else data[at + 8:]
        at += 8 + length + (length & 1)
        if length == 0xFFFFFFFF:
            break
    check(fmt is not None, f"{path} has no format")
    tag, channels, rate, _, align, bits = fmt
    frames = len(samples) // align
    if bits == 16:
        values = [struct.unpack_from("<h", samples, i * align)[0] / 32768 for i in range(frames)]
    else:
        floats = [struct.unpack_from("<f", samples, i * align)[0] for i in range(frames)]
        if tag == 3 or all(math.isfinite(v) and abs(v) <= 1.5 for v in floats):
            values = floats
        else:
            values = [struct.unpack_from("<i", samples, i * align)[0] / 2**31 for i in range(frames)]
    return values, rate


def check_tone(data, path):
    """The tone in its recording: 1000 Hz for 250 ms."""
    values, rate = wav_samples(data, path)
    loud = [i for i, v in enumerate(values) if abs(v) > 0.02]
    check(loud, "the recording is silent")
    first, last = loud[0], loud[-1]
    duration = (last - first + 1) / rate
    tone = values[first:last + 1]
    crossings = sum(1 for a, b in zip(tone, tone[1:]) if a < 0 <= b)
    frequency = crossings / duration
    check(abs(duration - 0.250) <= 0.015, f"the tone lasts {duration * 1000:.1f} ms")
    check(abs(frequency - 1000) <= 10, f"the tone is {frequency:.1f} Hz")
    print(f"ok: the tone, recorded at {rate} Hz, is {frequency:.1f} Hz for {duration * 1000:.1f} ms")


def check_window(args):
    shape_linux, layer_linux = linux_menus(args.linux_folder)
    if os.path.exists(args.tone):
        os.remove(args.tone)
    wine = WineWindow(os.path.join(args.exe_folder, "fogloom.exe"), "--seed", "7")
    try:
        window = wine.window()
        title = wine.net_wm_name(window)
        check(title == TITLE, f"the title is {title!r}")
        print("ok: the title bar says " + TITLE)
        shape = wait_for(lambda: (lambda s: s if menu_shown(s, "shape") else None)(wine.client(window)), LIMIT,
                         "the shape menu")
        same_menu(shape_linux, shape, "shape")
        print("ok: the shape menu is the Linux program's, pixel for pixel")
        # Digits with Ctrl, Win or AltGr are no choice, as on Linux. Windows hands AltGr to
        # programs as Ctrl with the right Alt, which is what is pressed here. The digit is 7,
        # which would quit; the keypad's 3 after them must then be the key that picks. The
        # program takes its keys in the order they came: once the 3 has picked, the keys
        # before it have been taken, and none of them quit.
        combinations = ("ctrl+7", "super+7", "ctrl+Alt_R+7", "ctrl+KP_7")
        wine.key(window, *combinations)
        # A keypad digit picks as the top row's does.
        wine.key(window, "Num_Lock", "KP_3")

        def layer_menu():
            check(wine.app.poll() is None, f"fogloom.exe ended (status {wine.app.poll()}): one of "
                  f"{', '.join(combinations)} quit")
            shot = wine.client(window)
            return shot if menu_shown(shot, "layer") else None
        layer = wait_for(layer_menu, LIMIT, f"the layer menu after {', '.join(combinations)} and the keypad's 3")
        check(wine.windows() == [window], f"after {', '.join(combinations)} and the keypad's 3 the windows are "
              f"{wine.windows()}, not the menu's alone")
        print("ok: Ctrl, Win and AltGr with a digit pick nothing")
        same_menu(layer_linux, layer, "layer")
        print("ok: the keypad's 3 picks squares; the layer menu is the Linux program's, pixel for pixel")
        wine.key(window, "1")
        picture_window = wine.window(old=window)
        # The tone sounds once the picture is finished.
        recording, _ = tone_recording(args.tone, "the tone after the picture, its sound device closed")
        picture = picture_settled(wine, picture_window)
        rendered = os.path.join(args.work, "squares-10-seed-7.png")
        result = run([*WINE, os.path.join(args.exe_folder, "fogloom-render.exe"), "--kind", "squares", "--layers",
                      "10", "--seed", "7", "--out", rendered])
        check(result.returncode == 0, f"fogloom-render.exe: {result.stderr.decode(errors='replace')}")
        width, height, pixels = png_pixels(rendered)
        differing = [(x, y) for y in range(HEIGHT) for x in range(WIDTH)
                     if picture(x, y) != tuple(pixels[(y * WIDTH + x) * 3:(y * WIDTH + x) * 3 + 3])]
        check(not differing, f"the picture differs from fogloom-render.exe's at {len(differing)} pixels, "
              f"first {differing[:3]}")
        print("ok: the picture of 3, 1 with --seed 7 is fogloom-render.exe's, pixel for pixel")
        check_tone(recording, args.tone)
        wine.key(picture_window, "space")
        menu = wine.window(old=picture_window)
        wait_for(lambda: menu_shown(wine.client(menu), "shape"), LIMIT, "the next turn's shape menu")
        wine.key(menu, "7")
        status = exited(wine.app, "fogloom.exe after 7")
        check(status == 0, f"fogloom.exe ended with status {status}: {wine.app.stderr.read().decode(errors='replace')}")
        print("ok: 7 quits with status 0")
        # Nothing was played after the tone, while the picture waited, on the next menu or at
        # the end: the device, once closed, was never opened again (the file plugin would have
        # begun the file anew) to play silence.
        with open(args.tone, "rb") as f:
            after = f.read()
        check(after == recording, f"the sound device played on after the tone: its recording went from "
              f"{len(recording)} to {len(after)} bytes by the program's end")
        print("ok: after the tone the sound device rests: nothing more is recorded up to the program's end")
    finally:
        wine.close()


def check_alt_f4(args):
    """Alt+F4 under a window manager (openbox), which takes F4 while Alt is held and holds the
    keyboard until F4 is let go: an Alt let go before F4 never reaches the window. The close
    request is a key the menus ignore, and the digit after it still picks (it was taken as an
    Alt key until Alt was pressed again); a quick Alt+3 is still an Alt key. The picture saved
    names the layers that were picked: the 1 after Alt+3, not Alt+3's 30."""
    wm = e2e.start_openbox(dict(os.environ))
    folder = os.path.join(args.work, "alt-f4")
    os.makedirs(folder, exist_ok=True)
    wine = WineWindow(os.path.join(args.exe_folder, "fogloom.exe"), "--quiet", "--save", wine_path_of(folder))
    try:
        window = wine.window()
        wait_for(lambda: menu_shown(wine.client(window), "shape"), LIMIT, "the shape menu")
        wine.xrun("xdotool", "windowactivate", "--sync", str(window))
        for step in ("keydown alt", "keydown F4", "keyup alt", "keyup F4"):
            wine.xrun("xdotool", *step.split())
        # openbox takes its events in turn: once it has answered a request made after Alt+F4
        # (one more desktop), it has sent its close request, and the window has it before the 3.
        def desktops():
            found = re.search(r"= (\d+)", wine.xrun("xprop", "-root", "_NET_NUMBER_OF_DESKTOPS", check_rc=False))
            return int(found.group(1)) if found else None
        more = wait_for(desktops, LIMIT, "openbox's number of desktops") + 1
        wine.xrun("xdotool", "set_num_desktops", str(more))
        wait_for(lambda: desktops() == more, LIMIT, f"openbox to answer a request after Alt+F4 ({more} desktops)")
        wine.xrun("xdotool", "key", "3")

        def layer_menu():
            check(wine.app.poll() is None, f"fogloom.exe ended after Alt+F4 (status {wine.app.poll()})")
            return menu_shown(wine.client(window), "layer")
        wait_for(layer_menu, LIMIT, "the layer menu after Alt+F4, then 3")
        check(wine.windows() == [window], "the close request of Alt+F4 did more than a key the menu ignores: "
              f"the windows are {wine.windows()}")
        wine.xrun("xdotool", "key", "alt+3")
        wine.xrun("xdotool", "key", "1")
        pictures = wait_for(lambda: [n for n in saved(folder)[0] if n.endswith(".png")], LIMIT,
                            "the picture of Alt+3, then 1, saved")
        check(len(pictures) == 1 and pictures[0].endswith("-squares-10.png"),
              f"Alt+3 picked 30 layers: after Alt+3, then 1, the pictures saved are {pictures}")
        print("ok: after Alt+F4 (Alt let go first) under openbox the menu stays and 3 picks squares; Alt+3 picks nothing")
    finally:
        wine.close()
        wm.terminate()
        wm.wait()


def check_no_sound(args):
    """Without any sound device: one notice, in the program's words, and the picture goes on."""
    home = os.path.join(args.work, "no-sound-home")
    os.makedirs(home, exist_ok=True)
    # No .asoundrc in this home: ALSA has no device, and so Wine has none.
    wine = WineWindow(os.path.join(args.exe_folder, "fogloom.exe"), "--seed", "7", env={"HOME": home})
    try:
        window = wine.window()
        for _ in range(2):
            wait_for(lambda: menu_shown(wine.client(window), "shape"), LIMIT, "the shape menu")
            wine.key(window, "3")
            wait_for(lambda: menu_shown(wine.client(window), "layer"), LIMIT, "the layer menu")
            wine.key(window, "1")
            picture = wine.window(old=window)
            picture_settled(wine, picture)
            wine.key(picture, "space")
            window = wine.window(old=picture)
        wait_for(lambda: menu_shown(wine.client(window), "shape"), LIMIT, "the shape menu")
        wine.key(window, "7")
        status = exited(wine.app, "fogloom.exe after 7")
        err = wine.app.stderr.read().decode(errors="replace")
        check(status == 0, f"status {status}")
        notices = [line for line in err.splitlines() if line.startswith("fogloom:")]
        check(len(notices) == 1 and notices[0].startswith("fogloom: no sound device (") and
              notices[0].endswith("); the tone is a silent pause instead"), f"the program said {notices}")
        print("ok: without sound, one notice over two pictures: " + notices[0])
    finally:
        wine.close()


# -- the icon ----------------------------------------------------------------------------------

def exe_resources(path):
    """A reader of a 64-bit Windows program's resources: resource(kind, number) gives the bytes
    of resource `number` of type `kind`, in its first language."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:2] == b"MZ", f"{path} is no Windows program")
    (pe,) = struct.unpack_from("<I", data, 0x3C)
    check(data[pe:pe + 4] == b"PE\0\0", f"{path} has no PE header")
    sections, optional_size = struct.unpack_from("<H", data, pe + 6)[0], struct.unpack_from("<H", data, pe + 20)[0]
    optional = pe + 24
    check(struct.unpack_from("<H", data, optional)[0] == 0x20B, f"{path} is no 64-bit program")
    resource_rva, _ = struct.unpack_from("<II", data, optional + 112 + 2 * 8)
    table = []
    for i in range(sections):
        _, size, rva, raw_size, raw = struct.unpack_from("<8sIIII", data, optional + optional_size + 40 * i)
        table.append((rva, max(size, raw_size), raw))

    def at(rva):
        for start, size, raw in table:
            if start <= rva < start + size:
                return raw + rva - start
        raise Failure(f"{path}: address {rva:#x} is in no section")

    base = at(resource_rva)

    def entries(offset):
        named, numbered = struct.unpack_from("<HH", data, base + offset + 12)
        for i in range(named + numbered):
            name, target = struct.unpack_from("<II", data, base + offset + 16 + 8 * i)
            yield name, target

    def resource(kind, number):
        """The bytes of resource `number` of type `kind`, in its first language."""
        for name, sub in entries(0):
            if name != kind:
                continue
            for ident, langs in entries(sub & 0x7FFFFFFF):
                if ident != number:
                    continue
                _, leaf = next(entries(langs & 0x7FFFFFFF))
                rva, size = struct.unpack_from("<II", data, base + leaf)
                return data[at(rva):at(rva) + size]
        raise Failure(f"{path} has no resource {number} of type {kind}")

    return resource


def exe_icons(path):
    """The images of icon group 1 in a 64-bit Windows program's resources: {size: [0xAARRGGBB,
    ... row by row from the top]}, each a 32-bit image as a .ico holds it."""
    resource = exe_resources(path)
    group = resource(14, 1)  # RT_GROUP_ICON
    _, kind, count = struct.unpack_from("<HHH", group, 0)
    check(kind == 1 and count > 0, f"{path}: icon group 1 holds {count} images")
    icons = {}
    for i in range(count):
        width, height, _, _, _, bits, _, number = struct.unpack_from("<BBBBHHIH", group, 6 + 14 * i)
        size = width or 256
        image = resource(3, number)  # RT_ICON
        header, dib_width, dib_height, _, depth = struct.unpack_from("<IiiHH", image, 0)
        check((header, dib_width, dib_height, depth, bits) == (40, size, 2 * size, 32, 32),
              f"{path}: icon {number} is no {size} px 32-bit image")
        rows = [struct.unpack_from(f"<{size}I", image, 40 + 4 * size * y) for y in range(size)]
        icons[size] = [p for row in reversed(rows) for p in row]
    return icons


def check_icon(args):
    """The icon in both .exe files is the one the Linux build draws at every size (its icon
    tool, on layers/icon.h), and the window of fogloom.exe carries that icon's 32 px image."""
    tool = os.path.join(args.linux_folder, "packaging", "fogloom-icon")
    icons = {}
    for program in ("fogloom.exe", "fogloom-render.exe"):
        icons[program] = exe_icons(os.path.join(args.exe_folder, program))
    check(icons["fogloom.exe"] == icons["fogloom-render.exe"], "the two programs carry different icons")
    sizes = sorted(icons["fogloom.exe"])
    check(32 in sizes and 16 in sizes and 256 in sizes, f"the icon's sizes are {sizes}")
    for size in sizes:
        drawn = os.path.join(args.work, f"icon-{size}.png")
        result = run([tool, str(size), drawn])
        check(result.returncode == 0, f"{tool} {size}: {result.stderr.decode(errors='replace')}")
        width, height, rgb = png_pixels(drawn)
        want = [0xFF000000 | r << 16 | g << 8 | b for r, g, b in zip(rgb[0::3], rgb[1::3], rgb[2::3])]
        got = icons["fogloom.exe"][size]
        check((width, height) == (size, size) and got == want,
              f"the .exe's {size} px icon differs from the Linux build's in {sum(a != b for a, b in zip(got, want))} pixels")
    wine = WineWindow(os.path.join(args.exe_folder, "fogloom.exe"), "--quiet")
    try:
        window = wine.window()
        out = wine.xrun("xprop", "-id", str(window), "-notype", "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON")
        _, found, values = out.partition(" = ")
        check(found, f"the window carries no icon: {out.strip()!r}")
        numbers = [int(v) & 0xFFFFFFFF for v in values.split(",")]
        carried, at = {}, 0
        while at + 2 <= len(numbers):
            width, height = numbers[at], numbers[at + 1]
            carried[(width, height)] = numbers[at + 2:at + 2 + width * height]
            at += 2 + width * height
        check((32, 32) in carried, f"the window's icons are {sorted(carried)}")
        differing = sum(a != b for a, b in zip(carried[(32, 32)], icons["fogloom.exe"][32]))
        check(carried[(32, 32)] == icons["fogloom.exe"][32], f"the window's icon differs from the .exe's in {differing} pixels")
    finally:
        wine.close()
    print(f"ok: both .exe files carry the Linux build's icon at {', '.join(map(str, sizes))} px; "
          "the window's icon is the .exe's 32 px image")


def check_manifest(args):
    """What Wine can't show: Windows reads a program's command line in UTF-8, takes its paths
    beyond 259 characters, and leaves its window unstretched at 150 % (its sizes in physical
    pixels) only as its manifest says (Wine's code page follows the manifest, its path limit is
    its own, and it stretches no window). Every program, as built and as shipped in the zip,
    carries it."""
    programs = [os.path.join(args.exe_folder, p)
                for p in ("fogloom.exe", "fogloom.com", "fogloom-render.exe", "fogloom.scr")]
    zips = glob.glob(os.path.join(args.exe_folder, "fogloom-*-win64.zip"))
    if zips:
        with zipfile.ZipFile(zips[0]) as archive:
            for name in archive.namelist():
                if name.endswith((".exe", ".com", ".scr")):
                    archive.extract(name, os.path.join(args.work, "manifest-zip"))
                    programs.append(os.path.join(args.work, "manifest-zip", name))
    wanted = [rb"<activeCodePage[^>]*>\s*UTF-8\s*</activeCodePage>", rb"<longPathAware[^>]*>\s*true\s*</longPathAware>",
              # Windows 10 1607 and later read dpiAwareness, earlier ones dpiAware.
              rb"<dpiAwareness[^>]*>\s*PerMonitorV2\s*,\s*PerMonitor\s*</dpiAwareness>",
              rb"<dpiAware[^>]*>\s*true/pm\s*</dpiAware>"]
    for program in programs:
        manifest = exe_resources(program)(24, 1)  # RT_MANIFEST, the program's own
        for setting in wanted:
            check(re.search(setting, manifest), f"{program}: the manifest lacks {setting.decode()}: {manifest[:400]!r}")
    print(f"ok: {len(programs)} .exe files carry the manifest of UTF-8, long paths and per-monitor DPI")


def check_hosting(args):
    """Drawing on the desktop is for X11 screensaver frameworks: on Windows it is refused in one
    line, with status 2, and no window stays; so is a window id that names no window."""
    cases = [(["--demo", "--root"], "fogloom: drawing on the root window is not available here"),
             (["--demo", "--window-id", "0x400001"], "fogloom: there is no window 4194305")]
    for arguments, said in cases:
        result = run([*WINE, os.path.join(args.exe_folder, "fogloom.exe"), *arguments], timeout=LIMIT)
        err = result.stderr.decode(errors="replace").replace("\r\n", "\n")
        check(result.returncode == 2, f"{' '.join(arguments)}: status {result.returncode}, {err!r}")
        check(err == said + "\n", f"{' '.join(arguments)} said {err!r}")
    print("ok: --root is refused as not available here, --window-id of no window as no window, status 2")


def version(args):
    """The version of the programs, as the project names it."""
    with open(os.path.join(ROOT, "CMakeLists.txt"), encoding="utf-8") as f:
        return re.search(r"project\(fogloom VERSION ([0-9.]+)", f.read()).group(1)


def pe_subsystem(path):
    """The subsystem a program's PE header names: 2 windowed, 3 console."""
    with open(path, "rb") as f:
        data = f.read(4096)
    header = struct.unpack_from("<I", data, 0x3C)[0]
    check(data[header:header + 4] == b"PE\0\0", f"{path} is no PE file")
    return struct.unpack_from("<H", data, header + 24 + 68)[0]


def check_console(args):
    """fogloom.com, the console's way in: cmd picks it for `fogloom` (console programs before
    windowed ones of the same name), waits for it and takes its status, which is fogloom.exe's;
    the arguments reach fogloom.exe as typed; Ctrl+C in the console stops Fogloom as SIGINT does
    and the launcher ends with its status. (Wine's cmd waits for windowed programs as well,
    which Windows' does not: that the launcher is a console program and fogloom.exe a windowed
    one is what makes Windows' cmd wait, and is checked in their headers.)"""
    folder = args.exe_folder
    subsystems = {name: pe_subsystem(os.path.join(folder, name)) for name in ("fogloom.com", "fogloom.exe")}
    check(subsystems == {"fogloom.com": 3, "fogloom.exe": 2}, f"subsystems {subsystems} (3 console, 2 windowed)")

    script = os.path.join(args.work, "console.bat")
    with open(script, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("@cd /d %1\n@fogloom --bogus\n@echo status %errorlevel%\n@fogloom --version\n@echo status %errorlevel%\n"
                "@fogloom --scale \"2 \"\"x\"\" y\"\n@echo status %errorlevel%\n@fogloom --help\n")
    result = run([*WINE, "cmd", "/c", wine_path_of(script), wine_path_of(folder)], timeout=120)
    out = result.stdout.decode(errors="replace").replace("\r\n", "\n")
    err = result.stderr.decode(errors="replace").replace("\r\n", "\n")
    head = out.split("\n")[:4]
    check(head == ["status 2", f"fogloom {version(args)}", "status 0", "status 2"], f"cmd said {out!r}, {err!r}")
    check(err.startswith("fogloom: unknown option --bogus\nusage: fogloom "), f"--bogus said {err!r}")
    check("fogloom: --scale takes a whole number from 1 to 8, not '2 \"x\" y'" in err,
          f"the arguments did not reach fogloom.exe as typed: {err!r}")
    # (cmd reads a batch file in the console's code page: names beyond ASCII are given directly.)
    result = run([*WINE, os.path.join(folder, "fogloom.com"), "--scale", "Jos\u00e9 \u00e0 \\\"x\\"], timeout=LIMIT)
    said = result.stderr.decode(errors="replace").replace("\r\n", "\n").split("\n")[0]
    check(result.returncode == 2 and said == "fogloom: --scale takes a whole number from 1 to 8, not 'Jos\u00e9 \u00e0 \\\"x\\'",
          f"status {result.returncode}, {said!r}")
    # Windows' help lists what Windows has.
    help_text = "\n".join(out.split("\n")[4:])
    check("--window-id HWND" in help_text and "fogloom.scr" in help_text, f"--help said {help_text!r}")
    for linux_only in ("--root", "xscreensaver", "XSCREENSAVER_WINDOW", "SIGTERM"):
        check(linux_only not in help_text, f"--help on Windows names {linux_only}: {help_text!r}")
    print("ok: cmd runs fogloom.com for fogloom, waits for it and has its status (2, 0); the arguments reach "
          "fogloom.exe as typed; --help lists Windows' options and fogloom.scr, not --root or xscreensaver")

    app = WithEvents(args, "fogloom.com", "--demo", "--quiet")
    try:
        wait_for(lambda: e2e.command(os.environ, "xdotool", "search", "--onlyvisible", "--name", "Fogloom",
                                     check_rc=False).split(), LIMIT, "the demo's window")
    except BaseException:
        app.send("kill")
        raise
    status, err = app.send("console-c")
    check(status == 130 and err == "fogloom: stopped by SIGINT\n", f"Ctrl+C: status {status}, {err!r}")
    print("ok: Ctrl+C in the console stops fogloom.exe started by fogloom.com as SIGINT does: status 130, one line")


def check_stop(args):
    folder = os.path.join(args.work, "stopped")
    os.makedirs(folder, exist_ok=True)
    render = subprocess.Popen([*WINE, os.path.join(args.exe_folder, "fogloom-render.exe"), "--kind", "all",
                               "--layers", "50", "--seeds", "1-1000", "--jobs", "2",
                               "--out", os.path.join(folder, "{kind}-{seed}.png")],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    try:
        wait_for(lambda: len(os.listdir(folder)) >= 12, LIMIT, "a dozen pictures")
        render.send_signal(signal.SIGINT)
        try:
            _, err = render.communicate(timeout=LIMIT)
        except subprocess.TimeoutExpired:
            raise Failure(f"timed out after {LIMIT:g} s waiting for fogloom-render.exe to end after Ctrl+C")
    finally:
        if render.poll() is None:
            render.kill()
    err = err.decode(errors="replace").replace("\r\n", "\n")
    names = os.listdir(folder)
    check(render.returncode == 130, f"status {render.returncode}, {err!r}")
    check(re.fullmatch(r"fogloom-render: stopped by SIGINT after (\d+) of 6000 pictures; those are whole\n", err),
          f"it said {err!r}")
    check(all(not name.startswith(".") for name in names), f"temporaries left: {[n for n in names if n[0] == '.']}")
    for name in names:
        check(png_pixels(os.path.join(folder, name))[:2] == (WIDTH, HEIGHT), f"{name} is not whole")
    print(f"ok: Ctrl+C stops fogloom-render.exe with status 130; its {len(names)} pictures are whole, no temporary left")


# -- paths as Windows reads them ----------------------------------------------------------------

class MappedDrive:
    """A drive letter of the Wine prefix whose root is `folder`: a drive root the tests own."""

    def __init__(self, folder):
        devices = os.path.join(os.environ["WINEPREFIX"], "dosdevices")
        for letter in "qrstuvwxy":
            link = os.path.join(devices, letter + ":")
            try:
                os.symlink(folder, link)
            except FileExistsError:
                continue
            self.letter, self.link, self.folder = letter.upper(), link, folder
            return
        raise Failure("no drive letter is free in the Wine prefix")

    def close(self):
        os.unlink(self.link)

    def tree(self):
        """Every file and folder on the drive, as paths relative to its root with "/"."""
        found = set()
        for folder, dirs, files in os.walk(self.folder):
            for name in dirs + files:
                found.add(os.path.relpath(os.path.join(folder, name), self.folder))
        return found


def long_windows_path(base, length):
    """`base`, folders of 40 characters and a picture's name: exactly `length` characters."""
    path, number = base, 1
    while len(path) + 1 + 40 + 1 + 20 <= length:
        name = f"folder-{number}-of-a-long-path-"
        path += "\\" + name + "x" * (40 - len(name))
        number += 1
    room = length - len(path) - 1
    return path + "\\picture-" + "p" * (room - 12) + ".png"


def made_by(windows_path):
    """The drive's files and folders that a path of it names, with the folders on the way."""
    parts = windows_path[3:].split("\\")
    return {"/".join(parts[:i]) for i in range(1, len(parts) + 1)} - {"t"}


def console_event_exe(args):
    """tests/windows/console_event.c built for Windows, once."""
    exe = os.path.join(args.work, "console_event.exe")
    if not os.path.exists(exe):
        result = run(["x86_64-w64-mingw32-gcc-posix", "-municode", "-O2", "-static", "-o", exe,
                      os.path.join(HERE, "console_event.c")])
        check(result.returncode == 0, f"console_event.c: {result.stderr.decode(errors='replace')}")
    return exe


class WithEvents:
    """A Windows program started through console_event.exe, which hands it console events."""

    def __init__(self, args, program, *arguments, cwd=None):
        command = [*WINE, console_event_exe(args), wine_path_of(os.path.join(args.exe_folder, program)), *arguments]
        self.app = subprocess.Popen(command, cwd=cwd, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
        self.program = program
        try:
            started = harness.read_line(self.app.stdout, LIMIT, f"console_event.exe to start {program}")
        except Failure:
            self.app.kill()
            self.app.wait()
            raise
        check(started.startswith("started "), f"console_event.exe said {started!r}")

    def send(self, event, timeout=LIMIT):
        """Sends the event ("close", "kill", ...) and returns the program's status and stderr."""
        try:
            _, err = self.app.communicate(f"{event}\n".encode(), timeout=timeout)
        except subprocess.TimeoutExpired:
            raise Failure(f"timed out after {timeout:g} s waiting for {self.program} to end after {event}")
        finally:
            if self.app.poll() is None:
                self.app.kill()
                self.app.wait()
        return self.app.returncode, err.decode(errors="replace").replace("\r\n", "\n")


def check_paths(args):
    render = wine_path_of(os.path.join(args.exe_folder, "fogloom-render.exe"))
    root = os.path.join(args.work, "paths-drive")
    os.makedirs(os.path.join(root, "t"))
    drive = MappedDrive(root)
    try:
        d = drive.letter
        long_out = long_windows_path(f"{d}:\\t", 313)
        check(len(long_out) == 313, f"the long name has {len(long_out)} characters")
        reserved = "is a device name that Windows reserves"
        same = "name the same file"
        # (what, the name options, status, first line of stderr, made on the drive, run from cmd)
        cases = [
            ("backslashes, a folder to make", ["--out", f"{d}:\\t\\newb\\x.png"], 0, "", {"t/newb", "t/newb/x.png"},
             False),
            ("the drive's root, from cmd in a folder", ["--out", f"{d}:\\root.png"], 0, "", {"root.png"}, True),
            ("the drive's current folder", ["--out", f"{d}:rel.png"], 0, "", {"t/rel.png"}, False),
            ("313 characters", ["--out", long_out], 0, "", made_by(long_out), False),
            ("313 characters, from cmd", ["--out", long_out], 0, "", made_by(long_out), True),
            ("folders beyond ASCII", ["--out", f"{d}:\\t\\Jos\u00e9\\Bilder \u56fe\\x.png"], 0, "",
             {"t/Jos\u00e9", "t/Jos\u00e9/Bilder \u56fe", "t/Jos\u00e9/Bilder \u56fe/x.png"}, False),
            ("NUL", ["--out", "NUL"], 0, "", set(), False),
            ("nul in a folder", ["--out", f"{d}:\\t\\nul", "--canvas", "c.png"], 0, "", {"t/c.png"}, False),
            ("one name in two cases", ["--out", "Pic.png", "--canvas", "pic.png"], 2,
             f"fogloom-render: --out and --canvas {same} 'pic.png'", set(), False),
            ("one file by two spellings", ["--out", f"{d}:\\t\\x.png", "--canvas", f"{d.lower()}:/T/X.PNG"], 2,
             f"fogloom-render: --out and --canvas {same} '{d.lower()}:/T/X.PNG'", set(), False),
            ("one file, named from the drive's current folder", ["--out", f"{d}:\\t\\x.png", "--canvas", f"{d}:X.PNG"],
             2, f"fogloom-render: --out and --canvas {same} '{d}:X.PNG'", set(), False),
            ("CON", ["--out", "CON"], 1, f"fogloom-render: CON: {reserved}", set(), False),
            ("con.png", ["--out", "con.png"], 1, f"fogloom-render: con.png: {reserved}", set(), True),
            ("NUL.png", ["--out", "NUL.png"], 1, f"fogloom-render: NUL.png: {reserved}", set(), False),
            ("AUX", ["--out", "aux.png"], 1, f"fogloom-render: aux.png: {reserved}", set(), False),
            ("COM1.png", ["--out", "COM1.png"], 1, f"fogloom-render: COM1.png: {reserved}", set(), False),
            ("a device as a folder", ["--out", "lpt1\\x.png"], 1,
             f"fogloom-render: lpt1: cannot make the folder: {reserved}", set(), False),
        ]
        for c in "*?<>|\"":
            cases.append((f"a name with {c}", ["--out", f"a{c}b.png"], 1,
                          f"fogloom-render: a{c}b.png: has a character Windows does not allow in file names: '{c}'",
                          set(), False))
        cases += [
            ("a folder ending in a dot", ["--out", "dir.\\x.png"], 1,
             "fogloom-render: dir.: cannot make the folder: ends in a dot, which Windows takes off file names",
             set(), False),
            ("a folder ending in a space", ["--out", "dir \\x.png"], 1,
             "fogloom-render: dir : cannot make the folder: ends in a space, which Windows takes off file names",
             set(), False),
        ]
        for what, names, status, said, made, from_cmd in cases:
            before = drive.tree()
            common = ["--kind", "circles", "--layers", "5", "--seed", "1"]
            if from_cmd:
                command = [*WINE, "cmd", "/c", f"cd /d {d}:\\t && {render} {' '.join(common + names)}"]
            else:
                command = [*WINE, render, *common, *names]
            result = run(command, cwd=os.path.join(root, "t"))
            err = result.stderr.decode(errors="replace").replace("\r\n", "\n")
            if result.returncode == status and said and not err:
                # Once in a while under load Wine hands the test nothing of what a program wrote
                # to its stderr pipe before ending (seen once, with the right status): the same
                # run again must say it.
                print(f"note: {what}: nothing read from stderr; running it again")
                left_over = drive.tree() - before
                for name in sorted(left_over, reverse=True):
                    path = os.path.join(root, name)
                    os.rmdir(path) if os.path.isdir(path) else os.remove(path)
                result = run(command, cwd=os.path.join(root, "t"))
                err = result.stderr.decode(errors="replace").replace("\r\n", "\n")
            first = err.split("\n")[0]
            check(result.returncode == status and first == said,
                  f"{what}: status {result.returncode}, said {err!r}; wanted {status} and {said!r}")
            new = drive.tree() - before
            check(new == made, f"{what}: made {sorted(new)}, not {sorted(made)}")
            for name in new:
                if name.endswith(".png"):  # the picture, or the whole canvas with its margins
                    size = png_pixels(os.path.join(root, name))[:2]
                    check(size in ((WIDTH, HEIGHT), (2 * WIDTH, 2 * HEIGHT)), f"{what}: {name} is {size}")
            for name in sorted(new, reverse=True):
                path = os.path.join(root, name)
                os.rmdir(path) if os.path.isdir(path) else os.remove(path)
        print(f"ok: fogloom-render.exe reads {len(cases)} names as Windows does, from a drive of its own")
    finally:
        drive.close()


def saved(folder):
    """The pictures in a save folder and the temporaries beside them."""
    names = os.listdir(folder) if os.path.isdir(folder) else []
    return [n for n in names if not n.startswith(".")], [n for n in names if n.startswith(".")]


def check_save(args):
    root = os.path.join(args.work, "save-drive")
    os.makedirs(os.path.join(root, "t"))
    drive = MappedDrive(root)
    try:
        d = drive.letter
        head, tail = long_windows_path(f"{d}:\\t", 313).rsplit("\\", 1)
        folders = [("backslashes, folders to make", f"{d}:\\t\\new\\deeper"),
                   ("beyond ASCII", f"{d}:\\users\\Jos\u00e9\\Pictures\\fogloom"),
                   ("313 characters", head + "\\" + "f" * len(tail))]
        check(len(folders[2][1]) == 313, f"the long folder has {len(folders[2][1])} characters")
        for what, folder in folders:
            where = folder[3:].replace("\\", "/")
            app = WithEvents(args, "fogloom.exe", "--demo", "--seed", "1", "--hold", "1", "--quiet", "--save", folder,
                             cwd=os.path.join(root, "t"))
            unix = os.path.join(root, where)
            try:
                wait_for(lambda: len(saved(unix)[0]) >= 2, LIMIT, f"{what}: a picture saved")
            finally:
                status, err = app.send("close")
            pictures, temporaries = saved(unix)
            check(status == 143 and err.endswith("fogloom: stopped by SIGTERM\n"), f"{what}: status {status}, {err!r}")
            check(not temporaries, f"{what}: temporaries left: {temporaries}")
            stems = {name.rsplit(".", 1)[0] for name in pictures}
            check(sorted(pictures) == sorted([s + ".png" for s in stems] + [s + ".gif" for s in stems]),
                  f"{what}: the folder holds {pictures}")
        check(os.listdir(os.path.join(root, "users")) == ["Jos\u00e9"], f"users holds {os.listdir(os.path.join(root, 'users'))}")
        print("ok: fogloom.exe --save makes folders named with backslashes, beyond ASCII and of 313 characters, "
              "and saves its pictures there")
        reserved = "is a device name that Windows reserves"
        refused = [(f"{d}:\\t\\con", reserved), (f"{d}:\\t\\NUL", reserved),
                   (f"{d}:\\t\\a*b", "has a character Windows does not allow in file names: '*'"),
                   (f"{d}:\\t\\con\\pictures", f"'con' {reserved}")]
        fogloom = wine_path_of(os.path.join(args.exe_folder, "fogloom.exe"))
        for folder, reason in refused:
            before = drive.tree()
            result = run([*WINE, fogloom, "--save", folder], cwd=os.path.join(root, "t"), timeout=LIMIT)
            err = result.stderr.decode(errors="replace").replace("\r\n", "\n")
            wanted = f"fogloom: cannot save pictures in {folder}: {reason}"
            check(result.returncode == 2 and err.split("\n")[0] == wanted, f"--save {folder}: {result.returncode}, {err!r}")
            check(drive.tree() == before, f"--save {folder} made {sorted(drive.tree() - before)}")
        print("ok: fogloom.exe refuses a save folder Windows can't have, with its reason, status 2")
    finally:
        drive.close()


def dos_attributes(path):
    """The attributes Wine keeps for a file (in the extended attribute user.DOSATTRIB)."""
    try:
        return int(os.getxattr(path, "user.DOSATTRIB").rstrip(b"\0").decode(), 0)
    except OSError as error:
        raise Failure(f"{path}: no attributes kept by Wine ({error})")


def check_close(args):
    folder = os.path.join(args.work, "closed")
    out = wine_path_of(folder) + "\\{kind}-{seed}.png"
    for event in ("close", "logoff", "shutdown"):
        os.makedirs(folder)
        app = WithEvents(args, "fogloom-render.exe", "--kind", "all", "--layers", "50", "--seeds", "1-1000", "--jobs",
                         "2", "--out", out)
        try:
            wait_for(lambda: len(os.listdir(folder)) >= 12, LIMIT, "a dozen pictures")
        finally:
            status, err = app.send(event)
        names = os.listdir(folder)
        check(status == 143, f"{event}: status {status}, {err!r}")
        check(re.fullmatch(r"fogloom-render: stopped by SIGTERM after (\d+) of 6000 pictures; those are whole\n", err),
              f"{event}: it said {err!r}")
        check(all(not name.startswith(".") for name in names), f"{event}: temporaries left: "
              f"{[n for n in names if n[0] == '.']}")
        for name in names:
            check(png_pixels(os.path.join(folder, name))[:2] == (WIDTH, HEIGHT), f"{event}: {name} is not whole")
        shutil.rmtree(folder)
    print("ok: the console closing, a log-off and a shutdown stop fogloom-render.exe with status 143, "
          "one line, its pictures whole and no temporary left")

    # fogloom.exe closed while a picture is on its way to a temporary: none is left.
    os.makedirs(folder)
    app = WithEvents(args, "fogloom.exe", "--demo", "--seed", "2", "--hold", "1", "--quiet", "--save",
                     wine_path_of(folder))
    try:
        wait_for(lambda: saved(folder)[0] and saved(folder)[1], LIMIT, "a picture saved and the next one under way")
    finally:
        status, err = app.send("close")
    pictures, temporaries = saved(folder)
    check(status == 143 and err.endswith("fogloom: stopped by SIGTERM\n"), f"fogloom.exe closed: {status}, {err!r}")
    check(not temporaries, f"fogloom.exe closed: temporaries left: {temporaries}")
    print("ok: the console closing ends fogloom.exe with status 143 and takes the picture under way's temporary away")

    # Killed, it leaves the temporary of the picture under way, hidden as a dot hides it elsewhere.
    app = WithEvents(args, "fogloom.exe", "--demo", "--seed", "3", "--hold", "1", "--quiet", "--save",
                     wine_path_of(folder))
    try:
        known = set(saved(folder)[0])
        wait_for(lambda: set(saved(folder)[0]) - known and saved(folder)[1], LIMIT,
                 "a picture saved and the next one under way")
    finally:
        app.send("kill")
    _, temporaries = saved(folder)
    check(len(temporaries) == 1, f"the kill left {temporaries}")
    left = os.path.join(folder, temporaries[0])
    windows_name = wine_path_of(left)
    listed = run([*WINE, "cmd", "/c", "attrib", windows_name]).stdout.decode(errors="replace")
    flags = listed.split(windows_name)[0]
    check(windows_name in listed and "H" in flags, f"attrib says {listed!r}")
    # Wine calls every name with a leading dot hidden; what the program set is what Wine kept.
    check(dos_attributes(left) & 0x2, f"{temporaries[0]} was not made hidden")
    print(f"ok: a kill leaves the temporary {temporaries[0]} hidden (attrib: {' '.join(flags.split())})")
    shutil.rmtree(folder)


# -- fogloom.scr, Windows' screensaver ------------------------------------------------------------

SCREENSAVER_KEY = "HKCU\\Software\\Fogloom\\Screensaver"


def screensaver_host_exe(args):
    """tests/windows/screensaver_host.c built for Windows, once."""
    exe = os.path.join(args.work, "screensaver_host.exe")
    if not os.path.exists(exe):
        result = run(["x86_64-w64-mingw32-gcc-posix", "-O2", "-static", "-o", exe,
                      os.path.join(HERE, "screensaver_host.c"), "-lgdi32"])
        check(result.returncode == 0, f"screensaver_host.c: {result.stderr.decode(errors='replace')}")
    return exe


def store_settings(**values):
    """Puts DWORD values into fogloom.scr's key of the registry, as wine reg add does."""
    for name, value in values.items():
        result = run([*WINE, "reg", "add", SCREENSAVER_KEY, "/v", name, "/t", "REG_DWORD", "/d", str(value), "/f"])
        check(result.returncode == 0, f"reg add {name}: {result.stderr.decode(errors='replace')}")


def stored_settings():
    """The values of fogloom.scr's key as wine reg query reads them: {name: number}."""
    result = run([*WINE, "reg", "query", SCREENSAVER_KEY])
    out = result.stdout.decode(errors="replace")
    return {m.group(1): int(m.group(2), 16) for m in re.finditer(r"^\s*(\w+)\s+REG_DWORD\s+0x([0-9a-fA-F]+)", out, re.M)}


def screen_saver(args, *arguments):
    return subprocess.Popen([*WINE, os.path.join(args.exe_folder, "fogloom.scr"), *arguments],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def fullscreen_window(wine, app):
    """fogloom.scr's window once it covers the whole 1024 x 768 display."""
    def find():
        check(app.poll() is None, f"fogloom.scr ended early: status {app.poll()}")
        for window in wine.windows():
            info = wine.xrun("xwininfo", "-id", str(window), check_rc=False)
            size = re.search(r"Width: (\d+)\s+Height: (\d+)", info)
            place = re.search(r"Absolute upper-left X:\s+(-?\d+)\s+Absolute upper-left Y:\s+(-?\d+)", info)
            if size and place and size.groups() == ("1024", "768") and place.groups() == ("0", "0"):
                return window
        return None
    return wait_for(find, LIMIT, "fogloom.scr's full-screen window")


def screen_colours(wine, window):
    """The colours of a window as xwd reads it, and how many pixels have each."""
    dump = wine.dump(window)
    check(dump is not None, "xwd could not read the window")
    colours = {}
    for y in range(0, dump.height, 2):
        for x in range(0, dump.width, 2):
            colour = dump.pixel(x, y)
            colours[colour] = colours.get(colour, 0) + 1
    return colours


def ended(app, what, timeout=LIMIT):
    """The status of `app` once it has ended, and what it said on stderr."""
    status = exited(app, what, timeout)
    return status, app.stderr.read().decode(errors="replace").replace("\r\n", "\n")


class DisplayWindows(WineWindow):
    """The X windows of Fogloom's programs on the display, whichever started them."""

    def __init__(self):
        self.env = dict(os.environ)


# The hold of the pictures, in seconds, that fogloom.scr is checked to keep.
HELD = 20


def check_screensaver(args):
    wine = DisplayWindows()
    store_settings(HoldSeconds=5, Sound=0)
    # /s: the demo full screen, grey shapes on black, ended as a screensaver is.
    for arguments, ending in ((["/s"], ["key", "space"]), (["-S"], ["mousemove", "600", "500"])):
        app = screen_saver(args, *arguments)
        try:
            window = fullscreen_window(wine, app)
            def shapes():
                colours = screen_colours(wine, window)
                grey = sum(n for (r, g, b), n in colours.items() if r == g == b and r > 40)
                coloured = [c for c in colours if not c[0] == c[1] == c[2]]
                check(not coloured, f"{' '.join(arguments)}: colours that are not grey: {coloured[:3]}")
                return colours.get((0, 0, 0), 0) > sum(colours.values()) // 2 and grey > 100
            wait_for(shapes, LIMIT, f"{' '.join(arguments)}: grey shapes on black")
            check(app.poll() is None, f"{' '.join(arguments)} ended by itself")
            if ending[0] == "key":
                wine.xrun("xdotool", "key", "--window", str(window), *ending[1:])
            else:
                wine.xrun("xdotool", "mousemove", *ending[1:])
            status, err = ended(app, f"fogloom.scr {' '.join(arguments)} after {' '.join(ending)}")
            check(status == 0, f"{' '.join(arguments)}: status {status}, {err!r}")
        finally:
            if app.poll() is None:
                app.kill()
    print("ok: fogloom.scr /s and -S show grey shapes on black over the whole display; a key and the mouse "
          "moving end them with status 0")

    # The hold stored in the registry, each finished picture known by the tone that follows it:
    # with 0 the next picture is painted and finished at once; with HELD the finished picture
    # stays on the screen until the hold is up, and then the next one comes.
    def screen(window):
        dump = wine.dump(window)
        check(dump is not None, "xwd could not read the window")
        return dump.pixels

    stayed = None
    for hold in (0, HELD):
        store_settings(HoldSeconds=hold, Sound=1)
        with contextlib.suppress(FileNotFoundError):
            os.remove(args.tone)
        app = screen_saver(args, "/s")
        try:
            window = fullscreen_window(wine, app)
            _, first = tone_recording(args.tone, f"hold {hold}: the tone of the first picture finished")
            if hold == 0:
                tone_recording(args.tone, "hold 0: the tone of a second picture finished", after=first)
            else:
                finished, finished_at = screen(window), time.monotonic()

                def changed():
                    check(app.poll() is None, f"hold {hold}: fogloom.scr ended by itself: status {app.poll()}")
                    return screen(window) != finished
                wait_for(changed, HELD + LIMIT, f"hold {hold}: the next picture once the hold is up")
                stayed = time.monotonic() - finished_at
                # The tone and the change are both seen a little after they come: a hold that
                # is kept shows as about HELD, one that is not as the time of a layer or two,
                # far below half of it.
                check(stayed >= HELD / 2, f"hold {hold}: the finished picture stayed only {stayed:.1f} s")
            wine.xrun("xdotool", "key", "--window", str(window), "space")
            status, err = ended(app, f"fogloom.scr /s with a hold of {hold} after a key")
            check(status == 0, f"hold {hold}: status {status}, {err!r}")
        finally:
            if app.poll() is None:
                app.kill()
    print(f"ok: the hold stored in the registry is honoured: with 0 a second picture is finished right after the "
          f"first; with {HELD} the finished picture stays {stayed:.0f} s, then the next comes")
    store_settings(HoldSeconds=5, Sound=0)

    # /p: a child window in the settings' small preview, until that window goes; fogloom.exe
    # --window-id draws in another program's window the same way.
    forms = [("fogloom.scr", "/p {}"), ("fogloom.scr", "/p:{}"), ("fogloom.exe", "--demo --quiet --window-id {}")]
    for program, form in forms:
        host = subprocess.Popen([*WINE, screensaver_host_exe(args), "preview", "152", "112"], stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        app = None
        try:
            said = harness.read_line(host.stdout, LIMIT, "screensaver_host's preview window").split()
            check(said[:1] == ["window"] and said[2:] == ["152x112"], f"screensaver_host said {said}")
            arguments = form.format(said[1]).split()
            app = subprocess.Popen([*WINE, os.path.join(args.exe_folder, program), *arguments], stdout=subprocess.PIPE,
                                   stderr=subprocess.PIPE)

            def tell(line):
                host.stdin.write(line.encode() + b"\n")
                host.stdin.flush()

            def looked(size):
                check(app.poll() is None, f"{form}: {program} ended by itself: status {app.poll()}")
                tell("look")
                lines = []
                while (line := harness.read_line(host.stdout, LIMIT, "screensaver_host's answer").strip()) != "end":
                    lines.append(line)
                children = [line for line in lines if line.startswith("child ")]
                # A window made visible is shown only once it is made: one looked at in between
                # is still hidden.
                shown = children and all(child.endswith(" visible") for child in children)
                return lines if shown and (size is None or any(f" {size} " in child for child in children)) else None
            lines = wait_for(lambda: looked(None), LIMIT, f"{form}: a window of {program} shown in the preview")
            check([line for line in lines if line.startswith("child ")] == [f"child {program} 152x112 visible"],
                  f"{form}: the preview holds {lines}")
            tops = [line for line in lines if line.startswith(f"top {program}")]
            check(not tops, f"{form}: {program} shows windows of its own: {tops}")
            # The preview made larger: the program, still there, covers it again.
            tell("size 200 150")
            sized = harness.read_line(host.stdout, LIMIT, "screensaver_host to make the preview larger")
            check(sized.split() == ["sized", "200x150"], f"screensaver_host made the preview larger: {sized!r}")
            lines = wait_for(lambda: looked("200x150"), LIMIT, f"{form}: {program}'s window covering the preview "
                             "made 200 x 150")
            check([line for line in lines if line.startswith("child ")] == [f"child {program} 200x150 visible"],
                  f"{form}: the preview made larger holds {lines}")
            tell("close")
            check(exited(host, "screensaver_host after close") == 0, "screensaver_host did not close its window")
            status, err = ended(app, f"{form}: {program} once the preview went")
            check(status == 0 and err == "fogloom: the window it drew in is gone; ending\n",
                  f"{form}: status {status} once the preview went, {err!r}")
        finally:
            for process in (host, app):
                if process is not None and process.poll() is None:
                    process.kill()
    print("ok: fogloom.scr /p HWND and /p:HWND, and fogloom.exe --demo --window-id HWND, make a child window "
          "covering the 152 x 112 preview, and the preview again once it is 200 x 150, and no window of their own, "
          "and end with status 0 once the preview goes")

    # /c: the stored settings shown; Enter stores what was changed in them.
    store_settings(HoldSeconds=17, Sound=0)
    app = screen_saver(args, "/c")
    try:
        helper = [*WINE, screensaver_host_exe(args), "settings"]
        shown = wait_for(lambda: (lambda r: r.stdout.decode().split() if r.returncode == 0 else None)(run(helper)),
                         LIMIT, "the settings window")
        check(shown == ["hold", "17", "sound", "0"], f"the settings window shows {shown}")
        window = wait_for(lambda: (wine.xrun("xdotool", "search", "--name", "Screen Saver Settings",
                                             check_rc=False).split() or [None])[0], LIMIT, "the settings' X window")
        result = run([*helper, "42", "1"])
        check(result.stdout.decode().split() == ["hold", "42", "sound", "1"], f"changed: {result.stdout!r}")
        # A click beside the buttons makes the window the active one before Return comes: its
        # thread has them in the order they were made.
        wine.xrun("xdotool", "mousemove", "--window", window, "60", "100", "click", "1")
        wine.xrun("xdotool", "key", "Return")
        status, err = ended(app, "fogloom.scr /c after Enter")
        check(status == 0, f"/c: status {status}, {err!r}")
        stored = stored_settings()
        check(stored.get("HoldSeconds") == 42 and stored.get("Sound") == 1, f"the registry holds {stored}")
    finally:
        if app.poll() is None:
            app.kill()
    store_settings(HoldSeconds=5, Sound=0)
    print("ok: fogloom.scr /c shows the stored hold and sound, and Enter stores them changed (HoldSeconds 42, Sound 1)")


# -- the installer -------------------------------------------------------------------------------

def wine_path_of(unix):
    return run([*WINE, "winepath", "-w", unix]).stdout.decode().strip()


# The copyright notice and the licence texts of every library linked into the programs.
SHIPPED_LICENCES = ("COPYRIGHT.txt",) + tuple(
    os.path.join("licences", name + ".txt")
    for name in ("SDL2", "libpng", "giflib", "zlib", "mingw-w64-runtime", "gcc-runtime"))
# What each licence text must hold: the words of the licence it is.
LICENCE_WORDS = {"SDL2": "This software is provided 'as-is'", "libpng": "PNG Reference Library License",
                 "giflib": "The GIFLIB distribution is Copyright (c) 1997  Eric S. Raymond",
                 "zlib": "Jean-loup Gailly", "mingw-w64-runtime": "winpthreads",
                 "gcc-runtime": "GCC RUNTIME LIBRARY EXCEPTION"}


def windows_text(data, name):
    """The text of a file written for Windows users: UTF-8 with a byte order mark, CRLF line ends
    and no other; fails otherwise."""
    check(data.startswith(b"\xef\xbb\xbf"), f"{name} does not start with UTF-8's byte order mark: {data[:8]!r}")
    bare = len(re.findall(rb"(?<!\r)\n", data)) + len(re.findall(rb"\r(?!\n)", data))
    check(bare == 0 and b"\r\n" in data, f"{name}: {bare} line ends that are not CRLF")
    try:
        return data[3:].decode("utf-8")
    except UnicodeDecodeError as e:
        raise Failure(f"{name} is no UTF-8: {e}")


def check_windows_readme(text, version):
    """README.txt is written for Windows users, not the source tree's README.md."""
    first = text.split("\r\n", 1)[0]
    check(first == f"Fogloom {version} for Windows", f"README.txt begins {first!r}")
    for linux in ("scripts/", "apt ", "~/", "--root", "xscreensaver", "```"):
        check(linux not in text, f"README.txt speaks of {linux!r}")
    for said in ("fogloom.exe", "fogloom.com", "fogloom-render.exe", "--save", "fogloom.scr", "Screen Saver settings",
                 "COPYRIGHT.txt", "licences", "/NOSCREENSAVER"):
        check(said in text, f"README.txt never mentions {said}")


def setup_version(args):
    setups = glob.glob(os.path.join(args.exe_folder, "fogloom-*-win64-setup.exe"))
    check(len(setups) == 1, f"installers found: {setups}")
    return setups[0], re.fullmatch(r"fogloom-(.+)-win64-setup\.exe", os.path.basename(setups[0])).group(1)


def check_zip(args):
    zips = glob.glob(os.path.join(args.exe_folder, "fogloom-*-win64.zip"))
    check(len(zips) == 1, f"zips found: {zips}")
    with zipfile.ZipFile(zips[0]) as archive:
        top = os.path.basename(zips[0])[:-len(".zip")]
        names = {name[len(top) + 1:] for name in archive.namelist() if not name.endswith("/")}
        wanted = {"fogloom.exe", "fogloom.com", "fogloom-render.exe", "fogloom.scr", "README.txt",
                  *(n.replace(os.sep, "/") for n in SHIPPED_LICENCES)}
        check(names == wanted, f"the zip holds {sorted(names)}, not {sorted(wanted)}")
        for name, words in LICENCE_WORDS.items():
            text = archive.read(f"{top}/licences/{name}.txt").decode("utf-8", errors="replace")
            check(" ".join(words.split()).lower() in " ".join(text.split()).lower(),
                  f"licences/{name}.txt lacks {words!r}")
        version = re.fullmatch(r"fogloom-(.+)-win64", top).group(1)
        readme = windows_text(archive.read(f"{top}/README.txt"), "README.txt")
        check_windows_readme(readme, version)
        # Every option Windows' --help lists, README.txt tells of.
        answer = run([*WINE, os.path.join(args.exe_folder, "fogloom.exe"), "--help"], timeout=LIMIT)
        listed = set(re.findall(r"--[a-z][a-z-]*", answer.stdout.decode(errors="replace")))
        check(len(listed) >= 10, f"fogloom.exe --help listed {sorted(listed)}")
        untold = sorted(option for option in listed if option not in readme)
        check(not untold, f"README.txt does not tell of {untold}, which fogloom.exe --help lists")
        copyright = windows_text(archive.read(f"{top}/COPYRIGHT.txt"), "COPYRIGHT.txt")
        check(copyright.startswith("Fogloom\r\n\r\nCopyright "), f"COPYRIGHT.txt begins {copyright[:40]!r}")
    print("ok: the zip holds both programs, fogloom.com, fogloom.scr, the README, the copyright notice and the licences of "
          + ", ".join(LICENCE_WORDS) + "; README.txt (the Windows one) and COPYRIGHT.txt are UTF-8 with a byte "
          "order mark and CRLF line ends")


UNINSTALL_KEY = "HKLM\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Fogloom"


def reg_query(key):
    """A registry key as wine reg query reads it: ({value name: (type, text)}, {subkey paths in
    lower case}); None when there is no such key."""
    result = run([*WINE, "reg", "query", key])
    if result.returncode != 0:
        return None
    values, subkeys = {}, set()
    lines = result.stdout.decode(errors="replace").replace("\r\n", "\n").split("\n")
    for line in lines:
        found = re.fullmatch(r"    (.*?)    (REG_[A-Z_]+)    ?(.*)", line)
        if found:
            values[found.group(1)] = (found.group(2), found.group(3))
        elif line.startswith("HKEY_") and line.lower().rstrip("\\") != lines[1].lower().rstrip("\\"):
            subkeys.add(line.lower())
    return values, subkeys


def registry_software():
    """The keys right under HKLM\\Software, in both of the registry's views."""
    return {view: reg_query(view)[1] for view in ("HKLM\\Software", "HKLM\\Software\\Wow6432Node")}


def version_info(resource):
    """A VS_VERSIONINFO resource: (the fixed product version as four numbers, {string name: value})."""
    def block(at):
        length, value_length, kind = struct.unpack_from("<HHH", resource, at)
        key_end = at + 6
        while resource[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = resource[at + 6:key_end].decode("utf-16-le")
        value_at = (key_end + 2 + 3) & ~3
        value_end = value_at + (2 * value_length if kind == 1 else value_length)
        value = resource[value_at:value_end]
        value = value.decode("utf-16-le").rstrip("\0") if kind == 1 else value
        children, child = [], (value_end + 3) & ~3
        while child < at + length:
            node, size = block(child)
            children.append(node)
            child = (child + size + 3) & ~3
        return (key, value, children), length

    (key, fixed, children), _ = block(0)
    check(key == "VS_VERSION_INFO" and struct.unpack_from("<I", fixed)[0] == 0xFEEF04BD, "no VS_VERSIONINFO")
    product_ms, product_ls = struct.unpack_from("<II", fixed, 16)
    numbers = (product_ms >> 16, product_ms & 0xFFFF, product_ls >> 16, product_ls & 0xFFFF)
    strings = {}
    for name, _, tables in children:
        if name == "StringFileInfo":
            for _, _, entries in tables:
                strings.update({entry: value for entry, value, _ in entries})
    return numbers, strings


def installer_run(arguments, timeout=180):
    """Runs the installer or the uninstaller; a run that never ends (a dialog waiting for an answer
    nobody gives) is a failure."""
    return run([*WINE, *arguments], timeout=timeout)


def uninstaller_copies():
    """The processes of uninstallers' copies still at work: the uninstaller copies itself away
    and runs the copy with _?= and the installation's folder, and Wine shows a Windows program's
    process under the command line it was started with."""
    found = []
    for pid in filter(str.isdigit, os.listdir("/proc")):
        with contextlib.suppress(OSError):
            with open(f"/proc/{pid}/cmdline", "rb") as f:
                line = f.read().replace(b"\0", b" ").decode(errors="replace").strip()
            if "_?=" in line:
                found.append(f"{pid}: {line}")
    return found


def uninstall(target, drive):
    """Runs the installation's uninstaller silently and waits until it is done: it copies itself
    away and works from there, and that copy's process ends when it has done its work."""
    result = installer_run([os.path.join(target, "Uninstall.exe"), "/S"])
    check(result.returncode == 0, f"the uninstaller ended with status {result.returncode}")
    uninstaller = os.path.join(target, "Uninstall.exe")
    wait_for(lambda: not uninstaller_copies() and not os.path.exists(uninstaller) and reg_query(UNINSTALL_KEY) is None,
             LIMIT, lambda: f"the uninstaller's copy to end, Uninstall.exe and the uninstall key gone (at work: "
                            f"{uninstaller_copies()}; Uninstall.exe there: {os.path.exists(uninstaller)}; the key "
                            f"there: {reg_query(UNINSTALL_KEY) is not None})")


def leftovers(drive, before, registry_before, target, made):
    """What an uninstall left, by kind: {kind: [what]}."""
    new = sorted(p for p in set(snapshot(drive)) - before if "Temp" not in p.split(os.sep))
    registry = registry_software()
    return {
        "files in the installation folder": [p for p in new if p.startswith(target + os.sep)],
        "the installation folder": [target] if os.path.exists(target) else [],
        "folders it made above it": [made] if made and os.path.exists(made) else [],
        "Start menu entries": [p for p in new if p.lower().endswith(".lnk") or "start menu" in p.lower()],
        "fogloom.scr in the system folder": [p for p in new if p.lower().endswith(".scr")],
        "anything else on drive C:": [p for p in new if not p.startswith(target) and not (made and p.startswith(made))
                                      and not p.lower().endswith((".lnk", ".scr")) and "start menu" not in p.lower()],
        "the uninstall key": [UNINSTALL_KEY] if reg_query(UNINSTALL_KEY) is not None else [],
        "keys under HKLM\\Software": sorted(k for view in registry for k in registry[view] - registry_before[view]),
    }


def check_leftovers(table, what):
    left = {kind: items for kind, items in table.items() if items}
    check(not left, f"{what} left {left}")


def forget_installations(drive):
    """Removes what an earlier run of these checks that failed half-way may have left in the prefix."""
    for key in (UNINSTALL_KEY, "HKLM\\Software\\the Fogloom developers"):
        run([*WINE, "reg", "delete", key, "/f"])
    for folder in ("FogloomTest", "FogloomKept"):
        shutil.rmtree(os.path.join(drive, folder), ignore_errors=True)
    with contextlib.suppress(FileNotFoundError):
        os.remove(os.path.join(drive, "windows", "system32", "fogloom.scr"))
    for path in list(snapshot(drive)):
        if os.path.basename(path) == "Fogloom.lnk" and "Temp" not in path.split(os.sep):
            os.remove(path)
            with contextlib.suppress(OSError):
                os.rmdir(os.path.dirname(path))


def check_installer(args):
    prefix = os.environ["WINEPREFIX"]
    setup, version = setup_version(args)
    drive = os.path.join(prefix, "drive_c")
    forget_installations(drive)

    # setup.exe's version resource, as Explorer's Properties show it.
    numbers, strings = version_info(exe_resources(setup)(16, 1))  # RT_VERSION
    parts = tuple(int(n) for n in version.split("."))
    check(numbers == parts + (0,) * (4 - len(parts)), f"setup.exe's product version is {numbers}")
    wanted = {"ProductName": "Fogloom", "ProductVersion": version, "FileVersion": version,
              "CompanyName": "Fogloom developers", "FileDescription": f"Fogloom {version} Setup",
              "OriginalFilename": os.path.basename(setup)}
    check({k: strings.get(k) for k in wanted} == wanted, f"setup.exe's version strings are {strings}")
    check(strings.get("LegalCopyright", "").startswith("Copyright "), f"LegalCopyright is {strings.get('LegalCopyright')!r}")
    print(f"ok: setup.exe carries the version {version} ({'.'.join(map(str, numbers))}), Fogloom, Fogloom developers")

    # The terms page shows Fogloom's notice and then every library's licence, as Windows text.
    terms = windows_text(open(os.path.join(args.exe_folder, "packaging", "windows", "terms.txt"), "rb").read(),
                         "the terms page's text")
    check(terms.startswith("Fogloom\r\n\r\nCopyright ") and "CPack" not in terms, f"the terms page begins {terms[:60]!r}")
    flat = " ".join(terms.split()).lower()
    for name, words in LICENCE_WORDS.items():
        check(" ".join(words.split()).lower() in flat, f"the terms page lacks {name}'s licence ({words!r})")
    print("ok: the installer's terms page shows Fogloom's notice and the licences of " + ", ".join(LICENCE_WORDS))

    # The wizard's title says the version. (Killed at its first page: nothing is installed yet.)
    wizard = subprocess.Popen([*WINE, setup], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        title = f"Fogloom {version} Setup"
        found = wait_for(lambda: e2e.command(dict(os.environ), "xdotool", "search", "--name", f"^{title}$",
                                             check_rc=False).split(), LIMIT, f"the wizard's window {title!r}")
        check(len(found) >= 1, "no wizard")
    finally:
        wizard.kill()
        wizard.wait()
    print(f"ok: the wizard's title is {title}")

    # A silent install into folders it has to make.
    made = os.path.join(drive, "FogloomTest")
    target = os.path.join(made, "Programs", "Fogloom")
    before = set(snapshot(drive))
    registry_before = registry_software()
    result = installer_run([setup, "/S", "/D=C:\\FogloomTest\\Programs\\Fogloom"])
    check(result.returncode == 0, f"the installer ended with status {result.returncode}")
    for name in ("fogloom.exe", "fogloom-render.exe", "README.txt", "Uninstall.exe") + SHIPPED_LICENCES:
        check(os.path.isfile(os.path.join(target, name)), f"the installer put no {name} in {target}")
    with open(os.path.join(target, "README.txt"), "rb") as f:
        check_windows_readme(windows_text(f.read(), "the installed README.txt"), version)
    shortcuts = [p for p in set(snapshot(drive)) - before if p.lower().endswith(".lnk")]
    check(any(p.endswith(os.path.join("Fogloom", "Fogloom.lnk")) for p in shortcuts),
          f"no Start menu entry Fogloom\\Fogloom.lnk among {shortcuts}")
    with open([p for p in shortcuts if p.endswith("Fogloom.lnk")][0], "rb") as f:
        link = f.read()
    check("fogloom.exe".encode("utf-16-le") in link or b"fogloom.exe" in link, "the Start menu entry starts no fogloom.exe")
    version_said = run([*WINE, os.path.join(target, "fogloom-render.exe"), "--version"])
    check(version_said.returncode == 0 and b"fogloom-render " in version_said.stdout,
          f"the installed fogloom-render: {version_said}")
    painted = os.path.join(args.work, "installed.png")
    result = run([*WINE, os.path.join(target, "fogloom-render.exe"), "--kind", "stars", "--layers", "10", "--seed", "3",
                  "--out", painted])
    check(result.returncode == 0 and png_pixels(painted)[:2] == (WIDTH, HEIGHT), "the installed fogloom-render paints")
    # The screensaver where Windows' Screen Saver settings look for it, under the name they list.
    screensaver = os.path.join(drive, "windows", "system32", "fogloom.scr")
    check(os.path.isfile(screensaver), "the installer put no fogloom.scr in C:\\windows\\system32")
    names = exe_resources(screensaver)(6, 1)  # RT_STRING, the block of strings 0 to 15
    check("Fogloom".encode("utf-16-le") in names, f"fogloom.scr names itself otherwise: {names!r}")
    print("ok: installed silently, with a Start menu entry and fogloom.scr in the system folder; the installed "
          "programs run")

    # The uninstall key, as Windows' Apps list reads it.
    installed_bytes = sum(os.path.getsize(p) for p in snapshot(target) if os.path.isfile(p))
    values, _ = reg_query(UNINSTALL_KEY)
    expected = {
        "DisplayName": ("REG_SZ", "Fogloom"),
        "DisplayVersion": ("REG_SZ", version),
        "Publisher": ("REG_SZ", "Fogloom developers"),
        "DisplayIcon": ("REG_SZ", "C:\\FogloomTest\\Programs\\Fogloom\\fogloom.exe,0"),
        "InstallLocation": ("REG_SZ", "C:\\FogloomTest\\Programs\\Fogloom"),
        "UninstallString": ("REG_SZ", '"C:\\FogloomTest\\Programs\\Fogloom\\Uninstall.exe"'),
        "QuietUninstallString": ("REG_SZ", '"C:\\FogloomTest\\Programs\\Fogloom\\Uninstall.exe" /S'),
        "NoModify": ("REG_DWORD", "0x1"),
        "NoRepair": ("REG_DWORD", "0x1"),
        # In KiB: the installed files and fogloom.scr in the system folder.
        "EstimatedSize": ("REG_DWORD", hex((installed_bytes + os.path.getsize(screensaver)) // 1024)),
    }
    got = {name: values.get(name) for name in expected}
    wrong = {name: (got[name], want) for name, want in expected.items() if got[name] != want}
    check(not wrong, f"the uninstall key's values (got, wanted): {wrong}")
    check(registry_software() == registry_before, "the installer made keys under HKLM\\Software: "
          f"{sorted(k for v, keys in registry_software().items() for k in keys - registry_before[v])}")
    print(f"ok: the uninstall key holds {', '.join(f'{n} {t} {v}' for n, (t, v) in got.items())}; no other key "
          "under HKLM\\Software")

    uninstall(target, drive)
    table = leftovers(drive, before, registry_before, target, made)
    check_leftovers(table, "the uninstaller")
    check(not os.path.exists(screensaver), "fogloom.scr is still in the system folder")
    print("ok: uninstalled silently; left behind: " + "; ".join(f"{kind}: none" for kind in table))

    # An uninstall interrupted after the files went: the key remains, naming an uninstaller that
    # is gone. A silent install over it finishes, installs, and replaces the key. (The key that
    # installers made by CPack's own script kept beside it goes too.)
    result = installer_run([setup, "/S", "/D=C:\\FogloomTest\\Programs\\Fogloom"])
    check(result.returncode == 0, f"the installer ended with status {result.returncode}")
    shutil.rmtree(target)
    check(reg_query(UNINSTALL_KEY) is not None, "the key went with the files")
    old_vendor_key = "HKLM\\Software\\the Fogloom developers"
    added = run([*WINE, "reg", "add", old_vendor_key + "\\Fogloom", "/v", "Start Menu Folder", "/d", "Fogloom", "/f"])
    check(added.returncode == 0, f"reg add: {added.stderr!r}")
    result = installer_run([setup, "/S", "/D=C:\\FogloomTest\\Other\\Fogloom"], timeout=120)
    check(result.returncode == 0, f"the installer over a broken installation ended with status {result.returncode}")
    other = os.path.join(made, "Other", "Fogloom")
    check(os.path.isfile(os.path.join(other, "fogloom.exe")), "the installer over a broken installation installed nothing")
    values, _ = reg_query(UNINSTALL_KEY)
    check(values.get("InstallLocation") == ("REG_SZ", "C:\\FogloomTest\\Other\\Fogloom"), f"the key holds {values}")
    check(not os.path.exists(os.path.join(made, "Programs")), "the broken installation's empty folders are left")
    check(reg_query(old_vendor_key) is None, f"{old_vendor_key} is left")
    uninstall(other, drive)
    check_leftovers(leftovers(drive, before, registry_before, other, made), "the uninstaller after a broken install")
    print("ok: a silent install over one whose files are gone but whose key remains ends with status 0 and "
          "installs; uninstalled, nothing left")

    # An earlier installation whose uninstaller fails: the installer ends with status 2 and
    # installs nothing. (fogloom-render.exe plays that uninstaller: /S is no option of its.)
    result = installer_run([setup, "/S", "/D=C:\\FogloomTest\\Programs\\Fogloom"])
    check(result.returncode == 0, f"the installer ended with status {result.returncode}")
    uninstaller = os.path.join(target, "Uninstall.exe")
    os.rename(uninstaller, uninstaller + ".kept")
    shutil.copy(os.path.join(target, "fogloom-render.exe"), uninstaller)
    result = installer_run([setup, "/S", "/D=C:\\FogloomTest\\Other\\Fogloom"], timeout=120)
    check(result.returncode == 2, f"the installer over a failing uninstaller ended with status {result.returncode}")
    check(not os.path.exists(other), "the installer over a failing uninstaller installed")
    check(os.path.isfile(os.path.join(target, "fogloom.exe")) and reg_query(UNINSTALL_KEY) is not None,
          "the earlier installation is gone")
    os.replace(uninstaller + ".kept", uninstaller)
    uninstall(target, drive)
    check_leftovers(leftovers(drive, before, registry_before, target, made), "the uninstaller")
    print("ok: over an earlier installation whose uninstaller fails, the silent installer ends with status 2 and "
          "installs nothing")

    # /NOSCREENSAVER leaves the screensaver out; a folder that was there already stays.
    kept = os.path.join(drive, "FogloomKept")
    os.makedirs(kept)
    target = os.path.join(kept, "Fogloom")
    result = installer_run([setup, "/S", "/NOSCREENSAVER", "/D=C:\\FogloomKept\\Fogloom"])
    check(result.returncode == 0, f"the installer with /NOSCREENSAVER ended with status {result.returncode}")
    check(os.path.isfile(os.path.join(target, "fogloom.exe")), "the installer with /NOSCREENSAVER installed nothing")
    found = [p for p in set(snapshot(drive)) - before if p.lower().endswith(".scr")]
    check(not found, f"the installer with /NOSCREENSAVER put {found}")
    values, _ = reg_query(UNINSTALL_KEY)
    size = sum(os.path.getsize(p) for p in snapshot(target) if os.path.isfile(p)) // 1024
    check(values.get("EstimatedSize") == ("REG_DWORD", hex(size)), f"EstimatedSize is {values.get('EstimatedSize')}, "
          f"not {hex(size)}")
    uninstall(target, drive)
    check(os.path.isdir(kept) and not os.listdir(kept), f"the folder that was there before: {os.listdir(kept) if os.path.isdir(kept) else 'gone'}")
    os.rmdir(kept)
    check_leftovers(leftovers(drive, before, registry_before, target, None), "the uninstaller after /NOSCREENSAVER")
    print("ok: with /NOSCREENSAVER, no fogloom.scr anywhere; the folder that held the installation before it stays")


def snapshot(drive):
    for folder, dirs, files in os.walk(drive):
        for name in dirs + files:
            yield os.path.join(folder, name)


CHECKS = {"render": check_render, "window": check_window, "icon": check_icon, "manifest": check_manifest,
          "no-sound": check_no_sound, "alt-f4": check_alt_f4, "hosting": check_hosting, "console": check_console,
          "stop": check_stop, "paths": check_paths, "save": check_save, "close": check_close,
          "screensaver": check_screensaver, "zip": check_zip,
          "installer": check_installer}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--exe-folder", required=True)
    parser.add_argument("--linux-folder", required=True)
    parser.add_argument("--tone", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("checks", nargs="*", metavar="CHECK", help=f"some of {', '.join(CHECKS)} (default: all)")
    args = parser.parse_args()
    unknown = [name for name in args.checks if name not in CHECKS]
    if unknown:
        parser.error(f"no check {unknown[0]}")
    failed = 0
    for name in args.checks or list(CHECKS):
        started = time.monotonic()
        failed += harness.run(name, lambda: CHECKS[name](args))
        print(f"   ({name}: {time.monotonic() - started:.0f} s)", flush=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())

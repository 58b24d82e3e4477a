#!/usr/bin/env python3
"""End-to-end tests of the window program's options: the real program under Xvfb.

    options_e2e.py --app build/fogloom --close-tool build/tests/e2e/send_close
        [--render build/fogloom-render] [--no-unnamed build/tests/libno_unnamed_files.so] SCENARIO
    options_e2e.py --list
"""
import argparse
import os
import signal
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import e2e  # noqa: E402
import harness  # noqa: E402
from harness import LIMIT, Failure, check, wait_for  # noqa: E402

SCENARIOS = harness.Scenarios(timeout=180)


def OptionSession(app, close_tool, options):
    """The program started with options, in an Xvfb server of its own."""
    return e2e.Session(app, close_tool, args=tuple(options))


sample = e2e.sample


@SCENARIOS("command-line")
def scenario_command_line(args):
    """--help and --version answer on stdout with status 0 and open no window; bad options
    give one reason and the usage on stderr, status 2. No display is needed for any of them."""
    app = args.app
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}

    def run(*args):
        return subprocess.run([app, *args], env=env, capture_output=True, text=True, timeout=20)

    result = run("--help")
    check(result.returncode == 0, f"--help: status {result.returncode}")
    check(result.stdout.startswith("usage: fogloom "), f"--help: {result.stdout[:80]!r}")
    check(result.stderr == "", f"--help wrote to stderr: {result.stderr!r}")
    # Linux's own ways to be a screensaver are in its help.
    for linux in ("--window-id ID", "--root", "XSCREENSAVER_WINDOW", "~/.xscreensaver"):
        check(linux in result.stdout, f"--help does not name {linux}")
    result = run("--version")
    check(result.returncode == 0 and result.stdout.startswith("fogloom ") and result.stdout.count("\n") == 1,
          f"--version: {result.returncode} {result.stdout!r}")
    bad = [
        (["--scale", "0"], "--scale takes a whole number from 1 to 8"),
        (["--scale", "nine"], "--scale takes a whole number from 1 to 8"),
        (["--seed"], "--seed needs a value"),
        (["--demo", "--hold", "-3"], "--hold takes a number of seconds"),
        (["--save", "/dev/null/folder"], "a part of the path is not a folder"),
        (["--frobnicate"], "--frobnicate"),
    ]
    for args, reason in bad:
        result = run(*args)
        first = result.stderr.splitlines()[0] if result.stderr else ""
        check(result.returncode == 2, f"{args}: status {result.returncode}")
        check(first.startswith("fogloom: ") and reason in first, f"{args}: first line {first!r}")
        check("usage: fogloom " in result.stderr, f"{args}: no usage in {result.stderr!r}")
        check(result.stdout == "", f"{args}: wrote to stdout")
    # Every problem of the command line in one line of the program's own words.
    exact = [
        (["--scale", "2", "--scale", "3"], "--scale was given twice"),
        (["--demo", "--hold", "1", "--hold", "2"], "--hold was given twice"),
        (["-s", "2"], "unknown option -s"),
        (["picture.png"], "unexpected argument 'picture.png'"),
        (["--save"], "--save needs a value"),
        (["--scale", "--fullscreen"], "--scale needs a value"),
        (["--hold", "3"], "--hold needs --demo"),
        (["--quiet=yes"], "--quiet takes no value"),
    ]
    for args, reason in exact:
        result = run(*args)
        check((result.returncode, result.stdout) == (2, ""), f"{args}: status {result.returncode}, {result.stdout!r}")
        check(result.stderr.startswith(f"fogloom: {reason}\nusage: fogloom "), f"{args}: stderr {result.stderr!r}")

    def shell(command, **options):
        return subprocess.run(command, shell=True, env=dict(env, **options), capture_output=True, timeout=20)

    # An answer that was not written whole is no success: a full disk, a closed stdout, a
    # pipe nobody reads.
    for answer in ("--help", "--version"):
        result = shell(f"{app} {answer} > /dev/full")
        check((result.returncode, result.stderr) == (1, b"fogloom: cannot write to standard output: "
                                                        b"no space left on device\n"),
              f"{answer} to /dev/full: {result.returncode} {result.stderr!r}")
        result = shell(f"{app} {answer} >&-")
        check((result.returncode, result.stderr) == (1, b"fogloom: cannot write to standard output: it is closed\n"),
              f"{answer} with stdout closed: {result.returncode} {result.stderr!r}")
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = subprocess.run([app, answer], env=env, stdout=write_end, stderr=subprocess.PIPE, timeout=20)
        finally:
            os.close(write_end)
        check((result.returncode, result.stderr) == (1, b"fogloom: cannot write to standard output: broken pipe\n"),
              f"{answer} into a closed pipe: {result.returncode} {result.stderr!r}")
    # No stderr to say it on: the status alone tells.
    for command, status in ((f"{app} --help >&- 2>&-", 1), (f"{app} --colour 2>&-", 2), (f"{app} --help 2>&-", 0)):
        result = shell(command)
        check(result.returncode == status, f"{command}: status {result.returncode}")
    # The same bytes under any locale, a UTF-8 value included.
    said = {}
    for lang in ("C", "C.UTF-8"):
        result = shell(f"{app} --scale \u00bd", LANG=lang, LC_ALL=lang)
        said[lang] = (result.returncode, result.stderr.split(b"\n")[0])
    check(said["C"] == said["C.UTF-8"] == (2, "fogloom: --scale takes a whole number from 1 to 8, not '\u00bd'".encode()),
          f"under LANG=C and C.UTF-8: {said}")


@SCENARIOS("demo")
def scenario_demo(args):
    """--demo --hold 1: pictures come one after another with no key; a key ends the show with
    status 0, and so does a click."""
    for end in ("key", "click"):
        session = OptionSession(args.app, args.close_tool, ["--demo", "--hold", "1", "--quiet"])
        try:
            window = session.window()
            check(session.geometry(window)[2:] == (e2e.WIDTH, e2e.HEIGHT), "the demo's window is 272 x 480")
            first = sample(e2e.picture_finished(session, window))
            # The next picture begins by itself after the hold.
            wait_for(lambda: (s := session.shot(window)) is not None and sample(s) != first, LIMIT,
                     "a second picture with no key pressed")
            second = sample(e2e.picture_finished(session, window))
            check(second != first, "the second picture differs from the first")
            check(session.app.poll() is None, "the demo still runs")
            if end == "key":
                session.key("space")
            else:
                session.run("xdotool", "mousemove", "--window", str(window), "100", "100", "click", "1")
            rc = session.ended(f"a {end} in the demo")
            check(rc == 0, f"exit status {rc} after a {end}")
            print(f"ended by a {end}")
        finally:
            session.close()


def png_text(path):
    """The tEXt chunks of a PNG file, as a dict."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG")
    text, at = {}, 8
    while at < len(data):
        length = struct.unpack(">I", data[at:at + 4])[0]
        kind, body = data[at + 4:at + 8], data[at + 8:at + 8 + length]
        if kind == b"tEXt":
            key, _, value = body.partition(b"\0")
            text[key.decode("latin-1")] = value.decode("latin-1")
        at += 12 + length
    return text


def rgb(path):
    """Decoded pixels of an image file, through ImageMagick."""
    return subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True, check=True,
                          timeout=60).stdout


def gif_frames(path):
    """Every frame of an animated GIF as a viewer shows it (frames may cover only what changed)."""
    data = subprocess.run(["convert", path, "-coalesce", "-depth", "8", "rgb:-"], capture_output=True, check=True,
                          timeout=60).stdout
    size = e2e.WIDTH * e2e.HEIGHT * 3
    check(len(data) % size == 0, "the GIF's frames are 272 x 480")
    return [data[i:i + size] for i in range(0, len(data), size)]


@SCENARIOS("seed-and-save", needs=["--render"])
def scenario_seed_and_save(args):
    """--seed 7 --save DIR, squares, 10 layers: the saved PNG is fogloom-render's picture of the
    same seed, kind and layers; the GIF has one frame a layer, the last one the PNG; the PNG's
    state chunk makes the picture again. The save folder is missing, and made at start with
    its parents."""
    with tempfile.TemporaryDirectory() as top:
        folder = os.path.join(top, "not", "there", "yet")
        session = OptionSession(args.app, args.close_tool, ["--seed", "7", "--save", folder, "--quiet"])
        try:
            window = session.window()
            check(os.path.isdir(folder), "the save folder was not made at start")
            picture = e2e.choose_picture(session, window, "3", "1")
            e2e.picture_finished(session, picture)
            # Both files, and nothing else: no temporary left behind.
            wait_for(lambda: [f[-4:] for f in sorted(os.listdir(folder))] == [".gif", ".png"], LIMIT, "the saved files")
            saved = sorted(os.listdir(folder))
            check(len(saved) == 2 and saved[0].endswith("-squares-10.gif") and saved[1].endswith("-squares-10.png"),
                  f"saved files {saved}")
            e2e.next_turn(session, picture)
            e2e.quit_from_menu(session)
        finally:
            session.close()
        png, gif = os.path.join(folder, saved[1]), os.path.join(folder, saved[0])
        reference = os.path.join(folder, "reference.png")
        subprocess.run([args.render, "--kind", "squares", "--layers", "10", "--seed", "7", "--out", reference],
                       check=True, timeout=60)
        check(rgb(png) == rgb(reference), "the saved picture equals fogloom-render --seed 7")
        frames = gif_frames(gif)
        check(len(frames) == 10, f"{len(frames)} frames in the GIF")
        check(frames[-1] == rgb(png), "the GIF's last frame is the picture")
        check(len(set(frames)) == 10, "every layer's frame differs from the one before")
        text = png_text(png)
        check(text.get("Kind") == "squares" and text.get("Layers") == "10", f"text chunks {text}")
        again = os.path.join(folder, "again.png")
        subprocess.run([args.render, "--kind", "squares", "--layers", "10", "--state", text["State"], "--out", again],
                       check=True, timeout=60)
        check(rgb(again) == rgb(png), "the state chunk makes the picture again")


def program_lines(text):
    """The program's own lines on stderr, without the notice of a machine without sound."""
    return [line for line in text.splitlines() if not line.startswith("fogloom: no sound device")]


def hidden(folder):
    return sorted(name for name in os.listdir(folder) if name.startswith("."))


def open_in(pid, folder):
    """The files in `folder` that process `pid` has open, unnamed ones too ("#123 (deleted)")."""
    fds = f"/proc/{pid}/fd"
    found = []
    for fd in os.listdir(fds):
        try:
            target = os.readlink(os.path.join(fds, fd))
        except OSError:
            continue  # closed meanwhile
        if os.path.dirname(target) == folder:
            found.append(os.path.basename(target))
    return found


# Ways the program ends in the middle of a picture: (what, how, exit status, its one line). After
# a clean ending on a stop signal the program ends by that signal (a shell shows 128 + its
# number), which Python reports as the signal's negative number.
def by_signal(sig):
    return (sig.name, lambda session, window: session.app.send_signal(sig), -sig.value,
            f"fogloom: stopped by {sig.name}")


def display_lost(session, window):
    session.xvfb.terminate()
    session.xvfb.wait()


def window_destroyed(session, window):
    session.run("xdotool", "windowclose", str(window))


ENDINGS = {
    "SIGINT": by_signal(signal.SIGINT),
    "SIGTERM": by_signal(signal.SIGTERM),
    "SIGHUP": by_signal(signal.SIGHUP),
    "display lost": ("the display lost", display_lost, 1, "fogloom: the connection to the display was lost; ending"),
    "window destroyed": ("the window destroyed", window_destroyed, 1,
                         "fogloom: the window was destroyed by another program; ending"),
    "SIGKILL": ("SIGKILL", lambda session, window: session.app.kill(), -9, None),
}


def end_mid_picture(app, close_tool, ending, no_unnamed=None, finished_first=False):
    """--save, a picture of 50 layers under way, and the program ends: nothing of that picture
    is left in the folder, no temporary either; a picture finished before is there, whole.
    With `no_unnamed` preloaded, the GIF's temporary has a hidden name, seen while it grows."""
    what, end, status, line = ENDINGS[ending]
    extra = {"LD_PRELOAD": no_unnamed} if no_unnamed else None
    label = f"{what}{' with hidden temporaries' if no_unnamed else ''}"
    with tempfile.TemporaryDirectory() as folder:
        session = e2e.Session(app, close_tool, extra, args=("--save", folder, "--quiet"))
        try:
            window = session.window()
            kept = []
            if finished_first:
                first = e2e.choose_picture(session, window, "3", "1")
                e2e.picture_finished(session, first)
                wait_for(lambda: len(os.listdir(folder)) == 2, LIMIT, f"{label}: the first picture's files")
                kept = sorted(os.listdir(folder))
                window = e2e.next_turn(session, first)
            picture = e2e.choose_picture(session, window, "1", "5")
            # The picture under way: its GIF grows in a temporary, hidden or unnamed, that the
            # program holds open. Its 50 paced layers take well over a second: it ends now.
            if no_unnamed:
                wait_for(lambda: hidden(folder), LIMIT, f"{label}: the GIF's hidden temporary")
            else:
                wait_for(lambda: [n for n in open_in(session.app.pid, folder) if n not in kept], LIMIT,
                         f"{label}: the GIF's unnamed temporary, open in the program")
            check(session.app.poll() is None, f"{label}: the program ended early")
            end(session, picture)
            rc = session.ended(label)
            err = session.stderr_text()
            check(rc == status, f"{label}: exit status {rc}, stderr {err!r}")
            if line is not None:
                check(program_lines(err) == [line], f"{label}: stderr {err!r}")
            left = sorted(os.listdir(folder))
            check(left == kept, f"{label}: the folder holds {left}, not {kept}")
            if kept:
                check(len(gif_frames(os.path.join(folder, kept[0]))) == 10, f"{label}: the GIF kept is not whole")
                check(png_text(os.path.join(folder, kept[1])).get("Layers") == "10", f"{label}: the PNG kept")
        finally:
            session.close()
    print(f"{label}: nothing left behind")


@SCENARIOS("stop-signals")
def scenario_stop_signals(args):
    """SIGINT, SIGTERM and SIGHUP in the middle of a picture end the program by that signal,
    after one line; the picture under way leaves nothing, one finished before
    stays whole."""
    end_mid_picture(args.app, args.close_tool, "SIGTERM", finished_first=True)
    for ending in ("SIGINT", "SIGHUP"):
        end_mid_picture(args.app, args.close_tool, ending)


@SCENARIOS("endings-while-saving")
def scenario_endings_while_saving(args):
    """A lost display, a destroyed window and SIGKILL in the middle of a saved picture: the
    unnamed temporary goes with the process."""
    for ending in ("display lost", "window destroyed", "SIGKILL"):
        end_mid_picture(args.app, args.close_tool, ending)


@SCENARIOS("hidden-temporaries", needs=["--no-unnamed"])
def scenario_hidden_temporaries(args):
    """Where the file system has no unnamed files, the GIF grows under a hidden name: every
    ending that can be seen removes it."""
    end_mid_picture(args.app, args.close_tool, "SIGTERM", args.no_unnamed, finished_first=True)
    for ending in ("SIGINT", "SIGHUP", "display lost", "window destroyed"):
        end_mid_picture(args.app, args.close_tool, ending, args.no_unnamed)


@SCENARIOS("timeout-dummy", needs=["--no-unnamed"])
def scenario_timeout_dummy(args):
    """`timeout` under the dummy video driver: the demo saves picture after picture until
    SIGTERM ends it with status 143; the folder holds whole pairs and nothing else, with unnamed
    and with hidden temporaries. The SIGTERM comes once a picture is saved and the next one
    grows in its temporary: `timeout` passes on the one it gets, as it sends its own when its
    time is up (that time is long here, for a loaded machine)."""
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env["SDL_VIDEODRIVER"] = "dummy"
    for preload in (None, args.no_unnamed):
        label = "hidden temporaries" if preload else "unnamed temporaries"
        with tempfile.TemporaryDirectory() as folder:
            run_env = dict(env, LD_PRELOAD=preload) if preload else env
            process = subprocess.Popen(["timeout", "--preserve-status", "-s", "TERM", str(4 * LIMIT), args.app,
                                        "--demo", "--hold", "1", "--quiet", "--save", folder],
                                       env=run_env, stderr=subprocess.PIPE, text=True)
            # timeout makes a process group of its own, the program in it: a failed run ends both.
            try:
                def growing():
                    """The temporaries the program holds open once a picture is saved whole."""
                    check(process.poll() is None, f"{label}: the demo ended by itself with status {process.poll()}")
                    with open(f"/proc/{process.pid}/task/{process.pid}/children") as f:
                        program = f.read().split()
                    names = os.listdir(folder)
                    pairs = {n[:-4] for n in names if n.endswith(".png")} & {n[:-4] for n in names if n.endswith(".gif")}
                    if not program or not pairs:
                        return None
                    temporaries = [n for n in open_in(program[0], folder) if n not in names or n.startswith(".")]
                    return [n for n in temporaries if n.startswith(".") == bool(preload)]

                wait_for(growing, LIMIT, lambda: f"{label}: a picture saved and the next one growing in a "
                                                 f"{'hidden' if preload else 'unnamed'} temporary (the folder holds "
                                                 f"{sorted(os.listdir(folder))})", interval=0.02)
                process.send_signal(signal.SIGTERM)
                process.wait(timeout=LIMIT)
            except subprocess.TimeoutExpired:
                raise Failure(f"{label}: the demo still runs {LIMIT} s after SIGTERM")
            finally:
                if process.poll() is None:
                    os.killpg(process.pid, signal.SIGKILL)
                    process.wait()
            err = process.stderr.read()
            check(process.returncode == -signal.SIGTERM, f"{label}: status {process.returncode}, stderr {err!r}")
            lines = program_lines(err)
            check(lines[-1:] == ["fogloom: stopped by SIGTERM"], f"{label}: stderr {err!r}")
            names = sorted(os.listdir(folder))
            check(not hidden(folder), f"{label}: left {names}")
            pngs = [n[:-4] for n in names if n.endswith(".png")]
            check(pngs and pngs == [n[:-4] for n in names if n.endswith(".gif")], f"{label}: unpaired files {names}")
            print(f"{label}: {len(pngs)} pictures, nothing else")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--close-tool", required=True)
    parser.add_argument("--render", default="", help="fogloom-render, for seed-and-save")
    parser.add_argument("--no-unnamed", default="",
                        help="the preloaded library of a file system without unnamed files, for hidden-temporaries "
                             "and timeout-dummy")
    return SCENARIOS.main(parser)


if __name__ == "__main__":
    sys.exit(main())

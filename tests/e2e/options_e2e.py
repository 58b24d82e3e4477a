#!/usr/bin/env python3
"""End-to-end tests of the window program's options: the real program under Xvfb.

    options_e2e.py --app build/fogloom --close-tool build/tests/e2e/send_close SCENARIO
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e  # noqa: E402
from e2e import Failure, check, wait_for  # noqa: E402


def OptionSession(app, close_tool, options):
    """The program started with options, in an Xvfb server of its own."""
    return e2e.Session(app, close_tool, args=tuple(options))


def sample(shot):
    return bytes(v for y in range(0, e2e.HEIGHT, 4) for x in range(0, e2e.WIDTH, 4) for v in shot(x, y))


def scenario_command_line(app, close_tool, render):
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


def scenario_demo(app, close_tool, render):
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


def scenario_seed_and_save(app, close_tool, render):
    """--seed 7 --save DIR, squares, 10 layers: the saved PNG is fogloom-render's picture of the
    same seed, kind and layers; the GIF has one frame a layer, the last one the PNG; the PNG's
    state chunk makes the picture again. The save folder is missing, and made at start with
    its parents."""
    with tempfile.TemporaryDirectory() as top:
        folder = os.path.join(top, "not", "there", "yet")
        session = OptionSession(app, close_tool, ["--seed", "7", "--save", folder, "--quiet"])
        try:
            window = session.window()
            check(os.path.isdir(folder), "the save folder was not made at start")
            picture = e2e.choose_picture(session, window, "3", "1")
            e2e.picture_finished(session, picture)
            # Both files, and nothing else: no temporary left behind.
            wait_for(lambda: [f[-4:] for f in sorted(os.listdir(folder))] == [".gif", ".png"], 10, "the saved files")
            saved = sorted(os.listdir(folder))
            check(len(saved) == 2 and saved[0].endswith("-squares-10.gif") and saved[1].endswith("-squares-10.png"),
                  f"saved files {saved}")
            e2e.next_turn(session, picture)
            e2e.quit_from_menu(session)
        finally:
            session.close()
        png, gif = os.path.join(folder, saved[1]), os.path.join(folder, saved[0])
        reference = os.path.join(folder, "reference.png")
        subprocess.run([render, "--kind", "squares", "--layers", "10", "--seed", "7", "--out", reference],
                       check=True, timeout=60)
        check(rgb(png) == rgb(reference), "the saved picture equals fogloom-render --seed 7")
        frames = gif_frames(gif)
        check(len(frames) == 10, f"{len(frames)} frames in the GIF")
        check(frames[-1] == rgb(png), "the GIF's last frame is the picture")
        check(len(set(frames)) == 10, "every layer's frame differs from the one before")
        text = png_text(png)
        check(text.get("Kind") == "squares" and text.get("Layers") == "10", f"text chunks {text}")
        again = os.path.join(folder, "again.png")
        subprocess.run([render, "--kind", "squares", "--layers", "10", "--state", text["State"], "--out", again],
                       check=True, timeout=60)
        check(rgb(again) == rgb(png), "the state chunk makes the picture again")


SCENARIOS = {"command-line": scenario_command_line, "demo": scenario_demo, "seed-and-save": scenario_seed_and_save}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", required=True)
    parser.add_argument("--close-tool", required=True)
    parser.add_argument("--render", default="")
    parser.add_argument("scenario", choices=sorted(SCENARIOS))
    args = parser.parse_args()
    try:
        SCENARIOS[args.scenario](args.app, args.close_tool, args.render)
    except Failure as failure:
        print(f"FAILED {args.scenario}: {failure}", file=sys.stderr)
        return 1
    print(f"passed {args.scenario}")
    return 0


if __name__ == "__main__":
    sys.exit(main())

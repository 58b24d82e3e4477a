#!/usr/bin/env python3
"""Checks fogloom-render from the outside: its arguments, and the PNGs it writes.

    render_check.py TOOL
"""
import os
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402
from harness import check  # noqa: E402


def read_png(path):
    """An 8-bit RGB, non-interlaced PNG as (width, height, rows of bytes)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", f"{path} is no PNG")
    pos, idat, header = 8, b"", None
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind = data[pos + 4:pos + 8]
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    width, height, depth, colour, _, _, interlace = header
    check((depth, colour, interlace) == (8, 2, 0), f"{path}: depth {depth}, colour type {colour}")
    raw = zlib.decompress(idat)
    stride = 3 * width
    rows, previous = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            left = line[i - 3] if i >= 3 else 0
            up = previous[i]
            upper_left = previous[i - 3] if i >= 3 else 0
            if kind == 1:
                line[i] = (line[i] + left) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + up) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                p = left + up - upper_left
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - upper_left)
                line[i] = (line[i] + (left if pa <= pb and pa <= pc else up if pb <= pc else upper_left)) & 0xFF
        rows.append(bytes(line))
        previous = line
    return width, height, rows


class Rand15:
    """The classic C runtime's rand(), as the program's random values use it."""

    def __init__(self, seed):
        self.state = seed & 0xFFFFFFFF

    def next(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF


def run(tool, *args):
    return subprocess.run([tool, *args], capture_output=True, text=True, timeout=60)


SEED_RANGE = "from -2147483648 to 4294967295"
TAKES = {
    "--layers": "a whole number from 1 to 1000",
    "--seed": f"a whole number {SEED_RANGE}",
    "--seeds": f"a range A-B of whole numbers {SEED_RANGE}",
    "--state": "a whole number from 0 to 4294967295 (or 0x0 to 0xFFFFFFFF)",
    "--scale": "a whole number from 1 to 8",
    "--jobs": "a whole number from 1 to 1024",
}


def numbers_by_one_rule(tool, folder):
    """Every number of the command line: decimal digits (after a '-' where negatives are
    allowed), 0x hexadecimal for generator states only; no spaces, no '+', nothing around
    them; the same given as the next argument or after '=', where an empty value is a value."""
    out = os.path.join(folder, "numbers")
    os.mkdir(out)
    picture = os.path.join(out, "{seed}.png")
    table = [
        ("--layers", "1", True), ("--layers", "01", True), ("--layers", " 1", False), ("--layers", "+1", False),
        ("--layers", "0x1", False), ("--layers", "1.0", False), ("--layers", "", False),
        ("--seed", "-7", True), ("--seed", "007", True), ("--seed", " 7", False), ("--seed", "+7", False),
        ("--seed", "0x7", False), ("--seed", "7 ", False), ("--seed", "", False),
        ("--seeds", "-2--1", True), ("--seeds", "3-4", True), ("--seeds", "", False), ("--seeds", "1-+2", False),
        ("--seeds", " 1-2", False), ("--seeds", "1 -2", False), ("--seeds", "0x1-2", False),
        ("--state", "16", True), ("--state", "0x10", True), ("--state", "", False), ("--state", " 16", False),
        ("--state", "+16", False), ("--state", "-0x10", False), ("--state", "0x", False),
        ("--scale", "2", True), ("--scale", " 2", False), ("--scale", "+2", False), ("--scale", "2.0", False),
        ("--scale", "", False),
        ("--jobs", "1", True), ("--jobs", "+1", False), ("--jobs", "0x1", False), ("--jobs", "", False),
    ]
    for option, text, accepted in table:
        start = [] if option in ("--seed", "--seeds", "--state") else ["--seed", "5"]
        layers = [] if option == "--layers" else ["--layers", "1"]
        name = os.path.join(out, "state.png") if option == "--state" else picture
        for given in ([option, text], [f"{option}={text}"]):
            result = run(tool, "--kind", "squares", *layers, *start, "--out", name, *given)
            if accepted:
                check(result.returncode == 0, f"{given}: status {result.returncode}, {result.stderr!r}")
            else:
                said = f"fogloom-render: {option} takes {TAKES[option]}, not '{text}'\nusage: fogloom-render "
                check(result.returncode == 2 and result.stderr.startswith(said), f"{given}: {result.stderr!r}")
        for name in os.listdir(out):
            os.remove(os.path.join(out, name))

    # A value after '=' is the whole value: "--scale= 2" is an empty scale, then a stray "2".
    result = run(tool, "--kind", "squares", "--layers", "1", "--seed", "5", "--out", picture, "--scale=", "2")
    check(result.returncode == 2 and result.stderr.startswith(f"fogloom-render: --scale takes {TAKES['--scale']}, not ''\n"),
          f"--scale= 2: {result.stderr!r}")

    # Names: a '{' opens one of {kind}, {seed} and {layers}, and nothing else.
    known = "use {kind}, {seed} or {layers}"
    names = [
        ("--out", "{Kind}.png", f"--out has an unknown field {{Kind}}: {known}"),
        ("--out", "{}.png", f"--out has an unknown field {{}}: {known}"),
        ("--out", "{x}.png", f"--out has an unknown field {{x}}: {known}"),
        ("--canvas", "{ seed}.png", f"--canvas has an unknown field {{ seed}}: {known}"),
        ("--gif", "{kind}-{layers.gif", f"--gif has a {{ that is not closed in '{{kind}}-{{layers.gif': {known}"),
        ("--out", "{.png", f"--out has a {{ that is not closed in '{{.png': {known}"),
        ("--out", "", "--out needs a file name"),
        ("--kind", "", "--kind takes a kind, a comma list of kinds or all, not ''"),
    ]
    for option, name, reason in names:
        args = ["--kind", "squares", "--layers", "1", "--seed", "5"]
        if option == "--kind":
            args = ["--layers", "1", "--seed", "5", "--out", picture]
        result = subprocess.run([tool, *args, option, name], capture_output=True, text=True, timeout=60, cwd=out)
        check(result.returncode == 2 and result.stderr.startswith(f"fogloom-render: {reason}\nusage: fogloom-render "),
              f"{option} {name!r}: {result.stderr!r}")
        check(os.listdir(out) == [], f"{option} {name!r} wrote {os.listdir(out)}")


def closed_standard_output(tool, folder):
    """With standard output closed at start, a name that reaches it (/dev/stdout, /dev/fd/1,
    /proc/self/fd/1, a link to one of them) is a failure said in one line, status 1, and no
    file of the call is written; /dev/null, named as itself, still takes the bytes."""
    out = os.path.join(folder, "closed")
    os.mkdir(out)
    link = os.path.join(out, "link")
    os.symlink("/dev/stdout", link)
    canvas = os.path.join(out, "canvas.png")
    picture = ["--kind", "circles", "--layers", "5", "--seed", "1"]

    def closed(*args):
        return subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", tool, *args], capture_output=True, text=True,
                              timeout=60)

    for target in ("/dev/stdout", "/proc/self/fd/1", "/dev/fd/1", link):
        for option in ("--out", "--gif"):
            result = closed(*picture, option, target, "--canvas", canvas)
            check((result.returncode, result.stderr) == (1, f"fogloom-render: {target}: standard output is closed\n"),
                  f"{option} {target} >&-: status {result.returncode}, stderr {result.stderr!r}")
            check(os.listdir(out) == ["link"], f"{option} {target} >&-: wrote {os.listdir(out)}")
    result = closed(*picture, "--out", "/dev/null", "--canvas", canvas)
    check((result.returncode, result.stderr) == (0, ""), f"--out /dev/null >&-: {result.returncode}, {result.stderr!r}")
    check(os.path.exists(canvas), "--out /dev/null >&-: no canvas")
    # Open, standard output takes the picture as ever.
    result = subprocess.run([tool, *picture, "--out", "/dev/stdout"], capture_output=True, timeout=60)
    check(result.returncode == 0 and result.stdout[:8] == b"\x89PNG\r\n\x1a\n", f"--out /dev/stdout: {result.stderr!r}")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        out = os.path.join(folder, "screen.png")
        canvas = os.path.join(folder, "canvas.png")

        # Bad arguments: a clear message and status 2, and no file.
        bad = [
            [], ["--kind", "squares", "--layers", "5", "--seed", "1"],
            ["--kind", "spirals", "--layers", "5", "--seed", "1", "--out", out],
            ["--kind", "squares", "--layers", "0", "--seed", "1", "--out", out],
            ["--kind", "squares", "--layers", "ten", "--seed", "1", "--out", out],
            ["--kind", "squares", "--layers", "5", "--seed", "1.5", "--out", out],
            ["--kind", "squares", "--layers", "5", "--seed", "1", "--out", out, "--colour", "red"],
            ["--kind", "squares", "--layers", "5", "--seed", "1", "--out"],
        ]
        for args in bad:
            result = run(tool, *args)
            check(result.returncode == 2, f"{args}: status {result.returncode}")
            check("usage: fogloom-render" in result.stderr, f"{args}: no usage message")
            check(not os.path.exists(out), f"{args}: wrote a picture anyway")

        numbers_by_one_rule(tool, folder)
        closed_standard_output(tool, folder)

        # One layer of squares: the square lies where the seed's random values put it.
        seed = 20261210
        result = run(tool, "--kind", "squares", "--layers", "1", "--seed", str(seed), "--out", out,
                     "--canvas", canvas)
        check(result.returncode == 0, f"status {result.returncode}: {result.stderr}")
        width, height, screen = read_png(out)
        check((width, height) == (272, 480), f"screen PNG of {width}x{height}")
        cwidth, cheight, whole = read_png(canvas)
        check((cwidth, cheight) == (544, 960), f"canvas PNG of {cwidth}x{cheight}")
        for y in range(480):
            check(screen[y] == whole[y + 240][3 * 136:3 * 408], f"screen row {y} is not the canvas's middle")

        rand = Rand15(seed)
        rand.next()  # seeding throws the first value away
        cx = rand.next() * 272 // 32768 + 146
        cy = rand.next() * 480 // 32768 + 250
        s = rand.next() * 14 // 32768 + 6

        def level(x, y):
            r, g, b = whole[y][3 * x:3 * x + 3]
            check(r == g == b, f"canvas pixel {x},{y} is not a neutral grey")
            return r

        # The core's middle is grey all around, so the blur leaves it grey; far away is black.
        check(level(cx, cy) == 0x7F, f"the square's core at {cx},{cy} is {level(cx, cy)}")
        check(level(cx - s, cy) > 0x7F, "the square's left rim is brighter than its core")
        check(level(cx + s + 3, cy) == 0, "nothing right of the square")
        check(level(cx, cy - s - 3) == 0, "nothing above the square")
        check(level(5, 5) == 0 and level(540, 955) == 0, "the canvas corners stay black")

        # The same seed gives the same picture again, every kind.
        for kind in ["circles", "triangles", "squares", "rotated-squares", "stars", "hexagons"]:
            first, second = os.path.join(folder, f"{kind}-1.png"), os.path.join(folder, f"{kind}-2.png")
            for path in (first, second):
                result = run(tool, "--kind", kind, "--layers", "10", "--seed", "7", "--out", path)
                check(result.returncode == 0, f"{kind}: status {result.returncode}")
            check(read_png(first) == read_png(second), f"{kind}: the same seed gave another picture")
            check(any(any(row) for row in read_png(first)[2]), f"{kind}: an empty picture")
    print("1 passed, 0 failed")
    return 0


if __name__ == "__main__":
    sys.exit(harness.run("render check", main))

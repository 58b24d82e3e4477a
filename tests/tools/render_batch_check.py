#!/usr/bin/env python3
"""fogloom-render for many pictures: patterns, --jobs, --gif, --scale, --state, usage errors,
names for the wrong format, two names for one file.

    render_batch_check.py TOOL
"""
import os
import pty
import re
import struct
import subprocess
import sys
import tempfile
import zlib

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402
from harness import Failure, check  # noqa: E402
from render_check import Rand15, read_png, run  # noqa: E402

KINDS = ["circles", "triangles", "squares", "rotated-squares", "stars", "hexagons"]


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def png_text(path):
    """The tEXt chunks of a PNG as a dict."""
    data, pos, text = read_bytes(path), 8, {}
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        (crc,) = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        check(zlib.crc32(kind + body) == crc, f"{path}: bad CRC in {kind}")
        if kind == b"tEXt":
            key, _, value = body.partition(b"\0")
            text[key.decode("latin-1")] = value.decode("latin-1")
        pos += 12 + length
    return text


def gif_blocks(path):
    """(width, height, loop count or None, [(delay, left, top, width, height)]) from the GIF's blocks."""
    data = read_bytes(path)
    check(data[:6] == b"GIF89a", f"{path}: no GIF89a")
    width, height, flags = struct.unpack("<HHB", data[6:11])
    check(flags & 0x80 and (flags & 7) == 7, f"{path}: no global palette of 256 colours")
    palette = data[13:13 + 768]
    check(all(palette[3 * i:3 * i + 3] == bytes([i, i, i]) for i in range(256)), f"{path}: palette is not grey")
    pos, loop, delay, frames = 13 + 768, None, None, []

    def skip_sub_blocks(at):
        while data[at]:
            at += data[at] + 1
        return at + 1

    while True:
        marker = data[pos]
        if marker == 0x3B:
            check(pos == len(data) - 1, f"{path}: bytes after the trailer")
            break
        if marker == 0x21:
            label = data[pos + 1]
            if label == 0xF9:
                delay = struct.unpack("<H", data[pos + 4:pos + 6])[0]
            elif label == 0xFF and data[pos + 3:pos + 14] == b"NETSCAPE2.0":
                loop = struct.unpack("<H", data[pos + 16:pos + 18])[0]
            pos = skip_sub_blocks(pos + 2)
        elif marker == 0x2C:
            left, top, w, h, local = struct.unpack("<HHHHB", data[pos + 1:pos + 10])
            check(not local & 0x80, f"{path}: a frame with a palette of its own")
            frames.append((delay, left, top, w, h))
            delay = None
            pos = skip_sub_blocks(pos + 11)
        else:
            raise Failure(f"{path}: unknown block {marker:#x} at {pos}")
    return width, height, loop, frames


def gif_frames(path, width, height):
    """Every frame as ImageMagick shows it (coalesced), as rows of grey bytes."""
    raw = subprocess.run(["convert", path, "-coalesce", "-depth", "8", "gray:-"], capture_output=True,
                         check=True).stdout
    size = width * height
    check(len(raw) % size == 0, f"{path}: {len(raw)} bytes of frames")
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def jobs_match_single_calls(tool, folder):
    """A batch on several threads writes the very bytes of one call per picture."""
    batch = {}
    for jobs in ("1", "3"):
        out = os.path.join(folder, f"jobs{jobs}")
        os.mkdir(out)
        result = run(tool, "--kind", "all", "--seeds", "2-4", "--layers", "20", "--jobs", jobs,
                     "--out", os.path.join(out, "{kind}-{seed}-{layers}.png"),
                     "--canvas", os.path.join(out, "{kind}-{seed}-canvas.png"),
                     "--gif", os.path.join(out, "{kind}-{seed}.gif"))
        check(result.returncode == 0, f"--jobs {jobs}: status {result.returncode}: {result.stderr}")
        check(result.stdout == "", f"--jobs {jobs}: wrote {result.stdout!r} to a stdout that is no terminal")
        names = sorted(os.listdir(out))
        check(len(names) == 54, f"--jobs {jobs}: {len(names)} files")
        batch[jobs] = {name: read_bytes(os.path.join(out, name)) for name in names}
    check(batch["1"] == batch["3"], "--jobs 1 and --jobs 3 wrote different files")
    single = os.path.join(folder, "single")
    os.mkdir(single)
    for kind in KINDS:
        for seed in (2, 4):
            files = [os.path.join(single, n) for n in ("a.png", "b.png", "c.gif")]
            result = run(tool, "--kind", kind, "--seed", str(seed), "--layers", "20", "--out", files[0],
                         "--canvas", files[1], "--gif", files[2])
            check(result.returncode == 0, f"single {kind} {seed}: {result.stderr}")
            for path, name in zip(files, (f"{kind}-{seed}-20.png", f"{kind}-{seed}-canvas.png", f"{kind}-{seed}.gif")):
                check(read_bytes(path) == batch["3"][name], f"{name}: the batch's file differs from a single call's")


def gif_shows_every_layer(tool, folder):
    """Frame k of the GIF is the screen of a picture of k layers, at scale 1 and 3."""
    layers = 6
    for scale in (1, 3):
        gif = os.path.join(folder, f"growth-{scale}.gif")
        result = run(tool, "--kind", "circles", "--seed", "11", "--layers", str(layers), "--gif", gif,
                     "--scale", str(scale))
        check(result.returncode == 0, f"gif: {result.stderr}")
        width, height, loop, frames = gif_blocks(gif)
        check((width, height) == (272 * scale, 480 * scale), f"gif at scale {scale}: {width}x{height}")
        check(loop == 0, f"gif: loop count {loop}, not for ever")
        check([f[0] for f in frames] == [2] * (layers - 1) + [300], f"gif: delays {[f[0] for f in frames]}")
        shown = gif_frames(gif, width, height)
        check(len(shown) == layers, f"gif: {len(shown)} frames for {layers} layers")
        for k in range(1, layers + 1):
            png = os.path.join(folder, f"layers-{k}.png")
            result = run(tool, "--kind", "circles", "--seed", "11", "--layers", str(k), "--out", png,
                         "--scale", str(scale))
            check(result.returncode == 0, f"png of {k} layers: {result.stderr}")
            w, h, rows = read_png(png)
            check((w, h) == (width, height), f"png of {k} layers at scale {scale}: {w}x{h}")
            for row in rows:
                check(row[0::3] == row[1::3] == row[2::3], f"png of {k} layers is not pure grey")
            grey = b"".join(row[0::3] for row in rows)
            check(shown[k - 1] == grey, f"gif frame {k} at scale {scale} is not the picture of {k} layers")
            if scale == 3:
                check(all(rows[y][3 * x] == rows[y - y % 3][3 * (x - x % 3)] for y in range(0, h, 7)
                          for x in range(0, w, 5)), f"scale 3: pixels are not 3 x 3 blocks")


def state_makes_the_picture_again(tool, folder):
    first, again = os.path.join(folder, "first.png"), os.path.join(folder, "again.png")
    result = run(tool, "--kind", "triangles", "--seed", "77", "--layers", "30", "--out", first)
    check(result.returncode == 0, f"state: {result.stderr}")
    text = png_text(first)
    version = run(tool, "--version").stdout.split()[-1]
    rand = Rand15(77)
    rand.next()  # seeding throws the first value away: the picture starts from this state
    check(text == {"Kind": "triangles", "Layers": "30", "State": str(rand.state), "Version": version},
          f"text chunks {text}")
    for state in (text["State"], hex(int(text["State"]))):
        result = run(tool, "--kind", text["Kind"], "--layers", text["Layers"], "--state", state, "--out", again)
        check(result.returncode == 0, f"--state {state}: {result.stderr}")
        check(read_bytes(again) == read_bytes(first), f"--state {state} made another picture")
    # Any state is a start, even one no seed gives.
    result = run(tool, "--kind", "stars", "--layers", "3", "--state", "0xFFFFFFFF", "--out", again)
    check(result.returncode == 0 and png_text(again)["State"] == "4294967295", f"--state 0xFFFFFFFF: {result.stderr}")


def usage_errors(tool, folder):
    out = os.path.join(folder, "usage")
    os.mkdir(out)
    pic = os.path.join(out, "x.png")
    base = ["--layers", "2"]
    table = [
        (["--kind", "squares", "--seeds", "5-3", "--out", pic], "--seeds 5-3 is reversed"),
        (["--kind", "squares", "--seeds", "5-", "--out", pic], "--seeds takes a range"),
        (["--kind", "squares", "--seeds", "-", "--out", pic], "--seeds takes a range"),
        (["--kind", "squares", "--seeds", "0-100000", "--out", os.path.join(out, "{seed}.png")], "100001 pictures"),
        (["--kind", "all", "--seeds", "1-16667", "--out", os.path.join(out, "{kind}{seed}.png")], "100002 pictures"),
        (["--kind", "spirals", "--seed", "1", "--out", pic], "unknown kind 'spirals'"),
        (["--kind", "squares,spirals", "--seed", "1", "--out", pic], "unknown kind 'spirals'"),
        (["--kind", "squares,,stars", "--seed", "1", "--out", pic], "empty name"),
        (["--kind", "squares,squares", "--seed", "1", "--out", pic], "twice"),
        (["--kind", "squares", "--seed", "1", "--out", pic, "--scale", "0"], "--scale takes"),
        (["--kind", "squares", "--seed", "1", "--out", pic, "--scale", "9"], "--scale takes"),
        (["--kind", "squares", "--seed", "1", "--out", pic, "--canvas", pic], "--out and --canvas name the same"),
        (["--kind", "squares", "--seed", "1", "--out", pic, "--canvas", os.path.join(out, ".", "x.png")],
         "--out and --canvas name the same"),
        (["--kind", "squares", "--seed", "1", "--out", pic, "--canvas", os.path.relpath(pic)],
         "--out and --canvas name the same"),
        # A file is named for what it holds.
        (["--kind", "squares", "--seed", "1", "--out", os.path.join(out, "x.jpg")],
         f"--out names a PNG file, but '{os.path.join(out, 'x.jpg')}' does not end in .png"),
        (["--kind", "squares", "--seed", "1", "--canvas", os.path.join(out, "x.gif")],
         "--canvas names a PNG file, but"),
        (["--kind", "squares", "--seed", "1", "--gif", os.path.join(out, "x.png")],
         f"--gif names a GIF file, but '{os.path.join(out, 'x.png')}' does not end in .gif"),
        (["--kind", "squares", "--seed", "1", "--gif", os.path.join(out, "{seed}")], "--gif names a GIF file, but"),
        (["--kind", "squares", "--seed", "1", "--out", pic, "--gif", os.path.join(out, "x.png.gif"),
          "--canvas", os.path.join(out, "png")], "--canvas names a PNG file, but"),
        (["--kind", "squares", "--seeds", "1-2", "--out", pic], "more than one picture"),
        (["--kind", "all", "--seed", "1", "--gif", os.path.join(out, "{seed}.gif")], "more than one picture"),
        (["--kind", "squares", "--seed", "1", "--out", os.path.join(out, "{colour}.png")], "unknown field {colour}"),
        (["--kind", "squares", "--state", "7", "--out", os.path.join(out, "{seed}.png")], "--state gives no seed"),
        (["--kind", "squares", "--state", "4294967296", "--out", pic], "--state takes"),
        (["--kind", "squares", "--seed", "1", "--seeds", "1-2", "--out", pic], "exclude each other"),
        (["--kind", "squares", "--seed", "1", "--out", pic, "--jobs", "0"], "--jobs takes"),
        (["--kind", "squares", "--seed", "1"], "nothing to write"),
        (["--kind", "squares", "--seed", "1", "--out", pic, "--frames", "3"], "--frames"),
    ]
    for args, reason in table:
        result = run(tool, *base, *args)
        lines = result.stderr.splitlines()
        check(result.returncode == 2, f"{args}: status {result.returncode}")
        check(lines and lines[0].startswith("fogloom-render: ") and reason in lines[0],
              f"{args}: first line {lines[:1]}, not one with {reason!r}")
        check(len(lines) > 1 and lines[1].startswith("usage: fogloom-render"), f"{args}: no usage after the reason")
        check(result.stdout == "", f"{args}: wrote to stdout")
        check(os.listdir(out) == [], f"{args}: wrote {os.listdir(out)}")

    # The command line's problems in the same words as the window program's.
    picture = ["--kind", "squares", "--seed", "1", "--out", pic]
    exact = [
        ([*picture, "--scale", "2", "--scale", "3"], "--scale was given twice"),
        (["--kind", "squares", "--kind", "stars", "--seed", "1", "--out", pic], "--kind was given twice"),
        ([*picture, "-s", "2"], "unknown option -s"),
        ([*picture, "--frames=3"], "unknown option --frames"),
        ([*picture, "extra.png"], "unexpected argument 'extra.png'"),
        (["--kind", "squares", "--seed", "1", "--out"], "--out needs a value"),
        (["--kind", "squares", "--seed", "1", "--out", "--gif", pic], "--out needs a value"),
        ([*picture, "--help=no"], "--help takes no value"),
    ]
    for args, reason in exact:
        result = run(tool, *base, *args)
        check((result.returncode, result.stdout) == (2, ""), f"{args}: status {result.returncode}, {result.stdout!r}")
        check(result.stderr.startswith(f"fogloom-render: {reason}\nusage: fogloom-render "),
              f"{args}: stderr {result.stderr!r}")
        check(os.listdir(out) == [], f"{args}: wrote {os.listdir(out)}")

    # An answer that was not written whole is no success: a full disk, a closed stdout, a
    # pipe nobody reads; each with its reason.
    for answer in ("--help", "--version"):
        for command, reason in ((f"{tool} {answer} > /dev/full", "no space left on device"),
                                (f"{tool} {answer} >&-", "it is closed")):
            result = subprocess.run(command, shell=True, capture_output=True, text=True, timeout=60)
            check((result.returncode, result.stderr) == (1, f"fogloom-render: cannot write to standard output: {reason}\n"),
                  f"{command}: status {result.returncode}, {result.stderr!r}")
        read_end, write_end = os.pipe()
        os.close(read_end)
        try:
            result = subprocess.run([tool, answer], stdout=write_end, stderr=subprocess.PIPE, text=True, timeout=60)
        finally:
            os.close(write_end)
        check((result.returncode, result.stderr) == (1, "fogloom-render: cannot write to standard output: broken pipe\n"),
              f"{answer} into a closed pipe: status {result.returncode}, {result.stderr!r}")

    result = run(tool, "--help")
    check(result.returncode == 0 and result.stderr == "", f"--help: status {result.returncode}")
    for option in ("--kind", "--layers", "--seed", "--seeds", "--state", "--out", "--canvas", "--gif", "--scale",
                   "--jobs", "--version", "{kind}"):
        check(option in result.stdout, f"--help does not mention {option}")
    result = run(tool, "--version")
    check(result.returncode == 0 and re.fullmatch(r"fogloom-render \d+\.\d+\.\d+\n", result.stdout),
          f"--version: {result.stdout!r}")


def two_names_for_one_file(tool, folder):
    """Names are compared by the file they reach, not by their text: a folder reached through a
    symbolic link, a link to the other target. A link to nothing stays a link, and its file is
    made where it points. Upper-case extensions are extensions."""
    base = os.path.join(folder, "names")
    real, link = os.path.join(base, "real"), os.path.join(base, "link")
    os.makedirs(real)
    os.symlink("real", link)
    os.symlink(os.path.join(real, "p.png"), os.path.join(base, "to-p.gif"))
    picture = ["--kind", "squares", "--layers", "2"]
    for args, reason in (
            (["--seed", "1", "--out", os.path.join(real, "p.png"), "--canvas", os.path.join(link, "p.png")],
             "--out and --canvas name the same file"),
            (["--seeds", "1-2", "--out", os.path.join(real, "{seed}.png"),
              "--canvas", os.path.join(link, "new", "..", "{seed}.png")], "--out and --canvas name the same file"),
            (["--seed", "1", "--out", os.path.join(real, "p.png"), "--gif", os.path.join(base, "to-p.gif")],
             "--out and --gif name the same file"),
            (["--seed", "1", "--out", os.path.join(link, "new", "p.png"),
              "--canvas", os.path.join(real, "new", "p.png")], "--out and --canvas name the same file")):
        result = run(tool, *picture, *args)
        lines = result.stderr.splitlines()
        check(result.returncode == 2 and lines and reason in lines[0], f"{args}: {result.returncode} {lines[:1]}")
        check(os.listdir(real) == [], f"{args}: wrote {os.listdir(real)}")

    os.symlink(os.path.join("real", "made.png"), os.path.join(base, "dangling.png"))
    result = run(tool, *picture, "--seed", "1", "--out", os.path.join(base, "dangling.png"),
                 "--gif", os.path.join(base, "UPPER.GIF"), "--canvas", os.path.join(real, "CANVAS.PNG"))
    check(result.returncode == 0, f"a link to nothing: {result.stderr!r}")
    check(os.path.islink(os.path.join(base, "dangling.png")), "the link to nothing was replaced by a file")
    check(read_png(os.path.join(real, "made.png"))[:2] == (272, 480), "no picture where the link points")
    check(read_png(os.path.join(real, "CANVAS.PNG"))[:2] == (544, 960), "no canvas in CANVAS.PNG")
    check(read_bytes(os.path.join(base, "UPPER.GIF"))[:6] == b"GIF89a", "no GIF in UPPER.GIF")


def progress_on_a_terminal(tool, folder):
    """On a terminal a progress line with done/total, pictures per second and time left."""
    out = os.path.join(folder, "progress")
    os.mkdir(out)
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(tool, [tool, "--kind", "all", "--seeds", "1-4", "--layers", "5", "--jobs", "2",
                        "--out", os.path.join(out, "{kind}-{seed}.png")])
    shown = b""
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
    _, status = os.waitpid(pid, 0)
    check(os.waitstatus_to_exitcode(status) == 0, f"progress: status {status}")
    text = shown.decode()
    check(re.search(r"24/24 pictures, [0-9.]+ per second, 0:00 left", text), f"progress line: {text!r}")
    check(text.endswith("\n"), "the progress line is not ended")


def progress_counts_only_files_in_place(tool, folder):
    """Every count the progress line shows is of pictures already under their names: when the
    line is read, at least that many pictures are in the folder, each with both its files."""
    out = os.path.join(folder, "counted")
    os.mkdir(out)
    pid, fd = pty.fork()
    if pid == 0:
        os.execv(tool, [tool, "--kind", "all", "--seeds", "1-25", "--layers", "25", "--jobs", "2",
                        "--out", os.path.join(out, "{kind}-{seed}.png"),
                        "--canvas", os.path.join(out, "{kind}-{seed}-canvas.png")])
    shown, counts = b"", []
    while True:
        try:
            chunk = os.read(fd, 4096)
        except OSError:
            break
        if not chunk:
            break
        shown += chunk
        names = set(os.listdir(out))
        whole = [n for n in names if n.endswith("-canvas.png") and n.replace("-canvas", "") in names]
        for done in re.findall(rb"\r(\d+)/150 pictures", chunk):
            counts.append(int(done))
            check(int(done) <= len(whole), f"progress says {int(done)} while {len(whole)} pictures are in place")
    _, status = os.waitpid(pid, 0)
    check(os.waitstatus_to_exitcode(status) == 0, f"counted progress: status {status}")
    check(len(counts) > 2 and counts[-1] == 150, f"progress counts {counts}")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        usage_errors(tool, folder)
        two_names_for_one_file(tool, folder)
        state_makes_the_picture_again(tool, folder)
        gif_shows_every_layer(tool, folder)
        jobs_match_single_calls(tool, folder)
        progress_on_a_terminal(tool, folder)
        progress_counts_only_files_in_place(tool, folder)
    print("render batch check passed")
    return 0


if __name__ == "__main__":
    sys.exit(harness.run("render batch check", main))

#!/usr/bin/env python3
"""fogloom-render writes every file whole or not at all.

    render_io_check.py TOOL [NO_UNNAMED_FILES]

A table of targets that can't be written (a full device, a read-only folder, a folder that
can't be made, a folder that takes no files, a folder as the target, a named pipe, a socket, a
tiny tmpfs that is full or too small): status 1, the reason in words, the target absent or as
it was, nothing else left in the folder. Missing folders are made. --out and --canvas are
written both or neither, and two names of one file are refused. SIGINT and SIGTERM stop a batch with only whole files left behind,
also while a write waits for a pipe; SIGKILL leaves no temporary. NO_UNNAMED_FILES, a library
preloaded to hide unnamed files, runs the stops once more with hidden temporaries.
The tmpfs cases mount a file system and need root; without it they are skipped, saying so.
"""
import os
import shutil
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
import harness  # noqa: E402
from harness import Failure, check, wait_for  # noqa: E402
from render_check import read_png, run  # noqa: E402

PICTURE = ["--kind", "stars", "--layers", "30", "--seed", "5"]


def listing(folder):
    return sorted(os.listdir(folder))


def content(path):
    if not os.path.lexists(path):
        return None
    if os.path.isdir(path):
        return "folder"
    if not os.path.isfile(path):
        return "device"  # never read: /dev/full reads as zeros without end
    with open(path, "rb") as f:
        return f.read()


class Mount:
    """A tmpfs of the given size at a fresh folder, unmounted again on leaving."""

    def __init__(self, parent, size, read_only=False, prepare=None):
        self.folder = tempfile.mkdtemp(dir=parent)
        self.size, self.read_only, self.prepare = size, read_only, prepare

    def __enter__(self):
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={self.size},mode=0755", "tmpfs", self.folder], check=True)
        if self.prepare:
            self.prepare(self.folder)
        if self.read_only:
            subprocess.run(["mount", "-o", "remount,ro", self.folder], check=True)
        return self.folder

    def __exit__(self, *exc):
        subprocess.run(["umount", self.folder], check=True)
        os.rmdir(self.folder)


def fill_up(folder, limit=1 << 20):
    """Fills a small file system to the last byte with one file, "filler"."""
    fd = os.open(os.path.join(folder, "filler"), os.O_WRONLY | os.O_CREAT, 0o644)
    try:
        block = b"\0" * 4096
        for _ in range(limit // 4096):
            try:
                if os.write(fd, block) < len(block):
                    break
            except OSError:
                break
        else:
            raise Failure(f"{folder} took {limit} bytes and is not full")
        # The last few bytes of a page.
        try:
            for _ in range(4096):
                os.write(fd, b"\0")
        except OSError:
            pass
    finally:
        os.close(fd)


def as_nobody():
    os.setgroups([])
    os.setgid(65534)
    os.setuid(65534)


def can_mount(folder):
    """Whether a tmpfs can be mounted here, and if not, why."""
    if os.geteuid() != 0:
        return False, "mounting a tmpfs needs root"
    try:
        with Mount(folder, "64k"):
            return True, ""
    except (subprocess.CalledProcessError, OSError) as error:
        return False, f"a tmpfs can't be mounted here ({error})"


def expect_refused(tool, args, target, reason, folder, label, preexec=None):
    """Status 1 with the reason; the target and its folder as they were."""
    before_target, before_folder = content(target), listing(folder)
    try:
        result = subprocess.run([tool, *PICTURE, *args], capture_output=True, text=True, timeout=60,
                                preexec_fn=preexec)
    except subprocess.TimeoutExpired:
        raise Failure(f"{label}: still running after a minute")
    check(result.returncode == 1, f"{label}: status {result.returncode}, stderr {result.stderr!r}")
    check(result.stderr.strip() == f"fogloom-render: {target}: {reason}",
          f"{label}: message {result.stderr.strip()!r}, not the reason {reason!r}")
    check(content(target) == before_target, f"{label}: the target changed")
    check(listing(folder) == before_folder, f"{label}: the folder now holds {listing(folder)}, before {before_folder}")


def failure_table(tool, folder):
    root = os.geteuid() == 0
    mounts, why_not = can_mount(folder)
    skipped = [] if mounts else [f"the tiny tmpfs cases: {why_not}"]

    expect_refused(tool, ["--out", "/dev/full"], "/dev/full", "no space left on device", "/dev", "/dev/full")

    # Folders are made as they are missing; these can't be.
    a_file = os.path.join(folder, "a-file")
    with open(a_file, "wb") as f:
        f.write(b"x")
    expect_refused(tool, ["--out", os.path.join(a_file, "sub", "picture.png")], a_file,
                   "cannot make the folder: a file has that name", folder, "a file where a folder goes")
    expect_refused(tool, ["--out", "/proc/fogloom-new/picture.png"], "/proc/fogloom-new",
                   "cannot make the folder: no folder can be made there", folder, "a folder /proc can't hold")
    # The folder is there, but the file system makes no files in it: no "no such folder".
    expect_refused(tool, ["--out", "/proc/picture.png"], "/proc/picture.png", "no file can be made in this folder",
                   folder, "a folder that takes no files")

    # Targets that are no files, refused at once: opening a named pipe would wait for a reader.
    pipe = os.path.join(folder, "pipe.png")
    os.mkfifo(pipe)
    expect_refused(tool, ["--out", pipe], pipe, "is a named pipe, not a file", folder, "named pipe")
    listener = socket.socket(socket.AF_UNIX)
    listener.bind(os.path.join(folder, "socket.png"))
    try:
        target = os.path.join(folder, "socket.png")
        expect_refused(tool, ["--out", target], target, "is a socket, not a file", folder, "socket")
    finally:
        listener.close()
    os.remove(os.path.join(folder, "socket.png"))
    os.remove(pipe)
    os.remove(a_file)

    as_target = os.path.join(folder, "a-folder.png")
    os.mkdir(as_target)
    expect_refused(tool, ["--out", as_target], as_target, "is a directory", folder, "folder as the target")

    def old_picture(where):
        with open(os.path.join(where, "picture.png"), "wb") as f:
            f.write(b"the picture that was here")

    if mounts:
        # Root writes into folders without write permission: a read-only mount refuses it.
        with Mount(folder, "1m", read_only=True, prepare=old_picture) as locked:
            target = os.path.join(locked, "picture.png")
            expect_refused(tool, ["--out", target], target, "read-only file system", locked, "read-only folder")
    else:
        # Without a mount, root runs the tool as nobody, who may enter the folder but not write.
        open_parent = tempfile.mkdtemp()
        os.chmod(open_parent, 0o755)
        locked = os.path.join(open_parent, "locked")
        os.mkdir(locked)
        old_picture(locked)
        os.chmod(locked, 0o555)
        try:
            target = os.path.join(locked, "picture.png")
            expect_refused(tool, ["--out", target], target, "permission denied", locked, "read-only folder",
                           preexec=as_nobody if root else None)
        finally:
            os.chmod(locked, 0o755)
            shutil.rmtree(open_parent)

    if mounts:
        # Full from the start, with an older picture in it that must stay as it was.
        def full(where):
            old_picture(where)
            fill_up(where)

        with Mount(folder, "64k", prepare=full) as tiny:
            target = os.path.join(tiny, "picture.png")
            expect_refused(tool, ["--out", target], target, "no space left on device", tiny, "full tmpfs")
        # Room for a part of the picture only: the write fails half way, and no cut file stays.
        with Mount(folder, "16k") as tiny:
            target = os.path.join(tiny, "picture.png")
            expect_refused(tool, ["--out", target, "--scale", "2"], target, "no space left on device", tiny,
                           "tmpfs too small")
    return skipped


def group_table(tool, folder):
    """--out and --canvas: both or neither."""
    good = os.path.join(folder, "good.png")
    result = run(tool, "--kind", "squares", "--layers", "3", "--seed", "1", "--out", good)
    check(result.returncode == 0, f"first good picture: {result.stderr}")
    before_good, before = content(good), listing(folder)
    for args, label in ((["--out", good, "--canvas", "/dev/full"], "--canvas /dev/full"),
                        (["--out", "/dev/full", "--canvas", good], "--out /dev/full"),
                        (["--out", good, "--canvas", os.path.join(good, "canvas.png")], "folder can't be made")):
        result = run(tool, *PICTURE, *args)
        check(result.returncode == 1, f"{label}: status {result.returncode}")
        check(content(good) == before_good, f"{label}: good.png was overwritten although the other file failed")
        check(listing(folder) == before, f"{label}: the folder holds {listing(folder)}")

    # Both written: both replaced.
    canvas = os.path.join(folder, "canvas.png")
    result = run(tool, *PICTURE, "--out", good, "--canvas", canvas)
    check(result.returncode == 0, f"both: {result.stderr}")
    check(read_png(good)[:2] == (272, 480) and read_png(canvas)[:2] == (544, 960), "both: the wrong pictures")


def folders_made(tool, folder):
    """Missing folders are made as mkdir -p makes them, with the user's umask: the README's batch
    example works in an empty folder, and so do folders named by {kind} and {seed}."""
    def umask_027():
        os.umask(0o027)

    empty = os.path.join(folder, "empty")
    os.mkdir(empty)
    result = subprocess.run([tool, "--kind", "all", "--layers", "5", "--seeds", "1-2", "--out", "out/{kind}-{seed}.png",
                             "--jobs", "2"], cwd=empty, capture_output=True, text=True, timeout=60,
                            preexec_fn=umask_027)
    check(result.returncode == 0, f"README example: status {result.returncode}: {result.stderr!r}")
    check(len(listing(os.path.join(empty, "out"))) == 12, f"README example: {listing(os.path.join(empty, 'out'))}")
    mode = stat.S_IMODE(os.stat(os.path.join(empty, "out")).st_mode)
    check(mode == 0o750, f"a folder made under umask 027 has mode {mode:o}")

    result = subprocess.run([tool, "--kind", "squares,stars", "--layers", "3", "--seeds", "1-2",
                             "--out", "deep/{kind}/{seed}/screen.png", "--gif", "deep/{kind}/{seed}/growth.gif"],
                            cwd=empty, capture_output=True, text=True, timeout=60)
    check(result.returncode == 0, f"folders from patterns: status {result.returncode}: {result.stderr!r}")
    for kind in ("squares", "stars"):
        for seed in ("1", "2"):
            where = os.path.join(empty, "deep", kind, seed)
            check(listing(where) == ["growth.gif", "screen.png"], f"{where}: {listing(where)}")
            check(read_png(os.path.join(where, "screen.png"))[:2] == (272, 480), f"{where}: no whole picture")


def one_file_two_names(tool, folder):
    """Two names that reach one file are a usage error, however they reach it: ".." is followed
    as the kernel follows it (through a folder not made yet, and after a symbolic link to the
    link's target's parent), and nothing is made or written."""
    place = os.path.join(folder, "two-names")
    os.makedirs(os.path.join(place, "d", "sub"))
    os.symlink("d/sub", os.path.join(place, "to-sub"))
    before = listing(place)
    for out, canvas in (("new/../d/a.png", "d/a.png"), ("d/./a.png", "d//a.png"), ("to-sub/../a.png", "d/a.png"),
                        ("new/x/../../d/sub/a.png", "to-sub/a.png")):
        result = subprocess.run([tool, "--kind", "circles", "--layers", "5", "--seed", "1", "--out", out,
                                 "--canvas", canvas], cwd=place, capture_output=True, text=True, timeout=60)
        label = f"--out {out} --canvas {canvas}"
        check(result.returncode == 2, f"{label}: status {result.returncode}: {result.stderr!r}")
        check(result.stderr.startswith(f"fogloom-render: --out and --canvas name the same file '{canvas}'"),
              f"{label}: {result.stderr!r}")
        check(listing(place) == before and listing(os.path.join(place, "d")) == ["sub"],
              f"{label}: made {listing(place)}, {listing(os.path.join(place, 'd'))}")


def whole_gif(path):
    """The GIF's blocks read to the trailer, and ImageMagick reads every frame."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:6] == b"GIF89a" and data.endswith(b";"), f"{path} is cut")
    result = subprocess.run(["identify", path], capture_output=True, text=True)
    check(result.returncode == 0, f"{path}: identify says {result.stderr}")
    return len(result.stdout.splitlines())


def stop_table(tool, folder, no_unnamed=None):
    """A signal in the middle of a batch; `no_unnamed` preloaded for hidden temporaries."""
    env = dict(os.environ, LD_PRELOAD=no_unnamed) if no_unnamed else None
    kind = "hidden temporaries" if no_unnamed else "unnamed temporaries"
    for sig, status in ((signal.SIGINT, 130), (signal.SIGTERM, 143)):
        out = os.path.join(folder, f"stop-{sig}-{'hidden' if no_unnamed else 'unnamed'}")
        os.mkdir(out)
        process = subprocess.Popen(
            [tool, "--kind", "all", "--seeds", "1-5000", "--layers", "40", "--jobs", "2",
             "--out", os.path.join(out, "{kind}-{seed}.png"), "--gif", os.path.join(out, "{kind}-{seed}.gif")],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
        if no_unnamed:
            # The hidden temporaries are really there while pictures are made.
            wait_for(lambda: any(n.endswith(".tmp") for n in os.listdir(out)), 60, f"{kind}: a hidden temporary",
                     interval=0.01)
        deadline = time.monotonic() + 60
        while len([n for n in os.listdir(out) if n.endswith(".png")]) < 4 and time.monotonic() < deadline:
            time.sleep(0.05)
        process.send_signal(sig)
        try:
            _, stderr = process.communicate(timeout=60)
        except subprocess.TimeoutExpired:
            process.kill()
            raise Failure(f"{sig.name}: still running a minute after the signal")
        check(process.returncode == status, f"{kind}, {sig.name}: status {process.returncode}: {stderr}")
        names = listing(out)
        check(not [n for n in names if n.startswith(".")], f"{kind}, {sig.name}: left temporaries {names}")
        pngs = [n for n in names if n.endswith(".png")]
        gifs = [n for n in names if n.endswith(".gif")]
        check(len(pngs) >= 4, f"{sig.name}: only {len(pngs)} pictures before the signal")
        check(sorted(n[:-4] for n in pngs) == sorted(n[:-4] for n in gifs),
              f"{sig.name}: a PNG without its GIF or the other way round")
        check(f"after {len(pngs)} of 30000 pictures" in stderr, f"{sig.name}: says {stderr!r}")
        for name in pngs:
            check(read_png(os.path.join(out, name))[:2] == (272, 480), f"{sig.name}: {name} is not whole")
        for name in gifs:
            check(whole_gif(os.path.join(out, name)) == 40, f"{sig.name}: {name} lacks frames")


def killed(tool, folder):
    """SIGKILL can't be caught: unnamed temporaries still leave nothing behind, and every file
    that is there is whole."""
    out = os.path.join(folder, "killed")
    os.mkdir(out)
    process = subprocess.Popen(
        [tool, "--kind", "all", "--seeds", "1-5000", "--layers", "40", "--jobs", "2",
         "--out", os.path.join(out, "{kind}-{seed}.png"), "--gif", os.path.join(out, "{kind}-{seed}.gif")],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    wait_for(lambda: len([n for n in os.listdir(out) if n.endswith(".png")]) >= 4, 60, "pictures before SIGKILL",
             interval=0.01)
    process.kill()
    process.wait(timeout=60)
    names = listing(out)
    check(not [n for n in names if n.startswith(".")], f"SIGKILL: left temporaries {names}")
    for name in names:
        if name.endswith(".png"):
            check(read_png(os.path.join(out, name))[:2] == (272, 480), f"SIGKILL: {name} is not whole")
        else:
            check(whole_gif(os.path.join(out, name)) == 40, f"SIGKILL: {name} lacks frames")


def closed_descriptors(tool, folder):
    """With stdin, stdout and stderr closed, pictures are still right and failures still exit 1."""
    def close_all():
        for fd in (0, 1, 2):
            os.close(fd)

    normal, closed = os.path.join(folder, "normal.png"), os.path.join(folder, "closed.png")
    check(run(tool, *PICTURE, "--out", normal).returncode == 0, "closed descriptors: the normal run failed")
    result = subprocess.run([tool, *PICTURE, "--out", closed, "--canvas", os.path.join(folder, "closed-canvas.png")],
                            preexec_fn=close_all, timeout=60)
    check(result.returncode == 0, f"closed descriptors: status {result.returncode}")
    check(content(closed) == content(normal), "closed descriptors: another picture")
    read_png(os.path.join(folder, "closed-canvas.png"))
    before = listing(folder)
    result = subprocess.run([tool, *PICTURE, "--out", os.path.join(folder, "x.png"), "--canvas", "/dev/full"],
                            preexec_fn=close_all, timeout=60)
    check(result.returncode == 1, f"closed descriptors, /dev/full: status {result.returncode}")
    check(listing(folder) == before, "closed descriptors, /dev/full: left files behind")


def pipes(tool, folder):
    """A pipe is written in place; a pipe closed by its reader is a failure in words."""
    reference = os.path.join(folder, "reference.png")
    check(run(tool, *PICTURE, "--scale", "4", "--out", reference).returncode == 0, "pipes: the file run failed")
    result = subprocess.run([tool, *PICTURE, "--scale", "4", "--out", "/dev/stdout"], capture_output=True, timeout=60)
    check(result.returncode == 0 and result.stdout == content(reference), "pipes: another picture down the pipe")
    process = subprocess.Popen([tool, *PICTURE, "--scale", "4", "--out", "/dev/stdout"], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE)
    process.stdout.close()  # before the first layer is painted: nobody will read
    _, stderr = process.communicate(timeout=60)
    check(process.returncode == 1 and stderr.decode().strip() == "fogloom-render: /dev/stdout: broken pipe",
          f"closed pipe: status {process.returncode}, {stderr!r}")
    # A pipe that nobody empties: the write waits, and a signal still ends it.
    for sig, status in ((signal.SIGTERM, 143), (signal.SIGINT, 130)):
        reader, writer = os.pipe()
        process = subprocess.Popen([tool, *PICTURE, "--scale", "8", "--out", "/dev/stdout"], stdout=writer,
                                   stderr=subprocess.PIPE)
        os.close(writer)
        time.sleep(1.5)  # long enough to fill the pipe and wait
        process.send_signal(sig)
        try:
            _, stderr = process.communicate(timeout=20)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise Failure(f"full pipe: still waiting 20 s after {sig.name}")
        finally:
            os.close(reader)
        check(process.returncode == status and stderr.decode().strip() ==
              f"fogloom-render: stopped by {sig.name} after 0 of 1 pictures; those are whole",
              f"full pipe, {sig.name}: status {process.returncode}, {stderr!r}")


def main():
    tool = sys.argv[1]
    with tempfile.TemporaryDirectory() as folder:
        skipped = failure_table(tool, folder)
        folders_made(tool, folder)
        group_table(tool, folder)
        one_file_two_names(tool, folder)
        closed_descriptors(tool, folder)
        pipes(tool, folder)
        stop_table(tool, folder)
        killed(tool, folder)
        if len(sys.argv) > 2:
            stop_table(tool, folder, no_unnamed=sys.argv[2])
    for reason in skipped:
        print(f"skipped: {reason}")
    print("render I/O check passed")
    return 0


if __name__ == "__main__":
    sys.exit(harness.run("render I/O check", main))

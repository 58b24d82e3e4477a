#!/usr/bin/env python3
"""What the program costs while it waits: per state, how often its threads wake (the
voluntary context switches of all its threads, from /proc/PID/task/*/status), how often the
window's thread alone does, its share of one core (from /proc/PID/stat) and its resident
memory (VmRSS), under Xvfb with no window manager. Only the program is counted, not the X
server.

    scripts/measure-idle.py [--app build/fogloom] [--seconds 10] [SCALE ...]   (default: 1 4)

The states, at each scale: the shape menu and the layer menu (the frame moving every 20 ms),
a finished picture waiting for a key, and the demo (--hold 600) holding its picture in a
window of its own; then the demo drawn in another program's window (tests/e2e/host_window,
as a screensaver framework hands one over, 700 x 600): holding its picture, and drawing
picture after picture (--hold 0) while that window is mapped and while it is not.

With --demo, the demo's memory instead, in windows of its own and drawn in another
program's window, while it draws picture after picture (--hold 0) and while it holds a
finished picture.

    scripts/measure-idle.py --demo [--host-tool build/tests/e2e/host_window] [--seconds 10]

With --wine EXE, the same states of the Windows build's fogloom.exe under Wine (through
scripts/wine-run.sh), counted the same way: Wine runs a Windows program's threads as threads
of one Linux process (its own server, wineserver, is a process apart and not counted).

    scripts/measure-idle.py --wine build-windows/fogloom.exe 1

With --browser, the browser's figures per state from Chromium's own metrics
(scripts/measure-idle-web.mjs, on the site in build-web/site).
"""
import argparse
import os
import signal
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))


def processor():
    with open("/proc/cpuinfo", encoding="ascii", errors="replace") as f:
        for line in f:
            if line.startswith("model name"):
                return line.partition(":")[2].strip()
    return "unknown processor"


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat", encoding="ascii") as f:
        fields = f.read().rpartition(")")[2].split()
    # utime and stime are fields 14 and 15 of the line; the split starts at field 3.
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def cpu_share(pid, seconds):
    """The share of one core, in percent, that the process uses over the next `seconds`."""
    start_cpu, start = cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    return 100 * (cpu_seconds(pid) - start_cpu) / (time.monotonic() - start)


def status_mb(pid, field):
    """A size in /proc/PID/status, in MB: VmRSS, the resident memory now; VmHWM, its peak."""
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1]) / 1024
    return float("nan")


def start_xvfb(width, height):
    read_fd, write_fd = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24",
                               "-nolisten", "tcp", "-noreset"],
                              pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_fd)
    with os.fdopen(read_fd) as f:
        number = f.readline().strip()
    if not number.isdigit():
        sys.exit("Xvfb did not start")
    return server, f":{number}"


def window_shown(env):
    out = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "Fogloom"], env=env,
                         capture_output=True, text=True).stdout
    return bool(out.split())


def switches(pid):
    """Wake-ups so far of each thread of the process: {thread id: count}. A thread that goes
    to sleep switches out of its own will once, and wakes once for it; the switches forced on
    a running thread (nonvoluntary_ctxt_switches) come from the machine's load instead."""
    counts = {}
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            with open(f"/proc/{pid}/task/{tid}/status", encoding="ascii") as f:
                total = 0
                for line in f:
                    if line.startswith("voluntary_ctxt_switches:"):
                        total += int(line.split()[1])
            counts[int(tid)] = total
        except FileNotFoundError:  # a thread that ended meanwhile
            pass
    return counts


def sample(pid, seconds):
    """Over the next `seconds`: wake-ups a second of all threads and of the first (the window's
    thread), the share of one core in percent, and the resident memory at the end."""
    start_switches, start_cpu, start = switches(pid), cpu_seconds(pid), time.monotonic()
    time.sleep(seconds)
    end_switches, end_cpu = switches(pid), cpu_seconds(pid)
    elapsed = time.monotonic() - start
    woken = sum(count - start_switches.get(tid, 0) for tid, count in end_switches.items())
    window = end_switches.get(pid, 0) - start_switches.get(pid, 0)
    return woken / elapsed, window / elapsed, 100 * (end_cpu - start_cpu) / elapsed, status_mb(pid, "VmRSS")


def type_key(env, key):
    subprocess.run(["xdotool", "key", key], env=env, check=True)


def wait_for_window(program, env, what):
    deadline = time.monotonic() + 10
    while not window_shown(env):
        if program.poll() is not None or time.monotonic() > deadline:
            sys.exit(f"{what}: the window never appeared")
        time.sleep(0.1)


def program_pid(started, exe):
    """The process that runs the program: the one started, or under Wine the process whose
    command line names the program's .exe (Wine starts it through a loader of its own)."""
    if exe is None:
        return started.pid
    deadline = time.monotonic() + 30
    while time.monotonic() < deadline:
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open(f"/proc/{entry}/cmdline", "rb") as f:
                    words = [w.decode(errors="replace") for w in f.read().split(b"\0") if w]
                threads = len(os.listdir(f"/proc/{entry}/task"))
            except OSError:
                continue
            # The program's own process names the .exe first, as Windows would.
            if words and words[0].lower().endswith(exe.lower()):
                found.append((threads, int(entry)))
        if found:
            return max(found)[1]
        time.sleep(0.2)
    sys.exit(f"no process runs {exe}")


def measure_states(command, scale, seconds, exe=None):
    """[(state, figures)] at `scale`: the menus, a finished picture and a held demo picture in
    windows of the program's own. `command` starts the program (under Wine: wine-run.sh and the
    .exe, which `exe` names to find its process by)."""
    rows = []
    server, display = start_xvfb(max(1024, 272 * scale + 64), max(768, 480 * scale + 64))
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="no-such-driver")
    env.pop("XSCREENSAVER_WINDOW", None)

    found = []

    def end(started):
        # Under Wine the program's own process is not the one started.
        for pid in found:
            try:
                os.kill(pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        found.clear()
        started.kill()
        started.wait()

    try:
        started = subprocess.Popen([*command, "--scale", str(scale), "--seed", "7"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for_window(started, env, f"scale {scale}")
            pid = program_pid(started, exe)
            found.append(pid)
            time.sleep(1)  # the menu is drawn and its frame is running
            rows.append(("shape menu", sample(pid, seconds)))
            type_key(env, "3")  # squares
            time.sleep(1)
            rows.append(("layer menu", sample(pid, seconds)))
            type_key(env, "1")  # 10 layers: drawn and sounded in well under two seconds
            time.sleep(3)
            rows.append(("finished picture, waiting for a key", sample(pid, seconds)))
        finally:
            end(started)
        started = subprocess.Popen([*command, "--scale", str(scale), "--demo", "--quiet", "--seed", "7", "--hold",
                                    "600"], env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for_window(started, env, f"the demo at scale {scale}")
            pid = program_pid(started, exe)
            found.append(pid)
            time.sleep(4)  # the first picture is drawn (50 layers at most take about two seconds)
            rows.append(("demo holding its picture", sample(pid, seconds)))
        finally:
            end(started)
    finally:
        server.terminate()
        server.wait()
    return rows


def measure_hosted(app, host_tool, seconds):
    """[(state, figures)] of the demo drawn in another program's window of 700 x 600."""
    rows = []
    server, display = start_xvfb(1024, 768)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="no-such-driver")
    env.pop("XSCREENSAVER_WINDOW", None)
    try:
        for hold in (600, 0):
            host = subprocess.Popen([host_tool, "700", "600"], env=env, stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, text=True)
            window = host.stdout.readline().split()[0]
            program = subprocess.Popen([app, "--demo", "--quiet", "--seed", "7", "--hold", str(hold),
                                        "--window-id", window], env=env,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            try:
                time.sleep(4)
                if program.poll() is not None:
                    sys.exit("hosted: the demo ended early")
                what = "holding its picture" if hold else "drawing picture after picture"
                rows.append((f"hosted demo {what}", sample(program.pid, seconds)))
                host.stdin.write("unmap\n")
                host.stdin.flush()
                host.stdout.readline()
                time.sleep(0.5)
                rows.append((f"hosted demo {what}, host unmapped", sample(program.pid, seconds)))
            finally:
                program.kill()
                program.wait()
                host.stdin.close()
                host.wait()
    finally:
        server.terminate()
        server.wait()
    return rows


def main_states(args):
    where = f"under Wine ({args.wine})" if args.wine else "under Xvfb"
    print(f"{where}, no window manager, {args.seconds:g} s each; {processor()}, load {os.getloadavg()[0]:.1f}")
    print("state                                                wake-ups/s  window thread/s  cpu (% of a core)  resident (MB)")
    rows = []
    if args.wine:
        command, exe = [os.path.join(ROOT, "scripts", "wine-run.sh"), args.wine], os.path.basename(args.wine)
    else:
        command, exe = [args.app], None
    for scale in args.scales:
        rows += [(f"{name}, scale {scale}", figures) for name, figures in measure_states(command, scale, args.seconds, exe)]
    if not args.wine:
        rows += measure_hosted(args.app, args.host_tool, args.seconds)
    for name, (woken, window, cpu, rss) in rows:
        print(f"{name:52} {woken:10.1f}  {window:15.1f}  {cpu:17.2f}  {rss:13.1f}")


def measure_demo(app, host_tool, place, hold, seconds):
    """The demo's CPU share over `seconds`, its resident memory then and at its peak. `place`
    is ("window", scale) for a window of its own or ("host", width, height) for a window of
    host_window's; `hold` the --hold of the demo (0: one picture after another)."""
    server, display = start_xvfb(1920, 1200)
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="no-such-driver")
    env.pop("XSCREENSAVER_WINDOW", None)
    host = None
    arguments = [app, "--demo", "--quiet", "--seed", "7", "--hold", str(hold)]
    if place[0] == "host":
        host = subprocess.Popen([host_tool, str(place[1]), str(place[2])], env=env, stdin=subprocess.PIPE,
                                stdout=subprocess.PIPE, text=True)
        arguments += ["--window-id", host.stdout.readline().split()[0]]
    else:
        arguments += ["--scale", str(place[1])]
    program = subprocess.Popen(arguments, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        # The first picture is drawn (50 layers at most take about two seconds), so that a
        # held one is held when the measuring starts.
        time.sleep(4)
        if program.poll() is not None:
            sys.exit(f"{place}: the demo ended early")
        return cpu_share(program.pid, seconds), status_mb(program.pid, "VmRSS"), status_mb(program.pid, "VmHWM")
    finally:
        program.kill()
        program.wait()
        if host is not None:
            host.stdin.close()
            host.wait()
        server.terminate()
        server.wait()


def main_demo(args):
    print(f"the demo under Xvfb, --seed 7, {args.seconds:g} s each; {processor()}")
    print("where                                   hold  cpu (% of a core)  resident (MB)  peak (MB)")
    places = [(("window", 1), "its own window, scale 1"), (("window", 2), "its own window, scale 2"),
              (("host", 700, 600), "hosted in 700 x 600 (scale 1)"),
              (("host", 1200, 1100), "hosted in 1200 x 1100 (scale 2)")]
    for hold in (0, 600):
        for place, name in places:
            cpu, rss, peak = measure_demo(args.app, args.host_tool, place, hold, args.seconds)
            print(f"{name:38}  {hold:4}  {cpu:17.1f}  {rss:13.1f}  {peak:9.1f}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", default=os.path.join(ROOT, "build", "fogloom"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("--demo", action="store_true")
    parser.add_argument("--browser", action="store_true")
    parser.add_argument("--wine", metavar="EXE", help="the Windows build's fogloom.exe, run under Wine")
    parser.add_argument("--site", default=os.path.join(ROOT, "build-web", "site"))
    parser.add_argument("--host-tool", default=os.path.join(ROOT, "build", "tests", "e2e", "host_window"))
    parser.add_argument("scales", nargs="*", type=int, default=[1, 4])
    args = parser.parse_args()
    if args.demo:
        main_demo(args)
    elif args.browser:
        sys.exit(subprocess.run(["node", os.path.join(ROOT, "scripts", "measure-idle-web.mjs"), "--site", args.site,
                                 "--seconds", f"{args.seconds:g}"]).returncode)
    else:
        main_states(args)


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""What the idle shape menu costs: the program's share of one core over ten seconds (from
/proc/PID/stat) and its resident memory (VmRSS), under Xvfb, at each scale asked for.

    scripts/measure-idle.py [--app build/fogloom] [--seconds 10] [SCALE ...]   (default: 1 4)

With --demo, the demo instead, in windows of its own and drawn in another program's window
(tests/e2e/host_window) as a screensaver framework hands it over: while it draws picture
after picture (--hold 0) and while it holds a finished picture.

    scripts/measure-idle.py --demo [--host-tool build/tests/e2e/host_window] [--seconds 10]
"""
import argparse
import os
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


def measure(app, scale, seconds):
    server, display = start_xvfb(max(1024, 272 * scale + 64), max(768, 480 * scale + 64))
    env = dict(os.environ, DISPLAY=display, SDL_AUDIODRIVER="no-such-driver")
    program = subprocess.Popen([app, "--scale", str(scale)], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + 10
        while not window_shown(env):
            if program.poll() is not None or time.monotonic() > deadline:
                sys.exit(f"scale {scale}: the window never appeared")
            time.sleep(0.1)
        time.sleep(1)  # the menu is drawn and its frame is running
        return cpu_share(program.pid, seconds), status_mb(program.pid, "VmRSS")
    finally:
        program.kill()
        program.wait()
        server.terminate()
        server.wait()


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
    parser.add_argument("--host-tool", default=os.path.join(ROOT, "build", "tests", "e2e", "host_window"))
    parser.add_argument("scales", nargs="*", type=int, default=[1, 4])
    args = parser.parse_args()
    if args.demo:
        main_demo(args)
        return
    print(f"idle shape menu under Xvfb, {args.seconds:g} s each; {processor()}")
    print("scale  cpu (% of a core)  resident (MB)")
    for scale in args.scales:
        cpu, rss = measure(args.app, scale, args.seconds)
        print(f"{scale:5}  {cpu:17.1f}  {rss:13.1f}")


if __name__ == "__main__":
    main()

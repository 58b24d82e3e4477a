#!/usr/bin/env python3
"""What the idle shape menu costs: the program's share of one core over ten seconds (from
/proc/PID/stat) and its resident memory (VmRSS), under Xvfb, at each scale asked for.

    scripts/measure-idle.py [--app build/fogloom] [--seconds 10] [SCALE ...]   (default: 1 4)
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


def resident_mb(pid):
    with open(f"/proc/{pid}/status", encoding="ascii") as f:
        for line in f:
            if line.startswith("VmRSS:"):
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
        start_cpu, start = cpu_seconds(program.pid), time.monotonic()
        time.sleep(seconds)
        used = cpu_seconds(program.pid) - start_cpu
        elapsed = time.monotonic() - start
        return 100 * used / elapsed, resident_mb(program.pid)
    finally:
        program.kill()
        program.wait()
        server.terminate()
        server.wait()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--app", default=os.path.join(ROOT, "build", "fogloom"))
    parser.add_argument("--seconds", type=float, default=10)
    parser.add_argument("scales", nargs="*", type=int, default=[1, 4])
    args = parser.parse_args()
    print(f"idle shape menu under Xvfb, {args.seconds:g} s each; {processor()}")
    print("scale  cpu (% of a core)  resident (MB)")
    for scale in args.scales:
        cpu, rss = measure(args.app, scale, args.seconds)
        print(f"{scale:5}  {cpu:17.1f}  {rss:13.1f}")


if __name__ == "__main__":
    main()

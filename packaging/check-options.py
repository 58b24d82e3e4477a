#!/usr/bin/env python3
"""Checks that a program's --help, its manual page and the README name the same options.

Every option that --help lists (long and short forms, from its option lines and its usage
lines) must appear in the manual page's SYNOPSIS, have an entry in its OPTIONS, and have a row
in the README's table under the given heading; and neither the page nor the README may list
an option that --help does not.

    check-options.py PROGRAM MANPAGE README HEADING
    check-options.py build/fogloom build/packaging/man/fogloom.6 README.md "## Options"
"""
import re
import subprocess
import sys

OPTION = re.compile(r"(?<![\w-])--?[A-Za-z0-9][\w-]*")


def help_options(program):
    done = subprocess.run([program, "--help"], capture_output=True, text=True, timeout=20,
                          env={"PATH": "/usr/bin:/bin", "LC_ALL": "C.UTF-8"})
    if done.returncode != 0:
        sys.exit(f"{program} --help: status {done.returncode}: {done.stderr}")
    options, usage = set(), False
    for line in done.stdout.splitlines():
        if re.match(r"\s*usage:", line, re.IGNORECASE):
            usage = True
        elif not line.strip() or not line.startswith(" "):
            usage = False
        if usage:
            # "usage: fogloom [--scale N] [--fullscreen] ..." and the lines that go on with it.
            options |= set(OPTION.findall(line.split(":", 1)[1] if ":" in line else line))
        elif re.match(r" {1,4}-", line):
            # An option's line: its names come before the gap that opens its description,
            # "  -h, --help     print this help" or "  --kind K[,K...]   shape kinds".
            options |= set(OPTION.findall(re.split(r"\s{2,}", line.strip(), maxsplit=1)[0]))
    return options


def roff_text(line):
    """A line of roff with its font changes and quotes gone and "\\-" as "-"."""
    line = re.sub(r"\\f(\[[^]]*\]|\(..|.)", "", line)
    line = line.replace("\\-", "-").replace("\\&", "").replace("\\ ", " ").replace('"', "")
    return re.sub(r"^\.\w+\s*", "", line)


def page_sections(path):
    sections, name = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith(".SH "):
                name = line[4:].strip().strip('"')
                sections[name] = []
            elif name is not None:
                sections[name].append(line)
    return sections


def page_options(path):
    sections = page_sections(path)
    synopsis = set()
    for line in sections.get("SYNOPSIS", []):
        if not line.startswith(".SY"):
            synopsis |= set(OPTION.findall(roff_text(line)))
    entries = set()
    lines = sections.get("OPTIONS", [])
    for before, line in zip(lines, lines[1:]):
        if before == ".TP":
            entries |= set(OPTION.findall(roff_text(line)))
    return synopsis, entries


def readme_options(path, heading):
    """The options in the first cells of the table rows under `heading`, up to the next heading."""
    options, inside = set(), False
    with open(path, encoding="utf-8") as f:
        for line in f.read().splitlines():
            if line.startswith("#"):
                inside = line.strip() == heading
            elif inside and line.startswith("|"):
                first = line.split("|")[1]
                options |= set(OPTION.findall(" ".join(re.findall(r"`([^`]*)`", first))))
    return options


def main():
    if len(sys.argv) != 5:
        sys.exit(__doc__)
    program, page, readme, heading = sys.argv[1:]
    name = program.rsplit("/", 1)[-1]
    wanted = help_options(program)
    if not {"--help", "--version"} <= wanted:
        sys.exit(f"{name} --help names neither --help nor --version: is it a help text? {sorted(wanted)}")
    synopsis, entries = page_options(page)
    table = readme_options(readme, heading)
    problems = []
    for where, found in ((f"{page} SYNOPSIS", synopsis), (f"{page} OPTIONS", entries),
                         (f"{readme} under {heading!r}", table)):
        if missing := sorted(wanted - found):
            problems.append(f"{where} lacks {', '.join(missing)}")
        if extra := sorted(found - wanted):
            problems.append(f"{where} has {', '.join(extra)}, which {name} --help does not")
    for problem in problems:
        print(f"FAILED: {problem}")
    if problems:
        sys.exit(1)
    print(f"{name}: {len(wanted)} options, alike in --help, the manual page and the README: {' '.join(sorted(wanted))}")


if __name__ == "__main__":
    main()

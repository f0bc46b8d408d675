#!/usr/bin/env python3
"""Holds the sources of tarkino to the folder table in layers.txt: every quoted include of a
project header must name the including file's own folder or one the table allows, the table
must list every folder that holds sources, and the table itself must run one way. And only
platform/ includes the system's own headers (files, processes, signals, the terminal)."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
# Folders of the tree that are not the program: they may use any part of it.
NOT_PROGRAM = {"tests", "bench", "fuzz", "build", "docs", "examples", "scripts"}
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
SYSTEM_HEADERS = {"unistd.h", "dirent.h", "fcntl.h", "signal.h", "poll.h", "termios.h", "spawn.h"}
# The one folder that may touch the system.
SYSTEM_FOLDER = "platform"


def is_system_header(name):
    return name in SYSTEM_HEADERS or name.startswith("sys/")


def read_table(path):
    order, allowed = [], {}
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        folder, sep, rest = line.partition(":")
        if not sep:
            sys.exit(f"{path}:{number}: expected 'folder: folders it may include'")
        folder = folder.strip()
        order.append(folder)
        allowed[folder] = set(rest.split())
    return order, allowed


def table_faults(order, allowed):
    faults = []
    for i, folder in enumerate(order):
        for used in sorted(allowed[folder]):
            if used not in allowed:
                faults.append(f"layers: {folder} may include {used}, which the table does not list")
            elif order.index(used) <= i:
                faults.append(f"layers: {folder} may include {used}, listed above it or itself")
    return faults


def include_faults(root, allowed):
    faults = []
    for path in sorted(root.rglob("*")):
        rel = path.relative_to(root)
        if path.suffix not in SOURCE_SUFFIXES or not path.is_file():
            continue
        top = rel.parts[0]
        if len(rel.parts) < 2 or top in NOT_PROGRAM or top.startswith((".", "build")):
            continue
        if top not in allowed:
            faults.append(f"{rel}: folder {top}/ is not in the layer table")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            system = SYSTEM_INCLUDE.match(line)
            if system and top != SYSTEM_FOLDER and is_system_header(system.group(1)):
                faults.append(f"{rel}:{number}: {top}/ includes <{system.group(1)}>, which only {SYSTEM_FOLDER}/ may")
                continue
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            used = target.split("/", 1)[0]
            if "/" not in target or used == top or used not in allowed:
                continue  # a header of its own folder, or not one of the project's folders
            if used not in allowed[top]:
                faults.append(f"{rel}:{number}: {top}/ includes {target}, against the layers")
    return faults


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_layers.py LAYERS_TABLE SOURCE_ROOT")
    table, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    order, allowed = read_table(table)
    faults = table_faults(order, allowed) + include_faults(root, allowed)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

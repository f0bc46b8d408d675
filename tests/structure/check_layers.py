#!/usr/bin/env python3
"""Holds the sources of tarkino to the folder table in layers.txt: every quoted include of a
project header must name the including file's own folder or one the table allows, the table
must list every folder that holds sources, and the table itself must run one way. A folder of
the table may have sub-folders of its own in the table (platform/model): their files belong to
them, and a folder outside that may include the parent may include any of them. Only platform/
and its sub-folders include the system's own headers (files, processes, signals, the terminal),
and its pure sub-folders include nothing but the C++ standard library."""
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')
SOURCE_SUFFIXES = {".h", ".hpp", ".cpp", ".cc", ".c"}
# Folders of the tree that are not the program: they may use any part of it.
NOT_PROGRAM = {"tests", "bench", "fuzz", "build", "docs", "examples", "scripts", "generators"}
SYSTEM_INCLUDE = re.compile(r'^\s*#\s*include\s+<([^>]+)>')
SYSTEM_HEADERS = {"unistd.h", "dirent.h", "fcntl.h", "signal.h", "poll.h", "termios.h", "spawn.h"}
# The one folder that may touch the system. A folder the table marks "(pure)" includes no
# header but the C++ standard library's (none with ".h" or "/" in its name).
SYSTEM_FOLDER = "platform"
PURE_MARK = "(pure)"


def is_system_header(name):
    return name in SYSTEM_HEADERS or name.startswith("sys/")


def read_table(path):
    order, allowed, pure = [], {}, set()
    for number, line in enumerate(path.read_text().splitlines(), 1):
        line = line.split("#", 1)[0].strip()
        if not line:
            continue
        folder, sep, rest = line.partition(":")
        if not sep:
            sys.exit(f"{path}:{number}: expected 'folder: folders it may include'")
        folder = folder.strip()
        if folder.endswith(PURE_MARK):
            folder = folder[: -len(PURE_MARK)].strip()
            pure.add(folder)
        order.append(folder)
        allowed[folder] = set(rest.split())
    return order, allowed, pure


def unit_of(folder_path, allowed):
    """The table's entry a folder belongs to: the longest one it is, or lies under."""
    parts = folder_path.split("/")
    for n in range(len(parts), 0, -1):
        candidate = "/".join(parts[:n])
        if candidate in allowed:
            return candidate
    return None


def may_include(unit, used, allowed):
    if used == unit or used in allowed[unit]:
        return True
    # A sub-folder through its parent, for folders outside the parent.
    parts = used.split("/")
    for n in range(len(parts) - 1, 0, -1):
        parent = "/".join(parts[:n])
        if parent in allowed[unit] and not (unit == parent or unit.startswith(parent + "/")):
            return True
    return False


def in_system_folder(unit):
    return unit == SYSTEM_FOLDER or unit.startswith(SYSTEM_FOLDER + "/")


def table_faults(order, allowed):
    faults = []
    for i, folder in enumerate(order):
        for used in sorted(allowed[folder]):
            if used not in allowed:
                faults.append(f"layers: {folder} may include {used}, which the table does not list")
            elif order.index(used) <= i:
                faults.append(f"layers: {folder} may include {used}, listed above it or itself")
    return faults


def include_faults(root, allowed, pure):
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
        folder = "/".join(rel.parts[:-1])
        unit = unit_of(folder, allowed)
        if unit != folder and any(entry.startswith(unit + "/") for entry in allowed):
            # The folder has sub-folders in the table: a new one must be placed there too.
            faults.append(f"{rel}: folder {folder}/ is not in the layer table")
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            system = SYSTEM_INCLUDE.match(line)
            if system:
                header = system.group(1)
                if unit in pure and (header.endswith(".h") or "/" in header):
                    faults.append(f"{rel}:{number}: {unit}/ includes <{header}>, but it holds pure code: the C++ standard library only")
                elif not in_system_folder(unit) and is_system_header(header):
                    faults.append(f"{rel}:{number}: {unit}/ includes <{header}>, which only {SYSTEM_FOLDER}/ may")
                continue
            match = INCLUDE.match(line)
            if not match:
                continue
            target = match.group(1)
            if "/" not in target or target.split("/", 1)[0] not in allowed:
                continue  # a header of its own folder, or not one of the project's folders
            used = unit_of(target.rsplit("/", 1)[0], allowed)
            if not may_include(unit, used, allowed):
                faults.append(f"{rel}:{number}: {unit}/ includes {target}, against the layers")
    return faults


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: check_layers.py LAYERS_TABLE SOURCE_ROOT")
    table, root = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
    order, allowed, pure = read_table(table)
    faults = table_faults(order, allowed) + include_faults(root, allowed, pure)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main())

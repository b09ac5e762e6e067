#!/usr/bin/env python3
"""Checks that a source file includes only headers of its own library or of libraries its library
links, directly or through others, never one of a library above its own, and that a library
without widgets (the data side: data, formats, texts, tables, every record library) includes no
header of a library with widgets (the widgets, dialogs, window bases, every window library).

Reads the layers file the build writes (one library a line, tab-separated: place, library, the
project libraries it links separated by commas, kind "plain" or "widgets", source folder, include
folders separated by commas, then its files). A header is found by its path as the compiler finds
it: beside the including file first, then in the include folders of the library and of what it
links, then in any other library's include folders (which the compiler would not search, so such
an include is reported). It belongs to the library that lists the file, or else to the library
whose source folder holds it; a file name two libraries share is never mistaken for the other's.
Fails with one line per fault."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


class Library:
    def __init__(self, parts):
        self.place = int(parts[0])
        self.name = parts[1]
        self.links = [p for p in parts[2].split(",") if p]
        self.plain = parts[3] == "plain"
        self.folder = os.path.normpath(parts[4])
        self.includes = [os.path.normpath(p) for p in parts[5].split(",") if p]
        self.files = [os.path.normpath(p) for p in parts[6:] if p]


def read_layers(path):
    with open(path, encoding="utf-8") as f:
        return [Library(line.rstrip("\n").split("\t")) for line in f if line.strip()]


def check(libraries):
    by_name = {lib.name: lib for lib in libraries}
    owner_of_file = {}
    for lib in libraries:
        for file in lib.files:
            owner_of_file.setdefault(file, lib)

    def owner(path):
        if path in owner_of_file:
            return owner_of_file[path]
        best = None
        for lib in libraries:
            if path.startswith(lib.folder + os.sep) and (best is None or len(lib.folder) > len(best.folder)):
                best = lib
        return best

    def closure(name):
        seen, todo = set(), [name]
        while todo:
            current = todo.pop()
            if current not in seen:
                seen.add(current)
                todo.extend(by_name[current].links if current in by_name else [])
        return seen

    def resolve(including, header, reach):
        folders = [os.path.dirname(including)]
        folders += [d for lib in libraries if lib.name in reach for d in lib.includes]
        folders += [d for lib in libraries if lib.name not in reach for d in lib.includes]
        for folder in folders:
            candidate = os.path.normpath(os.path.join(folder, header))
            if os.path.isfile(candidate):
                return candidate
        return None

    faults = []
    for lib in libraries:
        reach = closure(lib.name)
        for file in lib.files:
            with open(file, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                found = resolve(file, header, reach)
                other = owner(found) if found else None
                if other is None or other is lib:
                    continue
                if other.place > lib.place:
                    faults.append(f"{file}: {lib.name} includes {header} of {other.name}, above it")
                elif other.name not in reach:
                    faults.append(f"{file}: {lib.name} includes {header} of {other.name}, which it does not link")
                if lib.plain and not other.plain:
                    faults.append(f"{file}: {lib.name} has no widgets and includes {header} of {other.name}, "
                                  "a library with widgets")
    return faults


def main(path):
    libraries = read_layers(path)
    if not libraries:
        print("no libraries read from", path)
        return 1
    faults = check(libraries)
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

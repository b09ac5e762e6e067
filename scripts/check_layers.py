#!/usr/bin/env python3
"""Checks that a source file includes only headers of its own library or of libraries its library
links, directly or through others, and never one of a library above its own.

Reads the layers file the build writes (place, library, the project libraries it links separated
by commas, files; one library a line, tab-separated) and fails with one line per include that runs
upward or reaches a library that is not linked."""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.M)


def main(path):
    owner = {}
    libraries = []
    links = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            place, name = int(parts[0]), parts[1]
            links[name] = [p for p in parts[2].split(",") if p]
            files = [p for p in parts[3:] if p]
            libraries.append((place, name, files))
            for file in files:
                owner.setdefault(os.path.basename(file), []).append((place, name))
    def closure(name):
        seen, todo = set(), [name]
        while todo:
            current = todo.pop()
            if current not in seen:
                seen.add(current)
                todo.extend(links.get(current, []))
        return seen

    faults = []
    for place, name, files in libraries:
        reach = closure(name)
        for file in files:
            with open(file, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for header in INCLUDE.findall(text):
                for other_place, other in owner.get(os.path.basename(header), []):
                    if other_place > place:
                        faults.append(f"{file}: {name} includes {header} of {other}, above it")
                    elif other not in reach:
                        faults.append(f"{file}: {name} includes {header} of {other}, which it does not link")
    for fault in faults:
        print(fault)
    if not libraries:
        print("no libraries read from", path)
        return 1
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))

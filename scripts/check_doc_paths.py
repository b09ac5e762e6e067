#!/usr/bin/env python3
"""Checks that every path of the source tree a document names exists.

A path is a name in backquotes whose first part is a folder of the source tree ("data/Clock.h",
"questionbank/records", "texts/catalogue_*.cpp"); it exists when it names a file or folder, when a
file of that name with .h or .cpp exists ("users/records/clsUseGroup") or, written with "*", when a
file matches. A bare source file name ("RecordBase.h") must name a file somewhere in the tree. Names
with blanks or angle brackets (patterns such as "<subsystem>/schema/") and paths of the running
program ("Data/<catalog>.db") are not paths of the tree. Fails with one line per missing path."""
import glob
import os
import re
import sys

NAME = re.compile(r"`([^`\n]+)`")
SOURCE_FILE = re.compile(r"^[A-Za-z0-9_.-]+\.(h|cpp|py|cmake|sh|md)$")
SKIP = {".git", "build"}


def main(root, documents):
    folders = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)) and d not in SKIP
               and not d.startswith(".")}
    names = set()
    for top, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIP and not d.startswith(".")]
        names.update(files)
    faults = []
    for document in documents:
        with open(document, encoding="utf-8") as f:
            lines = f.read().split("\n")
        for number, line in enumerate(lines, 1):
            for name in NAME.findall(line):
                if any(c in name for c in " <>(){}") or "::" in name:
                    continue
                if "/" in name and name.split("/")[0] in folders:
                    path = os.path.join(root, name.rstrip("/"))
                    if "*" in name:
                        found = bool(glob.glob(path))
                    else:
                        found = any(os.path.exists(path + ending) for ending in ("", ".h", ".cpp"))
                elif "/" not in name and SOURCE_FILE.match(name):
                    found = name in names
                else:
                    continue
                if not found:
                    faults.append(f"{document}:{number}: names {name}, which does not exist")
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1], sys.argv[2:]))

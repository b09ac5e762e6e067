#!/usr/bin/env python3
"""The include check of scripts/check_layers.py on a small tree of its own: a data library, a
record library and a window library, each with a header named like another library's."""
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import check_layers  # noqa: E402


class IncludeCheck(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory()
        self.root = self.dir.name
        # Every library holds a Messages.h of its own.
        for folder, files in {
            "data": {"Messages.h": "", "Store.h": "", "Store.cpp": '#include "Store.h"\n#include "Messages.h"\n'},
            "records": {"Messages.h": "", "Record.cpp": '#include "Messages.h"\n#include "Store.h"\n'},
            "windows": {"Messages.h": "", "Window.h": "", "Window.cpp": '#include "Record.h"\n#include "Messages.h"\n'},
        }.items():
            os.makedirs(os.path.join(self.root, folder))
            for name, text in files.items():
                self.write(f"{folder}/{name}", text)
        self.write("records/Record.h", "")

    def tearDown(self):
        self.dir.cleanup()

    def write(self, path, text):
        with open(os.path.join(self.root, path), "w", encoding="utf-8") as f:
            f.write(text)

    def libraries(self, record_links="data"):
        def line(place, name, links, kind, folder, files):
            path = os.path.join(self.root, folder)
            return "\t".join([str(place), name, links, kind, path, path] + [os.path.join(path, f) for f in files])
        text = "\n".join([
            line(0, "data", "", "plain", "data", ["Messages.h", "Store.h", "Store.cpp"]),
            line(1, "records", record_links, "plain", "records", ["Messages.h", "Record.h", "Record.cpp"]),
            line(2, "windows", "records", "widgets", "windows", ["Messages.h", "Window.h", "Window.cpp"]),
        ]) + "\n"
        layers = os.path.join(self.root, "layers.txt")
        with open(layers, "w", encoding="utf-8") as f:
            f.write(text)
        return check_layers.read_layers(layers)

    def test_a_sound_tree_passes_though_every_library_has_a_header_of_one_name(self):
        self.assertEqual(check_layers.check(self.libraries()), [])

    def test_a_record_library_including_a_window_header_fails(self):
        self.write("records/Record.cpp", '#include "Messages.h"\n#include "../windows/Window.h"\n')
        faults = check_layers.check(self.libraries())
        self.assertEqual(len(faults), 2, faults)
        self.assertIn("includes ../windows/Window.h of windows, above it", faults[0])
        self.assertIn("has no widgets and includes ../windows/Window.h of windows", faults[1])

    def test_a_header_of_a_library_not_linked_fails(self):
        faults = check_layers.check(self.libraries(record_links=""))
        self.assertEqual(len(faults), 1, faults)
        self.assertIn("includes Store.h of data, which it does not link", faults[0])


if __name__ == "__main__":
    unittest.main()

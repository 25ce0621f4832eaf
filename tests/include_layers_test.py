"""The layers of src/ as doc/design.md's module table states them.

Usage: include_layers_test.py SOURCE_DIR

Every include of a file of src/ reaches its own folder or a folder that the
table's row for its folder says it calls; no two modules (a header with its
source files) include each other, directly or through others; and every
module is named in its folder's row.
"""

import os
import re
import sys
import unittest

SOURCE = None  # set from the command line

LAYER_ROW = re.compile(r"^\| `(src/[a-z0-9_/]*)` \| (.*) \| (.*) \|$")
INCLUDE = re.compile(r'^#include "([^"]+)"', re.MULTILINE)


def layer_table():
    """{folder: (what the row holds, the folders it calls)} from doc/design.md, folders as 'src/store'."""
    table = {}
    with open(os.path.join(SOURCE, "doc", "design.md")) as page:
        for line in page:
            match = LAYER_ROW.match(line.strip())
            if match:
                folder = match.group(1).rstrip("/")
                calls = [] if match.group(3) == "nothing" else [word.strip() for word in match.group(3).split(",")]
                table[folder] = (match.group(2), {f"src/{layer}" for layer in calls})
    return table


def source_files():
    """Every file of src/, as a path relative to the checkout ('src/store/digit_store.h')."""
    files = []
    for directory, _, names in os.walk(os.path.join(SOURCE, "src")):
        files += [os.path.relpath(os.path.join(directory, name), SOURCE) for name in names]
    return sorted(files)


def module_of(path):
    """A module is a file's path without its extension: a header and its sources are one."""
    return os.path.splitext(path)[0]


def include_graph():
    """{module: modules it includes}, over src/ alone."""
    graph = {}
    for path in source_files():
        with open(os.path.join(SOURCE, path)) as file:
            included = {module_of("src/" + name) for name in INCLUDE.findall(file.read())}
        graph.setdefault(module_of(path), set()).update(included - {module_of(path)})
    return graph


def circle_through(graph, start):
    """A path of includes from `start` back to itself, or None."""
    stack, seen = [(start, [start])], set()
    while stack:
        module, path = stack.pop()
        for included in graph.get(module, ()):
            if included == start:
                return path + [start]
            if included not in seen:
                seen.add(included)
                stack.append((included, path + [included]))
    return None


class IncludeLayersTest(unittest.TestCase):
    def test_every_include_reaches_its_layer_or_one_it_calls(self):
        table = layer_table()
        self.assertIn("src", table, "doc/design.md has no row for src/")
        for module, included in include_graph().items():
            folder = os.path.dirname(module)
            self.assertIn(folder, table, f"doc/design.md has no row for {folder}/")
            allowed = table[folder][1] | {folder}
            for other in included:
                self.assertIn(os.path.dirname(other), allowed, f"{module} includes {other}")

    def test_no_modules_include_each_other(self):
        graph = include_graph()
        for module in graph:
            self.assertIsNone(circle_through(graph, module), f"an include circle through {module}")

    def test_every_module_is_named_in_its_row(self):
        table = layer_table()
        for module in include_graph():
            holds = table[os.path.dirname(module)][0]
            name = os.path.basename(module)
            self.assertRegex(holds, rf"`{re.escape(name)}(\.[a-z]+)?`", f"{module} is not in its folder's row")


if __name__ == "__main__":
    SOURCE = sys.argv[1]
    unittest.main(argv=[sys.argv[0]] + sys.argv[2:], verbosity=2)

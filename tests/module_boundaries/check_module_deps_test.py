#!/usr/bin/env python3
"""The include check against small module trees: which includes pass and which fail."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check_module_deps.py")

# Three modules: a uses b; b uses c publicly and d privately.
GRAPH = {
    "mirn_a": ("a", ["mirn_b"], []),
    "mirn_b": ("b", ["mirn_c"], ["mirn_d"]),
    "mirn_c": ("c", [], []),
    "mirn_d": ("d", [], []),
    "mirn_d_sub": ("d/sub", [], []),
}


def run_check(includes_of_a):
    with tempfile.TemporaryDirectory() as root:
        for target, (folder, _, _) in GRAPH.items():
            os.makedirs(os.path.join(root, "src", folder), exist_ok=True)
            name = folder.replace("/", "_")
            with open(os.path.join(root, "src", folder, name + ".hpp"), "w") as f:
                f.write("#pragma once\n")
        with open(os.path.join(root, "src", "a", "a.cpp"), "w") as f:
            f.write("#include <vector>\n")
            for include in includes_of_a:
                f.write(f'#include "{include}"\n')
        graph = os.path.join(root, "graph.tsv")
        with open(graph, "w") as f:
            for target, (folder, public, private) in GRAPH.items():
                f.write(f"{target}\tsrc\t{folder}\t{','.join(public)}\t{','.join(private)}\n")
        done = subprocess.run([sys.executable, SCRIPT, root, graph], capture_output=True, text=True)
        return done.returncode, done.stdout


class IncludeCheck(unittest.TestCase):
    def test_includes_against_declared_dependencies(self):
        rows = [
            ("own header", "a/a.hpp", 0, None),
            ("header beside the file", "a.hpp", 0, None),
            ("direct dependency", "b/b.hpp", 0, None),
            ("public dependency of a dependency", "c/c.hpp", 0, None),
            ("private dependency of a dependency", "d/d.hpp", 1,
             "src/a/a.cpp includes d/d.hpp of mirn_d, which mirn_a does not depend on"),
            ("nested module owns its folder", "d/sub/d_sub.hpp", 1,
             "src/a/a.cpp includes d/sub/d_sub.hpp of mirn_d_sub, which mirn_a does not depend on"),
            ("folder without a module", "tray/tray_state.hpp", 1,
             "src/a/a.cpp includes tray/tray_state.hpp, which no module owns"),
        ]
        for name, include, status, message in rows:
            with self.subTest(name):
                code, out = run_check([include])
                self.assertEqual(code, status, out)
                if message:
                    self.assertIn(message, out)


if __name__ == "__main__":
    unittest.main()

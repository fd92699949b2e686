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


def run_check(includes_of_a, graph_rows=GRAPH):
    with tempfile.TemporaryDirectory() as root:
        for target, (folder, _, _) in graph_rows.items():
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
            for target, (folder, public, private) in graph_rows.items():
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



class LayeringRules(unittest.TestCase):
    def test_forbidden_dependencies(self):
        # mirn_a is the only folder with sources; the rules read the graph alone.
        base = {"mirn_a": ("a", [], []), "mirn_lib": ("lib", [], []), "mirn_test_control": ("test_control", [], []),
                "mirn_tray": ("tray", [], []), "mirn_stats": ("stats", [], []), "mirn_shell": ("shell", ["mirn_tray"], [])}
        rows = [
            ("nothing forbidden", {}, 0, None),
            ("pipeline on the tray", {"mirn_pipeline": ("pipeline", [], ["mirn_tray"])}, 1,
             "mirn_pipeline depends on mirn_tray"),
            ("pipeline on the stats", {"mirn_pipeline": ("pipeline", ["mirn_stats"], [])}, 1,
             "mirn_pipeline depends on mirn_stats"),
            ("pipeline on the tray through a public dependency", {"mirn_pipeline": ("pipeline", ["mirn_shell"], [])},
             1, "mirn_pipeline depends on mirn_tray"),
            ("the assembly on the test hooks", {"mirn_lib": ("lib", [], ["mirn_test_control"])}, 0, None),
            ("another module on the test hooks", {"mirn_b": ("b", [], ["mirn_test_control"])}, 1,
             "mirn_b depends on mirn_test_control, which only mirn_lib may use"),
        ]
        for name, extra, status, message in rows:
            with self.subTest(name):
                code, out = run_check([], {**base, **extra})
                self.assertEqual(code, status, out)
                if message:
                    self.assertIn(message, out)


if __name__ == "__main__":
    unittest.main()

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


def run_check(includes_of_a, graph_rows=GRAPH, includes_of=None, code_of=None):
    """`includes_of` maps a module folder to the includes of a source file of its own;
    `code_of` maps a module folder to the code that follows them."""
    with tempfile.TemporaryDirectory() as root:
        for target, (folder, _, _) in graph_rows.items():
            os.makedirs(os.path.join(root, "src", folder), exist_ok=True)
            name = folder.replace("/", "_")
            with open(os.path.join(root, "src", folder, name + ".hpp"), "w") as f:
                f.write("#pragma once\n")
        code_of = code_of or {}
        for folder in {"a", *(includes_of or {}), *code_of}:
            includes = includes_of_a if folder == "a" else (includes_of or {}).get(folder, [])
            name = folder.replace("/", "_")
            with open(os.path.join(root, "src", folder, name + ".cpp"), "w") as f:
                f.write("#include <vector>\n")
                for include in includes:
                    f.write(f'#include "{include}"\n')
                f.write(code_of.get(folder, ""))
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
            ("a module on the assembly", {"mirn_b": ("b", ["mirn_lib"], [])}, 1,
             "mirn_b depends on mirn_lib, which no module may use"),
        ]
        for name, extra, status, message in rows:
            with self.subTest(name):
                code, out = run_check([], {**base, **extra})
                self.assertEqual(code, status, out)
                if message:
                    self.assertIn(message, out)


class GraphShape(unittest.TestCase):
    def test_cycles_and_the_assembly(self):
        # Every dependency is declared both ways, so only the shape of the includes decides.
        graph = {
            "mirn_a": ("a", ["mirn_b"], []),
            "mirn_b": ("b", ["mirn_a", "mirn_c", "mirn_a_sub"], []),
            "mirn_c": ("c", ["mirn_b"], []),
            "mirn_a_sub": ("a/sub", ["mirn_b"], []),
            "mirn_lib": ("lib", ["mirn_a", "mirn_b", "mirn_c"], []),
            "mirn_test_control": ("test_control", [], []),
        }
        rows = [
            ("a chain", ["b/b.hpp"], {"b": ["c/c.hpp"]}, 0, None),
            ("two modules", ["b/b.hpp"], {"b": ["a/a.hpp"]}, 1,
             "include cycle between modules mirn_a, mirn_b:\n  mirn_a -> mirn_b: src/a/a.cpp\n"
             "  mirn_b -> mirn_a: src/b/b.cpp"),
            ("three modules", ["b/b.hpp"], {"b": ["c/c.hpp"], "c": ["b/b.hpp"]}, 1,
             "include cycle between modules mirn_b, mirn_c:"),
            ("folders through a nested module", ["b/b.hpp"], {"b": ["a/sub/a_sub.hpp"]}, 1,
             "include cycle between folders src/a, src/b:\n  src/a -> src/b: src/a/a.cpp\n"
             "  src/b -> src/a: src/b/b.cpp"),
            ("the assembly includes everything", ["b/b.hpp"], {"lib": ["a/a.hpp", "b/b.hpp", "c/c.hpp"]}, 0, None),
            ("a module includes the assembly", ["lib/lib.hpp"], {}, 1,
             "src/a/a.cpp includes lib/lib.hpp of mirn_lib, which only the assembly may include"),
        ]
        for name, includes_of_a, others, status, message in rows:
            with self.subTest(name):
                code, out = run_check(includes_of_a, graph, others)
                self.assertEqual(code, status, out)
                if message:
                    self.assertIn(message, out)


class StateContainerReads(unittest.TestCase):
    def test_only_the_assembly_and_the_framework_read_it(self):
        graph = {
            "mirn_a": ("a", [], []),
            "mirn_framework": ("framework", [], []),
            "mirn_lib": ("lib", [], []),
            "mirn_test_control": ("test_control", [], []),
        }
        lookup = "auto x = app.state().try_get<X>();\n"
        rows = [
            ("a module's own state() calls", "a", "bool on = service.state().enabled;\nlid.state();\n", 0, None),
            ("a mention in a comment", "a", "// the app's try_get<X>() lives in the assembly\n", 0, None),
            ("the assembly", "lib", lookup, 0, None),
            ("the test hooks", "test_control", lookup, 0, None),
            ("the framework that defines it", "framework", "state.manage(std::make_shared<X>());\n", 0, None),
            ("a lookup in a module", "a", lookup, 1,
             "src/a/a.cpp:2 reads the app's state container, which only the assembly may"),
            ("a registration", "a", "app_.state().manage(parts);\n", 1, "src/a/a.cpp:2 reads"),
            ("a lookup on a container handed in", "a", "auto s = state->try_get<Shortcuts>();\n", 1, "src/a/a.cpp:2 reads"),
            ("the container handed on", "a", "auto s = installed(app.state());\n", 1, "src/a/a.cpp:2 reads"),
            ("the container's type", "a", "void f(framework::StateContainer& s);\n", 1, "src/a/a.cpp:2 reads"),
        ]
        for name, folder, code, status, message in rows:
            with self.subTest(name):
                code_of = {folder: code}
                ret, out = run_check([], graph, code_of=code_of)
                self.assertEqual(ret, status, out)
                if message:
                    self.assertIn(message, out)


if __name__ == "__main__":
    unittest.main()

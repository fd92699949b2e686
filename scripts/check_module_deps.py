#!/usr/bin/env python3
"""Fails when a module includes a header of a module it does not depend on.

usage: check_module_deps.py <source root> <module graph file>

The graph file is written by CMake at configure time, one module per line:
    <target>\t<include root>\t<folder under that root>\t<public deps>\t<private deps>
(deps separated by ','). A module may include its own headers and those of every module
it reaches through its own dependencies and, from there, their public dependencies: what
its target links. A header is owned by the module whose folder is the longest prefix of
the include path; an include no module owns is reported too, so a header-only folder
needs a target before anyone may use it.

Beside the includes, the layering rules below hold over the declared dependencies: a
module may not reach a module it must never know, even when it would include nothing of it.

Only the assembly reads the app's state container (`app.state()`, `try_get`, `manage`):
every other module is handed what it needs through its own small interfaces and
callbacks. The framework module, which defines the container, is the one exception.

The includes themselves form no cycle, neither between modules nor between the folders
right under each include root (a folder with its nested modules counts as one). The
assembly (src/lib, src/test_control) includes whatever it connects and is left out of the
cycles; no other module includes a header of it.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
SOURCE_SUFFIXES = (".cpp", ".hpp", ".h", ".cc", ".cpp.in", ".hpp.in")

# (module, module it may never reach, why). The dictation runs without knowing who shows
# or counts its outcome.
FORBIDDEN = [
    ("mirn_pipeline", "mirn_tray", "the tray is joined to the dictation by the assembly"),
    ("mirn_pipeline", "mirn_stats", "the stats are joined to the dictation by the assembly"),
]
# Modules only the listed ones may depend on: the test hooks are reached by the assembly
# alone, and the assembly by no module.
ONLY_USED_BY = {
    "mirn_test_control": {"mirn_lib"},
    "mirn_lib": set(),
}
# The folders that connect the modules: they may include anything, nothing includes them.
ASSEMBLY = {"src/lib", "src/test_control"}
# A read of the app's state container: a lookup or a registration by type, the container's
# type, or the app's accessor of it. Other objects' own state() calls are not reads.
STATE_READ = re.compile(
    r"\btry_get\s*<|(?:\.|->)\s*manage\s*[<(]|\bStateContainer\b|\b\w*app_?\s*(?:\.|->)\s*state\s*\(\s*\)")
# Modules besides the assembly that may read it: the one that defines it.
STATE_OWNERS = {"mirn_framework"}
LINE_COMMENT = re.compile(r"//.*$", re.M)


def read_graph(path):
    modules = {}
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if not line:
                continue
            target, root, folder, public, private = line.split("\t")
            modules[target] = {
                "root": root.strip("/"),
                "folder": folder.strip("/"),
                "public": [d for d in public.split(",") if d],
                "private": [d for d in private.split(",") if d],
            }
    return modules


def reachable(modules, target):
    """Own deps, then the public deps of whatever is reached."""
    seen = set()
    todo = list(modules[target]["public"] + modules[target]["private"])
    while todo:
        dep = todo.pop()
        if dep in seen or dep not in modules:
            continue
        seen.add(dep)
        todo.extend(modules[dep]["public"])
    return seen


def owner_of(path, by_path):
    """The module whose folder is the longest prefix of the header's folder."""
    parts = path.split("/")[:-1]
    while parts:
        folder = "/".join(parts)
        if folder in by_path:
            return by_path[folder]
        parts.pop()
    return None


def resolve(root, include):
    """Where an include lands: under src/ (every module's include root) or, for a library
    that lives beside src/ and is included by its own folder name, under the project root."""
    for candidate in ("src/" + include, include):
        if os.path.exists(os.path.join(root, candidate)):
            return candidate
    return "src/" + include


def module_files(root, folder, other_folders):
    base = os.path.join(root, folder)
    for dirpath, dirnames, filenames in os.walk(base):
        rel = os.path.relpath(dirpath, root).replace(os.sep, "/")
        # A nested folder with a module of its own is checked as that module.
        dirnames[:] = [d for d in dirnames if f"{rel}/{d}" not in other_folders]
        for name in sorted(filenames):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(dirpath, name)


def module_path(module):
    return "/".join(p for p in (module["root"], module["folder"]) if p)


def module_includes(root, modules):
    """Every include of every module: (module, file under the root, include, owning module or None)."""
    by_path = {module_path(m): t for t, m in modules.items()}
    for target in sorted(modules):
        own = module_path(modules[target])
        for path in module_files(root, own, set(by_path) - {own}):
            rel_path = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            for include in INCLUDE.findall(text):
                # Beside the including file: its own module.
                if os.path.exists(os.path.join(os.path.dirname(path), include)) and "/" not in include:
                    continue
                yield target, rel_path, include, owner_of(resolve(root, include), by_path)


def check(root, modules, includes):
    problems = []
    allowed = {target: reachable(modules, target) | {target} for target in modules}
    for target, rel_path, include, owner in includes:
        if owner is None:
            problems.append(f"{rel_path} includes {include}, which no module owns")
        elif owner not in allowed[target]:
            problems.append(f"{rel_path} includes {include} of {owner}, which {target} does not depend on")
    return problems


def top_folder(module):
    """The folder right under the module's include root, which holds its nested modules too."""
    return "/".join(p for p in (module["root"], module["folder"].split("/")[0]) if p)


def cycles(edges):
    """The strongly connected parts of more than one node, each sorted (Tarjan, without recursion)."""
    index, low, on_stack, stack, found = {}, {}, set(), [], []
    for start in sorted(edges):
        if start in index:
            continue
        work = [(start, iter(sorted(edges[start])))]
        index[start] = low[start] = len(index)
        stack.append(start)
        on_stack.add(start)
        while work:
            node, children = work[-1]
            child = next(children, None)
            if child is not None:
                if child not in index:
                    index[child] = low[child] = len(index)
                    stack.append(child)
                    on_stack.add(child)
                    work.append((child, iter(sorted(edges.get(child, ())))))
                elif child in on_stack:
                    low[node] = min(low[node], index[child])
                continue
            work.pop()
            if work:
                low[work[-1][0]] = min(low[work[-1][0]], low[node])
            if low[node] == index[node]:
                part = []
                while True:
                    member = stack.pop()
                    on_stack.discard(member)
                    part.append(member)
                    if member == node:
                        break
                if len(part) > 1:
                    found.append(sorted(part))
    return sorted(found)


def check_graph(modules, includes):
    """Include cycles between modules and between top folders, and includes of the assembly."""
    problems = []
    by_module, by_folder = {}, {}
    for target, rel_path, include, owner in includes:
        if owner is None or owner == target:
            continue
        source, dest = top_folder(modules[target]), top_folder(modules[owner])
        if source in ASSEMBLY:
            continue
        if dest in ASSEMBLY:
            problems.append(f"{rel_path} includes {include} of {owner}, which only the assembly may include")
            continue
        by_module.setdefault(target, {}).setdefault(owner, []).append(rel_path)
        if source != dest:
            by_folder.setdefault(source, {}).setdefault(dest, []).append(rel_path)
    for kind, edges in (("modules", by_module), ("folders", by_folder)):
        for part in cycles(edges):
            problems.append(f"include cycle between {kind} {', '.join(part)}:")
            for source in part:
                for dest in sorted(set(edges[source]) & set(part)):
                    files = sorted(set(edges[source][dest]))
                    problems.append(f"  {source} -> {dest}: {', '.join(files)}")
    return problems


def check_state_reads(root, modules):
    """Reads of the app's state container outside the assembly and the framework module."""
    problems = []
    by_path = {module_path(m): t for t, m in modules.items()}
    for target in sorted(modules):
        own = module_path(modules[target])
        if target in STATE_OWNERS or top_folder(modules[target]) in ASSEMBLY:
            continue
        for path in module_files(root, own, set(by_path) - {own}):
            rel_path = os.path.relpath(path, root).replace(os.sep, "/")
            with open(path, encoding="utf-8", errors="replace") as f:
                lines = f.read().splitlines()
            for number, line in enumerate(lines, 1):
                if STATE_READ.search(LINE_COMMENT.sub("", line)):
                    problems.append(f"{rel_path}:{number} reads the app's state container, which only the assembly may")
    return problems


def check_layering(modules):
    problems = []
    for target, forbidden, why in FORBIDDEN:
        if target in modules and forbidden in reachable(modules, target):
            problems.append(f"{target} depends on {forbidden}: {why}")
    for target in sorted(modules):
        deps = modules[target]["public"] + modules[target]["private"]
        for dep, users in ONLY_USED_BY.items():
            if dep in deps and target not in users:
                who = f"only {', '.join(sorted(users))}" if users else "no module"
                problems.append(f"{target} depends on {dep}, which {who} may use")
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__, file=sys.stderr)
        return 2
    root, graph = argv[1], argv[2]
    modules = read_graph(graph)
    includes = list(module_includes(root, modules))
    problems = check(root, modules, includes)
    for p in problems:
        print(p)
    layering = check_layering(modules)
    for p in layering:
        print(p)
    shape = check_graph(modules, includes)
    for p in shape:
        print(p)
    state = check_state_reads(root, modules)
    for p in state:
        print(p)
    if problems:
        print(f"{len(problems)} include(s) cross a module boundary without a declared dependency")
    if layering:
        print(f"{len(layering)} dependency(ies) break the layering rules")
    if shape:
        print("the includes form a cycle or reach the assembly")
    if state:
        print(f"{len(state)} read(s) of the state container outside the assembly")
    if problems or layering or shape or state:
        return 1
    print("every include is covered by a declared dependency, the layering rules hold, the includes form no cycle"
          " and only the assembly reads the state container")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

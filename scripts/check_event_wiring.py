#!/usr/bin/env python3
"""Fails when an event has a sender but no receiver, or a receiver but no sender.

usage: check_event_wiring.py <source root>

Four faults are reported:
- the native core emits an event that no page and no native code listens for;
- a page listens for an event that neither the native core nor a page emits;
- an event sent to one window is heard only by the page of another, or a page listens for
  an event sent only to other windows;
- src/bridge/commands.json lists an event that nothing emits.

Where the events come from:
- Events listed in src/bridge/commands.json are known by their listed names: the native
  side emits them through the generated `event_names` constants, the typed events'
  `<Type>::…(` emit functions, or their names as text; the pages listen through the
  generated registries `events.<name>` and `plainEvents.<name>` (web/src/shared/ipc).
- Every other event is known only by what the code says: the name (a string, or a
  constant holding one) given to a page's `listen`, `once` or `emit` call, or to a native
  call whose name begins with `emit` or `listen`. The native emit calls of the app's event
  sinks (`emit`, `emit_to`, `emit_event`, `emit_event_to`, `emit_to_overlay`,
  `emit_ignoring_failure`) take the name at a known place, so any name there counts; of
  other calls only texts shaped like event names (with "-" or "://") do.

Where the events go: a native call names its window by a label (a string or a constant
holding one of the manifest's windows); `emit_to_overlay` goes to the capsule; otherwise a
listed event goes where the manifest says, any other to every window, as page emits do.
Pages under web/src/main run in the main window, those under web/src/overlay in the capsule
("recording_overlay"); shared page code may run in either.

Native sources are src/**/*.{cpp,hpp}; page sources web/src/**/*.{ts,tsx} without tests and
without the generated client. Comments are ignored.
"""
import json
import os
import re
import sys

EVENT_NAME = re.compile(r"^[A-Za-z0-9/:_-]+$")
NATIVE_SUFFIXES = (".cpp", ".hpp")
PAGE_SUFFIXES = (".ts", ".tsx")
STRING = re.compile(r"__S(\d+)__")
NATIVE_CONSTANT = re.compile(r"\b([A-Z][A-Z0-9_]*)\s*(?:=|\{)\s*(?:std::string(?:_view)?\s*\(\s*)?__S(\d+)__")
PAGE_CONSTANT = re.compile(r"\bconst\s+([A-Za-z_]\w*)\s*(?::[^=;]+)?=\s*__S(\d+)__")
NATIVE_CALL = re.compile(r"\b((?:emit|listen)\w*)\s*\(")
BLANKED = re.compile(r"__S\d+__")
# Native emit calls whose event name is the first argument at or after this place that
# names no window.
NAME_AT = {"emit": 0, "emit_to": 1, "emit_event": 1, "emit_event_to": 2, "emit_to_overlay": 0,
           "emit_ignoring_failure": 1}
TO_CAPSULE = {"emit_to_overlay"}
CAPSULE = "recording_overlay"
PAGE_WINDOWS = {"main": "main", "overlay": CAPSULE}
EVERY_WINDOW = None
PAGE_CALL = re.compile(r"(?<![.\w])(listen|once|emit)\s*(?:<[^>()]*>)?\s*\(\s*(__S\d+__|[A-Za-z_]\w*)")
REGISTRY_USE = re.compile(r"\b(events|plainEvents)\s*\.\s*([A-Za-z_]\w*)(?:\s*\.\s*([A-Za-z_]\w*))?")
REGISTRY_IMPORT = re.compile(r"\bimport\s*(?:type\s*)?\{([^}]*)\}\s*from\s*__S(\d+)__")


def looks_like_event(text):
    """An event name, as opposed to a window label, a payload or any other text."""
    return bool(EVENT_NAME.match(text)) and ("-" in text or "://" in text)


def split_arguments(args):
    """The call's arguments at the top level (strings are blanked already)."""
    parts, depth, start = [], 0, 0
    for j, c in enumerate(args):
        if c in "([{":
            depth += 1
        elif c in ")]}":
            depth -= 1
        elif c == "," and depth == 0:
            parts.append(args[start:j])
            start = j + 1
    parts.append(args[start:])
    return [part.strip() for part in parts]


def lex(text, raw_strings):
    """The text without comments, each string literal replaced by __S<n>__; the literals'
    values are appended to `strings`. C++ raw strings are read when `raw_strings` is set,
    TypeScript template strings otherwise."""
    strings = []
    out = []
    i = 0
    n = len(text)
    while i < n:
        c = text[i]
        if text.startswith("//", i):
            j = text.find("\n", i)
            i = n if j < 0 else j
            continue
        if text.startswith("/*", i):
            j = text.find("*/", i + 2)
            i = n if j < 0 else j + 2
            out.append(" ")
            continue
        if raw_strings and c == "R" and i + 1 < n and text[i + 1] == '"' and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            open_paren = text.find("(", i + 2)
            delimiter = text[i + 2:open_paren]
            close = text.find(")" + delimiter + '"', open_paren)
            if open_paren >= 0 and close >= 0:
                strings.append(text[open_paren + 1:close])
                out.append(f"__S{len(strings) - 1}__")
                i = close + len(delimiter) + 2
                continue
        quotes = ('"', "'") if not raw_strings else ('"',)
        if c in quotes or (not raw_strings and c == "`"):
            j = i + 1
            value = []
            while j < n and text[j] != c and (c == "`" or text[j] != "\n"):
                if text[j] == "\\" and j + 1 < n:
                    value.append(text[j:j + 2])
                    j += 2
                    continue
                value.append(text[j])
                j += 1
            if j >= n or text[j] != c:
                # Not a string after all (an apostrophe in a page's text): read on.
                out.append(c)
                i += 1
                continue
            strings.append("".join(value))
            out.append(f"__S{len(strings) - 1}__")
            i = j + 1
            continue
        if raw_strings and c == "'":
            # A character literal (or a digit separator): skipped whole when it is one.
            m = re.match(r"'(\\.|[^'\\])'", text[i:])
            if m:
                out.append("' '")
                i += m.end()
                continue
        out.append(c)
        i += 1
    return "".join(out), strings


def line_of(text, index):
    return text.count("\n", 0, index) + 1


def call_arguments(text, open_index):
    """The text between the parenthesis at open_index and its match."""
    depth = 0
    for j in range(open_index, len(text)):
        if text[j] == "(":
            depth += 1
        elif text[j] == ")":
            depth -= 1
            if depth == 0:
                return text[open_index + 1:j]
    return text[open_index + 1:]


def walk(root, folder, suffixes, skip=lambda path: False):
    for base, dirs, files in os.walk(os.path.join(root, folder)):
        dirs[:] = sorted(d for d in dirs if d != "node_modules")
        for name in sorted(files):
            path = os.path.join(base, name)
            if name.endswith(suffixes) and not skip(path):
                yield path


def kebab(type_name):
    return re.sub(r"(?<!^)(?=[A-Z])", "-", type_name).lower()


def camel(kebab_name):
    head, *rest = kebab_name.split("-")
    return head + "".join(part[:1].upper() + part[1:] for part in rest)


class Manifest:
    def __init__(self, path):
        with open(path, encoding="utf-8") as f:
            m = json.load(f)
        self.plain = [e["name"] for e in m.get("plain_events", [])]
        self.typed = {e["type"]: kebab(e["type"]) for e in m.get("events", [])}
        self.windows = set(m.get("windows", []))
        # Where each listed event goes; None for every window.
        self.targets = {e["name"]: e.get("target") for e in m.get("plain_events", [])}
        self.targets.update({kebab(e["type"]): e.get("target") for e in m.get("events", [])})
        self.targets = {name: (None if target in (None, "all") else target) for name, target in self.targets.items()}
        # The generated names the code uses for a listed event.
        self.constants = {name.replace("-", "_").upper(): name for name in self.plain}
        self.registry = {
            "plainEvents": {camel(name): name for name in self.plain},
            "events": {type_name[:1].lower() + type_name[1:]: name for type_name, name in self.typed.items()},
        }


class Seen:
    """Where each event name is emitted or listened for, with the window it goes to or is
    heard in (None: every window, or any)."""

    def __init__(self):
        self.emitted = {}
        self.listened = {}

    def emit(self, name, where, window=EVERY_WINDOW):
        self.emitted.setdefault(name, []).append((where, window))

    def listen(self, name, where, window=EVERY_WINDOW):
        self.listened.setdefault(name, []).append((where, window))


def read(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        return f.read()


def native_call(func, args, strings, constants, manifest):
    """The event names the call gives and the window it names (None when it names none)."""
    def values(arg):
        found = [strings[int(s)] for s in STRING.findall(arg)]
        found += [constants[c] for c in re.findall(r"\b[A-Z][A-Z0-9_]*\b", BLANKED.sub(" ", arg)) if c in constants]
        return [v for v in found if EVENT_NAME.match(v)]

    if func not in NAME_AT:
        return [v for v in values(args) if looks_like_event(v)], None
    window = CAPSULE if func in TO_CAPSULE else None
    for index, arg in enumerate(split_arguments(args)):
        found = values(arg)
        if found and all(v in manifest.windows for v in found):
            window = found[0]
        elif index >= NAME_AT[func]:
            return [v for v in found if v not in manifest.windows], window
    return [], window


def scan_native(root, manifest, native_emits, native_listens):
    files = [(p, *lex(read(p), True)) for p in walk(root, "src", NATIVE_SUFFIXES)]
    constants = dict(manifest.constants)
    for _, code, strings in files:
        for m in NATIVE_CONSTANT.finditer(code):
            value = strings[int(m.group(2))]
            if EVENT_NAME.match(value):
                constants.setdefault(m.group(1), value)
    typed_call = re.compile(r"\b(" + "|".join(map(re.escape, manifest.typed)) + r")\s*::\s*\w+\s*\(") if manifest.typed else None
    typed_home = os.path.join(root, "src", "bridge", "typed_events")
    for path, code, strings in files:
        rel = os.path.relpath(path, root)
        for m in NATIVE_CALL.finditer(code):
            args = call_arguments(code, m.end() - 1)
            where = f"{rel}:{line_of(code, m.start())}"
            if m.group(1).startswith("listen"):
                for name in native_call(m.group(1), args, strings, constants, manifest)[0]:
                    native_listens(name, where)
                continue
            names, window = native_call(m.group(1), args, strings, constants, manifest)
            for name in names:
                native_emits(name, where, window or manifest.targets.get(name))
        if typed_call and not path.startswith(typed_home):
            for m in typed_call.finditer(code):
                name = manifest.typed[m.group(1)]
                native_emits(name, f"{rel}:{line_of(code, m.start())}", manifest.targets.get(name))


def generated_client(root, path):
    return os.path.commonpath([path, os.path.join(root, "web", "src", "shared", "ipc")]) == os.path.join(
        root, "web", "src", "shared", "ipc")


def page_test(path):
    name = os.path.basename(path)
    return ".test." in name or ".spec." in name


def scan_pages(root, manifest, page_emits, page_listens):
    skip = lambda p: page_test(p) or generated_client(root, p)
    files = [(p, *lex(read(p), False)) for p in walk(root, os.path.join("web", "src"), PAGE_SUFFIXES, skip)]
    constants = {}
    for _, code, strings in files:
        for m in PAGE_CONSTANT.finditer(code):
            constants.setdefault(m.group(1), strings[int(m.group(2))])
    for path, code, strings in files:
        rel = os.path.relpath(path, root)
        page = os.path.relpath(path, os.path.join(root, "web", "src")).split(os.sep)[0]
        window = PAGE_WINDOWS.get(page)
        registries = set()
        for m in REGISTRY_IMPORT.finditer(code):
            if strings[int(m.group(2))].endswith("ipc/events"):
                registries |= {part.strip().split(" as ")[0] for part in m.group(1).split(",")}
        for m in REGISTRY_USE.finditer(code):
            registry, key, member = m.groups()
            if registry not in registries:
                continue
            name = manifest.registry[registry].get(key)
            if name is None:
                continue
            where = f"{rel}:{line_of(code, m.start())}"
            if member == "emit":
                page_emits(name, where)
            else:
                page_listens(name, where, window)
        for m in PAGE_CALL.finditer(code):
            kind, argument = m.groups()
            literal = STRING.fullmatch(argument)
            name = strings[int(literal.group(1))] if literal else constants.get(argument)
            if name is None or not EVENT_NAME.match(name):
                continue
            where = f"{rel}:{line_of(code, m.start())}"
            if kind == "emit":
                page_emits(name, where)
            else:
                page_listens(name, where, window)


def places(found):
    return ", ".join(where for where, _ in found)


def unreached(ends, others):
    """Each window of one window's senders (or listeners) that none of the other side
    reaches, with its own entries."""
    for window in sorted({w for _, w in ends if w is not EVERY_WINDOW}):
        if not any(other in (EVERY_WINDOW, window) for _, other in others):
            yield window, [end for end in ends if end[1] == window]


def check(root):
    """The faults found, one text each."""
    manifest = Manifest(os.path.join(root, "src", "bridge", "commands.json"))
    native, pages = Seen(), Seen()
    scan_native(root, manifest, native.emit, native.listen)
    scan_pages(root, manifest, pages.emit, pages.listen)
    faults = []
    for name in sorted(native.emitted):
        emits, hears = native.emitted[name], pages.listened.get(name, [])
        if not hears and name not in native.listened:
            faults.append(f"{name}: emitted by the native core ({places(emits)}) "
                          "but no page or native code listens for it")
        elif name not in native.listened:
            for window, sent in unreached(emits, hears):
                faults.append(f"{name}: emitted to the {window} window ({places(sent)}) "
                              f"but only pages of other windows listen for it ({places(hears)})")
    for name in sorted(pages.listened):
        hears, emits = pages.listened[name], native.emitted.get(name, [])
        if not emits and name not in pages.emitted:
            faults.append(f"{name}: a page listens for it ({places(hears)}) but nothing emits it")
        elif name not in pages.emitted:
            for window, heard in unreached(hears, emits):
                faults.append(f"{name}: the {window} page listens for it ({places(heard)}) "
                              f"but it is emitted only to other windows ({places(emits)})")
    for name in manifest.plain + list(manifest.typed.values()):
        if name not in native.emitted and name not in pages.emitted and name not in pages.listened:
            faults.append(f"{name}: listed in src/bridge/commands.json but nothing emits it")
    return faults


def main(argv):
    if len(argv) != 2:
        print(__doc__.strip().splitlines()[2], file=sys.stderr)
        return 2
    faults = check(argv[1])
    for fault in faults:
        print(fault)
    return 1 if faults else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))

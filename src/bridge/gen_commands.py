#!/usr/bin/env python3
"""Writes the command dispatch table (C++) and the pages' command client (TypeScript)
from commands.json, the one list of the commands the pages may invoke.

  gen_commands.py --cpp OUT_DIR        command_id.hpp, command_table.cpp and answer_codes.hpp (build time)
  gen_commands.py --ts OUT_DIR         commands.ts, events.ts, types.ts, settings.ts, codes.ts (committed)

A command that refuses with a code names its set of codes ("errors"); a record that carries a
code names its set in its TypeScript shape. The native constants and the pages' union type of
a set are both written from the manifest's one list.
  gen_commands.py --check-ts OUT_DIR   fails when the committed TypeScript is stale
"""
import argparse
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
MANIFEST = os.path.join(HERE, "commands.json")
BANNER = "Generated from src/bridge/commands.json by src/bridge/gen_commands.py. Do not edit."

PRIMITIVES = {
    "bool": "boolean", "text": "string", "u8": "number", "u16": "number", "u32": "number",
    "u64": "number", "i64": "number", "f32": "number", "f64": "number", "size": "number",
    "JSON": "unknown", "empty": "null",
}
KINDS = ("unit", "plain", "fallible")
# How a setter turns the stored value into its argument; absent: the value as it is.
SETTING_VALUES = {
    # The page's "Default" entry (or no choice) is the system default device.
    "device": ('(value: string | null | undefined) => (value === "Default" || value === null || value === undefined'
               ' ? "default" : value)'),
}
SETTER_NAME = re.compile(r"change_[a-z0-9_]+_setting")
# A code as the pages compare it: lower camel, kebab or snake case.
CODE = re.compile(r"[a-z][a-zA-Z0-9]*([-_][a-z0-9]+)*")
# A set a command refuses with ends in Error; a set a record's field carries ends in Code.
SET_NAME = re.compile(r"[A-Z][A-Za-z0-9]*(Error|Code)")
# What a refusal puts before its code ("hotkey:" in "hotkey:in-use").
PREFIX = re.compile(r"[a-z]+(-[a-z]+)*:")


class ManifestError(Exception):
    pass


def camel(snake):
    head, *rest = snake.split("_")
    return head + "".join(part[:1].upper() + part[1:] for part in rest)


def kebab(pascal):
    return re.sub(r"(?<!^)([A-Z])", r"-\1", pascal).lower()


def lower_camel(pascal):
    return pascal[:1].lower() + pascal[1:]


def parse_type(text, named):
    """Checks a type of the manifest's notation: T?, [T], a primitive or a named type."""
    if text.endswith("?"):
        return parse_type(text[:-1], named)
    if text.startswith("[") and text.endswith("]"):
        return parse_type(text[1:-1], named)
    if text in PRIMITIVES:
        return text
    if text not in named:
        raise ManifestError(f"unknown type {text!r}")
    return text


def ts_type(text):
    if text.endswith("?"):
        return f"{ts_type(text[:-1])} | null"
    if text.startswith("[") and text.endswith("]"):
        inner = ts_type(text[1:-1])
        return f"({inner})[]" if "|" in inner else f"{inner}[]"
    if text in PRIMITIVES:
        return PRIMITIVES[text]
    return f"T.{text}"


def check_setter(c, seen_keys):
    """A setter names the one setting it changes; every change_*_setting command is one."""
    name = c["name"]
    key = c.get("setting")
    if key is None:
        if SETTER_NAME.fullmatch(name):
            raise ManifestError(f"{name}: a setter must name its setting")
        if "setting_value" in c or "store_row" in c:
            raise ManifestError(f"{name}: setting_value and store_row belong to setters")
        return
    if not re.fullmatch(r"[a-z][a-z0-9]*(_[a-z0-9]+)*", key) or key in seen_keys:
        raise ManifestError(f"{name}: bad or repeated setting {key!r}")
    seen_keys.add(key)
    if len(c["args"]) != 1 or c["kind"] != "fallible":
        raise ManifestError(f"{name}: a setter takes the one value and answers an envelope")
    if c.get("setting_value", None) not in (None, *SETTING_VALUES):
        raise ManifestError(f"{name}: unknown setting_value {c['setting_value']!r}")
    if c.get("store_row", True) not in (True, False):
        raise ManifestError(f"{name}: store_row is true or false")


def snake(name):
    """TooLarge, tooLarge or too-large: too_large."""
    return re.sub(r"(?<!^)([A-Z])", r"_\1", name).replace("-", "_").lower()


def ts_names(ts):
    """The names a TypeScript shape mentions."""
    return set(re.findall(r"[A-Za-z0-9_]+", ts))


def carried_sets(m):
    """The sets of codes the records' TypeScript shapes name, in name order."""
    names = set().union(*(ts_names(t.get("ts", "")) for t in m["types"].values()))
    return sorted(set_name for set_name in m.get("errors", {}) if set_name in names)


def check_errors(m):
    """Every set of codes is well formed and answered by a fallible command or carried by a record."""
    sets = m.get("errors", {})
    for set_name, e in sets.items():
        if not SET_NAME.fullmatch(set_name):
            raise ManifestError(f"bad error set name {set_name!r}")
        codes = e["codes"]
        if not codes or len(set(codes)) != len(codes) or not all(CODE.fullmatch(c) for c in codes):
            raise ManifestError(f"{set_name}: codes must be distinct names in lower camel, kebab or snake case")
        if len({snake(c) for c in codes}) != len(codes):
            raise ManifestError(f"{set_name}: two codes make the same constant")
        if "prefix" in e:
            if not PREFIX.fullmatch(e["prefix"]):
                raise ManifestError(f"{set_name}: a prefix is a lower-case word and a colon")
            if any(snake(c) == "prefix" for c in codes):
                raise ManifestError(f"{set_name}: a code makes the same constant as the prefix")
    carried = set(carried_sets(m))
    answered = set()
    for c in m["commands"]:
        if "errors" not in c:
            continue
        if c["errors"] not in sets:
            raise ManifestError(f"{c['name']}: unknown error set {c['errors']!r}")
        if not c["errors"].endswith("Error"):
            raise ManifestError(f"{c['name']}: a command refuses with a set named ...Error")
        if c["kind"] != "fallible":
            raise ManifestError(f"{c['name']}: only fallible commands refuse with a code")
        answered.add(c["errors"])
    for set_name in sets:
        if set_name not in answered | carried:
            raise ManifestError(f"error set {set_name} is answered by no command and carried by no record")
        if set_name not in answered and not set_name.endswith("Code"):
            raise ManifestError(f"{set_name}: a set only a record carries is named ...Code")


def load(path=MANIFEST):
    with open(path, encoding="utf-8") as f:
        m = json.load(f)
    windows = m["windows"]
    named = m["types"]
    for type_name, t in named.items():
        # A page must never have to cast an answer into its shape.
        if not t.get("ts"):
            raise ManifestError(f"type {type_name} has no TypeScript shape")
    seen = set()
    settings_keys = set()
    for c in m["commands"]:
        name = c["name"]
        if not re.fullmatch(r"[a-z][a-z0-9]*(_[a-z0-9]+)*", name) or not 9 <= len(name) <= 42:
            raise ManifestError(f"bad command name {name!r}")
        if name in seen:
            raise ManifestError(f"command {name} listed twice")
        seen.add(name)
        if c["kind"] not in KINDS:
            raise ManifestError(f"{name}: kind {c['kind']!r}")
        if (c["kind"] == "unit") != ("answer" not in c):
            raise ManifestError(f"{name}: unit commands and only they have no answer")
        if "answer" in c:
            parse_type(c["answer"], named)
        arg_names = set()
        for arg_name, arg_type in c["args"]:
            if not re.fullmatch(r"[a-z][a-z0-9]*(_[a-z0-9]+)*", arg_name) or arg_name in arg_names:
                raise ManifestError(f"{name}: bad argument {arg_name!r}")
            arg_names.add(arg_name)
            parse_type(arg_type, named)
        if c.get("direct") and c["kind"] != "fallible":
            raise ManifestError(f"{name}: only fallible commands are invoked directly")
        for w in c.get("windows", windows):
            if w not in windows:
                raise ManifestError(f"{name}: unknown window {w}")
        check_setter(c, settings_keys)
    typed_names = {kebab(e["type"]) for e in m["events"]}
    for e in m["events"]:
        if e["type"] not in named:
            raise ManifestError(f"event type {e['type']} not in types")
        if e["target"] != "all" and e["target"] not in windows:
            raise ManifestError(f"event {e['type']}: unknown target")
    plain_names = set()
    for e in m.get("plain_events", []):
        name = e["name"]
        if not re.fullmatch(r"[a-z]+(-[a-z]+)*", name):
            raise ManifestError(f"bad event name {name!r}")
        if name in plain_names or name in typed_names:
            raise ManifestError(f"event {name} listed twice")
        plain_names.add(name)
        if e["target"] != "all" and e["target"] not in windows:
            raise ManifestError(f"event {name}: unknown target")
        parse_type(e["payload"], named)
    check_errors(m)
    return m


def cpp_string(s):
    return json.dumps(s, ensure_ascii=False)


def constant(kebab_name):
    return kebab_name.replace("-", "_").upper()


def gen_cpp_header(m):
    ids = "\n".join(f"  {c['name']}," for c in m["commands"])
    plain = m.get("plain_events", [])
    names = "\n".join(f"inline constexpr std::string_view {constant(e['name'])} = {cpp_string(e['name'])};" for e in plain)
    return f"""// {BANNER}
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace bridge {{

// One per command the pages may invoke, in catalogue order; the enumerators are the
// wire names.
enum class CommandId : std::uint16_t {{
{ids}
}};

inline constexpr std::size_t COMMAND_COUNT = {len(m["commands"])};
inline constexpr std::size_t TYPED_EVENT_COUNT = {len(m["events"])};
inline constexpr std::size_t PLAIN_EVENT_COUNT = {len(plain)};

// The wire names of the events whose payload has no named type, shared with the pages.
namespace event_names {{

{names}

}}  // namespace event_names

}}  // namespace bridge
"""


def set_users(m, set_name):
    """Who answers a set: its commands, or the records that carry it."""
    commands = [c["name"] for c in m["commands"] if c.get("errors") == set_name]
    if commands:
        return "Answered by " + ", ".join(commands) + "."
    records = [name for name, t in sorted(m["types"].items()) if set_name in ts_names(t["ts"])]
    return "Carried by " + ", ".join(records) + "."


def set_doc(m, set_name, e):
    prefix = f" Refused as {e['prefix']}<code>." if "prefix" in e else ""
    return set_users(m, set_name) + prefix + (f" {e['doc']}" if e.get("doc") else "")


def gen_cpp_codes(m):
    blocks = []
    for set_name, e in sorted(m.get("errors", {}).items()):
        lines = [f"// {set_doc(m, set_name, e)}", f"namespace {snake(set_name)} {{", ""]
        if "prefix" in e:
            lines.append(f"inline constexpr std::string_view PREFIX = {cpp_string(e['prefix'])};")
        for code in e["codes"]:
            lines.append(f"inline constexpr std::string_view {snake(code).upper()} = {cpp_string(code)};")
        lines.append("")
        lines.append(f"}}  // namespace {snake(set_name)}")
        blocks.append("\n".join(lines))
    body = "\n\n".join(blocks)
    return f"""// {BANNER}
#pragma once
#include <string_view>

// The codes a command refuses with or a record carries, shared with the pages: one
// namespace per set.
namespace bridge::codes {{

{body}

}}  // namespace bridge::codes
"""


def gen_ts_codes(m):
    out = [f"// {BANNER}", "// The codes a command refuses with or a record carries, shared with the native core.", ""]
    for set_name, e in sorted(m.get("errors", {}).items()):
        listed = ", ".join(json.dumps(code) for code in e["codes"])
        out.append(f"/** {set_doc(m, set_name, e)} */")
        # HotkeyWarningCode: HOTKEY_WARNING_CODES; DataExportError: DATA_EXPORT_ERROR_CODES.
        listing = snake(set_name).upper() + ("S" if set_name.endswith("Code") else "_CODES")
        if "prefix" in e:
            out.append(f"export const {snake(set_name).upper()}_PREFIX = {json.dumps(e['prefix'])};")
        out.append(f"export const {listing} = [{listed}] as const;")
        out.append(f"export type {set_name} = (typeof {listing})[number];")
        out.append("")
    return "\n".join(out)


def gen_cpp_source(m):
    windows = m["windows"]
    lines = [f"// {BANNER}", '#include <algorithm>', '#include <array>', '',
             '#include "bridge/command_spec.hpp"', '', 'namespace bridge {', 'namespace {', '']
    for c in m["commands"]:
        if not c["args"]:
            continue
        rows = []
        for arg_name, arg_type in c["args"]:
            optional = "true" if arg_type.endswith("?") else "false"
            rows.append(f"    {{{cpp_string(arg_name)}, {cpp_string(camel(arg_name))}, {cpp_string(arg_type)}, {optional}}},")
        lines.append(f"constexpr ArgSpec ARGS_{c['name']}[] = {{")
        lines.extend(rows)
        lines.append("};")
    lines.append("")
    lines.append(f"constexpr std::array<CommandSpec, {len(m['commands'])}> CATALOGUE = {{{{")
    kind_names = {"unit": "AnswerKind::Unit", "plain": "AnswerKind::Plain", "fallible": "AnswerKind::Fallible"}
    for c in m["commands"]:
        args = f"ARGS_{c['name']}" if c["args"] else "{}"
        mask = 0
        if c.get("direct") and c["kind"] != "fallible":
            raise ManifestError(f"{name}: only fallible commands are invoked directly")
        for w in c.get("windows", windows):
            mask |= 1 << windows.index(w)
        lines.append(
            f"    {{CommandId::{c['name']}, {cpp_string(c['name'])}, {args}, {kind_names[c['kind']]}, "
            f"{cpp_string(c.get('answer', ''))}, {'true' if c.get('async') else 'false'}, {mask}, {c['owner']},\n"
            f"     {cpp_string(c.get('setting', ''))}, {cpp_string(c.get('doc', ''))}}},")
    lines.append("}};")
    lines.append("")
    by_name = sorted(range(len(m["commands"])), key=lambda i: m["commands"][i]["name"].encode())
    lines.append(f"// Indices into CATALOGUE in ascending byte order of the names.")
    lines.append(f"constexpr std::array<std::uint16_t, {len(by_name)}> BY_NAME = {{{{")
    for i in range(0, len(by_name), 16):
        lines.append("    " + ", ".join(str(x) for x in by_name[i:i + 16]) + ",")
    lines.append("}};")
    lines.append("")
    lines.append(f"constexpr std::array<std::string_view, {len(windows)}> WINDOWS = {{{{")
    lines.append("    " + ", ".join(cpp_string(w) for w in windows) + ",")
    lines.append("}};")
    lines.append("")
    lines.append(f"constexpr std::array<TypedEventSpec, {len(m['events'])}> TYPED_EVENTS = {{{{")
    for e in m["events"]:
        target = "{}" if e["target"] == "all" else cpp_string(e["target"])
        lines.append(f"    {{{cpp_string(e['type'])}, {cpp_string(kebab(e['type']))}, {target}}},")
    lines.append("}};")
    lines.append("")
    lines.append("}  // namespace")
    lines.append("""
std::span<const CommandSpec> command_catalogue() {
  return CATALOGUE;
}

const CommandSpec& command_spec(CommandId id) {
  return CATALOGUE[static_cast<std::size_t>(id)];
}

const CommandSpec* find_command(std::string_view name) {
  auto it = std::lower_bound(BY_NAME.begin(), BY_NAME.end(), name,
                             [](std::uint16_t i, std::string_view n) { return CATALOGUE[i].name < n; });
  if (it == BY_NAME.end() || CATALOGUE[*it].name != name) return nullptr;
  return &CATALOGUE[*it];
}

std::span<const std::string_view> window_labels() {
  return WINDOWS;
}

std::span<const TypedEventSpec> typed_events() {
  return TYPED_EVENTS;
}

}  // namespace bridge""")
    return "\n".join(lines) + "\n"


def gen_ts_types(m):
    out = [f"// {BANNER}", "// Named types the commands and typed events carry."]
    carried = carried_sets(m)
    if carried:
        out.append(f'import type {{ {", ".join(carried)} }} from "./codes";')
    out.append("")
    for name, t in sorted(m["types"].items()):
        if t.get("doc"):
            out.append(f"/** {t['doc']} */")
        out.append(f"export type {name} = {t['ts']};")
    return "\n".join(out) + "\n"


def ts_signature(c):
    """The method's parameter list and the invoke's argument object (empty without arguments)."""
    params = ", ".join(f"{camel(a)}: {ts_type(t)}" for a, t in c["args"])
    call_args = ", { " + ", ".join(camel(a) for a, _ in c["args"]) + " }" if c["args"] else ""
    return params, call_args


def gen_ts_commands(m):
    out = [f"// {BANNER}",
           'import { invoke } from "../bridge/ipc";',
           'import type * as T from "./types";',
           "",
           "/** The answer envelope of a fallible command. */",
           'export type Result<T, E = string> = { status: "ok"; data: T } | { status: "error"; error: E };',
           "",
           "// The native core's error value comes back as a value; a script error object (a",
           "// failure of the bridge itself) is thrown on.",
           "async function fallible<T>(cmd: string, args?: Record<string, unknown>): Promise<Result<T>> {",
           "  try {",
           '    return { status: "ok", data: await invoke<T>(cmd, args) };',
           "  } catch (error) {",
           "    if (error instanceof Error) {",
           "      throw error;",
           "    }",
           '    return { status: "error", error: error as string };',
           "  }",
           "}",
           "",
           "export const commands = {"]
    for c in m["commands"]:
        params, call_args = ts_signature(c)
        method = camel(c["name"])
        if c["kind"] == "unit":
            out.append(f"  async {method}({params}): Promise<void> {{")
            out.append(f'    await invoke<null>("{c["name"]}"{call_args});')
        elif c["kind"] == "plain":
            t = ts_type(c["answer"])
            out.append(f"  {method}({params}): Promise<{t}> {{")
            out.append(f'    return invoke<{t}>("{c["name"]}"{call_args});')
        else:
            t = ts_type(c["answer"])
            out.append(f"  {method}({params}): Promise<Result<{t}>> {{")
            out.append(f'    return fallible<{t}>("{c["name"]}"{call_args});')
        out.append("  },")
    out.append("};")
    out.append("")
    out.append("/**")
    out.append(" * Commands the data-export screen invokes by wire name without the envelope: a")
    out.append(" * rejection carries the native error value (its code) as is.")
    out.append(" */")
    out.append("export const directInvokes = {")
    for c in m["commands"]:
        if not c.get("direct"):
            continue
        params, call_args = ts_signature(c)
        t = ts_type(c["answer"])
        out.append(f"  {camel(c['name'])}({params}): Promise<{t}> {{")
        out.append(f'    return invoke<{t}>("{c["name"]}"{call_args});')
        out.append("  },")
    out.append("};")
    out.append("")
    out.append("export type AnswerKind = \"unit\" | \"plain\" | \"fallible\";")
    out.append("")
    out.append("/** The catalogue as data: wire name, argument keys, answer kind, asynchronous flag, windows. */")
    out.append("export const CATALOGUE: readonly {")
    out.append("  name: string;")
    out.append("  keys: readonly string[];")
    out.append("  kind: AnswerKind;")
    out.append("  async: boolean;")
    out.append("  windows: readonly string[];")
    out.append("}[] = [")
    for c in m["commands"]:
        keys = ", ".join(json.dumps(camel(a)) for a, _ in c["args"])
        wins = ", ".join(json.dumps(w) for w in c.get("windows", m["windows"]))
        out.append(f'  {{ name: "{c["name"]}", keys: [{keys}], kind: "{c["kind"]}", async: {str(bool(c.get("async"))).lower()}, windows: [{wins}] }},')
    out.append("];")
    return "\n".join(out) + "\n"


def gen_ts_events(m):
    out = [f"// {BANNER}",
           'import { emit, listen, once, type EventHandler, type UnlistenFn } from "../services/event";',
           'import type * as T from "./types";',
           "",
           "export interface TypedEvent<P> {",
           "  readonly name: string;",
           "  listen(handler: EventHandler<P>): Promise<UnlistenFn>;",
           "  once(handler: EventHandler<P>): Promise<UnlistenFn>;",
           "  emit(payload: P): Promise<void>;",
           "}",
           "",
           "function typed<P>(name: string): TypedEvent<P> {",
           "  return {",
           "    name,",
           "    listen: (handler) => listen<P>(name, handler),",
           "    once: (handler) => once<P>(name, handler),",
           "    emit: (payload) => emit(name, payload),",
           "  };",
           "}",
           "",
           "/** The typed events, keyed by payload type in lower camel case. */",
           "export const events = {"]
    for e in m["events"]:
        out.append(f'  {lower_camel(e["type"])}: typed<T.{e["type"]}>("{kebab(e["type"])}"),')
    out.append("};")
    out.append("")
    out.append("/** The events the pages know by name rather than by payload type, keyed by name in lower camel case. */")
    out.append("export const plainEvents = {")
    for e in m.get("plain_events", []):
        out.append(f'  {camel(e["name"].replace("-", "_"))}: typed<{ts_type(e["payload"])}>("{e["name"]}"),')
    out.append("};")
    return "\n".join(out) + "\n"


def gen_ts_settings(m):
    out = [f"// {BANNER}",
           'import { commands, type Result } from "./commands";',
           'import type * as T from "./types";',
           "",
           "type Setter = (value: never) => Promise<Result<unknown>>;",
           ""]
    for kind, fn in SETTING_VALUES.items():
        out.append(f"const {camel(kind)}Argument = {fn};")
    out.append("")
    out.append("/** The command that changes each setting the settings store sends. */")
    out.append("export const SETTING_SETTERS = {")
    rows = sorted((c for c in m["commands"] if "setting" in c and c.get("store_row", True)), key=lambda c: c["setting"])
    for c in rows:
        (_, arg_type), = c["args"]
        method = camel(c["name"])
        kind = c.get("setting_value")
        if kind:
            out.append(f"  {c['setting']}: (value: string | null) => commands.{method}({camel(kind)}Argument(value)),")
        elif arg_type.endswith("?"):
            # The stored value may be absent; the command reads null as absent.
            out.append(f"  {c['setting']}: (value: {ts_type(arg_type)} | undefined) => commands.{method}(value ?? null),")
        else:
            out.append(f"  {c['setting']}: (value: {ts_type(arg_type)}) => commands.{method}(value),")
    out.append("} satisfies { [K in keyof T.AppSettings]?: Setter };")
    return "\n".join(out) + "\n"


def write_if_changed(path, text):
    try:
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def ts_files(m):
    return {"types.ts": gen_ts_types(m), "commands.ts": gen_ts_commands(m), "events.ts": gen_ts_events(m),
            "settings.ts": gen_ts_settings(m), "codes.ts": gen_ts_codes(m)}


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--manifest", default=MANIFEST)
    p.add_argument("--cpp")
    p.add_argument("--ts")
    p.add_argument("--check-ts")
    a = p.parse_args()
    try:
        m = load(a.manifest)
    except (ManifestError, KeyError, ValueError) as e:
        print(f"commands.json: {e}", file=sys.stderr)
        return 1
    if a.cpp:
        os.makedirs(os.path.join(a.cpp, "bridge"), exist_ok=True)
        write_if_changed(os.path.join(a.cpp, "bridge", "command_id.hpp"), gen_cpp_header(m))
        write_if_changed(os.path.join(a.cpp, "bridge", "command_table.cpp"), gen_cpp_source(m))
        write_if_changed(os.path.join(a.cpp, "bridge", "answer_codes.hpp"), gen_cpp_codes(m))
    if a.ts:
        os.makedirs(a.ts, exist_ok=True)
        for name, text in ts_files(m).items():
            write_if_changed(os.path.join(a.ts, name), text)
    if a.check_ts:
        stale = []
        for name, text in ts_files(m).items():
            try:
                with open(os.path.join(a.check_ts, name), encoding="utf-8") as f:
                    if f.read() != text:
                        stale.append(name)
            except FileNotFoundError:
                stale.append(name)
        if stale:
            print("stale generated client: " + ", ".join(stale) +
                  " (run: python3 src/bridge/gen_commands.py --ts web/src/shared/ipc)", file=sys.stderr)
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())

#!/usr/bin/env python3
"""Writes the breed personality table for both sides from personality.json, its one source.

  gen_personality.py --cpp OUT_DIR        roam/brain/personality_document.cpp: the document
                                          as the executable embeds it (build time)
  gen_personality.py --ts OUT_DIR         personality_table.ts: the pages' constant (committed)
  gen_personality.py --check-ts OUT_DIR   fails when the committed TypeScript is stale

The native side reads the embedded document itself at run time, so a damaged entry there
behaves as the pages' reader expects (skipped); this script only refuses a source that is
not the table at all.
"""
import argparse
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.join(HERE, "personality.json")
TRAITS = ("energy", "sleep", "play", "curious", "affection", "groom")
TS_FILE = "personality_table.ts"
BANNER = "Generated from src/roam/brain/personality.json by src/roam/brain/gen_personality.py. Do not edit."


def load():
    with open(SOURCE, encoding="utf-8") as f:
        text = f.read()
    doc = json.loads(text)
    if not isinstance(doc.get("default"), dict) or not isinstance(doc.get("pets"), dict):
        sys.exit("personality.json needs a default record and a pets object")
    return text, doc


def cpp_source(text):
    # A raw string whose delimiter cannot occur in JSON text.
    if ')mirn"' in text:
        sys.exit("personality.json holds the raw-string delimiter")
    return (f"// {BANNER}\n"
            '#include "roam/brain/personality.hpp"\n\n'
            "namespace roam::brain {\n\n"
            "std::string_view personality_document() {\n"
            f'  static constexpr std::string_view DOCUMENT = R"mirn({text})mirn";\n'
            "  return DOCUMENT;\n}\n\n"
            "}  // namespace roam::brain\n")


def ts_record(record):
    return "{ " + ", ".join(f"{t}: {json.dumps(record[t])}" for t in TRAITS if t in record) + " }"


def ts_source(doc):
    lines = [f"// {BANNER}", "",
             "// A breed's traits as the table gives them; the reader checks and clamps them.",
             "export interface PersonalityEntry {",
             *[f"  {t}?: unknown;" for t in TRAITS],
             "}", "",
             "export interface PersonalityTable {",
             "  default: PersonalityEntry;",
             "  pets: Record<string, PersonalityEntry>;",
             "}", "",
             "export const PERSONALITY_TABLE: PersonalityTable = {",
             f"  default: {ts_record(doc['default'])},",
             "  pets: {"]
    for breed, record in doc["pets"].items():
        lines.append(f"    {breed}: {ts_record(record)},")
    lines += ["  },", "};", ""]
    return "\n".join(lines)


def write_if_changed(path, text):
    if os.path.exists(path):
        with open(path, encoding="utf-8") as f:
            if f.read() == text:
                return
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--cpp")
    p.add_argument("--ts")
    p.add_argument("--check-ts")
    a = p.parse_args()
    text, doc = load()
    if a.cpp:
        write_if_changed(os.path.join(a.cpp, "roam", "brain", "personality_document.cpp"), cpp_source(text))
    if a.ts:
        write_if_changed(os.path.join(a.ts, TS_FILE), ts_source(doc))
    if a.check_ts:
        path = os.path.join(a.check_ts, TS_FILE)
        current = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if current != ts_source(doc):
            sys.exit(f"{path} is stale: run src/roam/brain/gen_personality.py --ts {a.check_ts}")


if __name__ == "__main__":
    main()

#!/usr/bin/env python3
"""Writes the capsule's notice table from the native notice texts, its one source.

The capsule recognises a notice by fixed pieces of its Thai text. Each native notice that
should move the buddy carries a note on the line before its constant, e.g.

  // capsule: face oops "ไม่สำเร็จ", kind oops "ถอดไม่สำเร็จ"
  // capsule: face wink begins "คัดลอก"

naming the buddy's face (and the notice moves' kind) and the piece of the text that shows
it. The page matches pieces, not whole texts, so a text with a placeholder or one the page
has not seen yet is still recognised. The script refuses a piece its notice does not hold,
and a notice the written table would read differently from its note (a rewording that
picks up another row's piece first), so a rewording touches only the notice's own file.

  gen_notice_table.py --ts OUT_DIR         noticeTable.ts: the capsule's table (committed)
  gen_notice_table.py --check-ts OUT_DIR   fails when the committed table is stale
  gen_notice_table.py ... --src DIR        reads the notes under DIR (default: src/)
"""
import argparse
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
TS_FILE = "noticeTable.ts"
BANNER = "Generated from the capsule notes on the native notice texts by scripts/gen_notice_table.py. Do not edit."
# The first matching row wins, so the order of the faces is the page's priority.
FACES = ("secure", "wink", "oops", "huh", "sleepy", "yay")
KINDS = ("huh", "oops")

NOTE = re.compile(r"^\s*// capsule: (.*)$")
CLAUSE = re.compile(r'^(face|kind) (\w+)( begins)? "([^"]+)"$')
CONSTANT = re.compile(r'inline constexpr [\w:<>*\s]+?\b([A-Z][A-Z0-9_]*) =((?:\s*"(?:[^"\\]|\\.)*")+)\s*;')
LITERAL = re.compile(r'"((?:[^"\\]|\\.)*)"')


class Notice:
    def __init__(self, where, name, text):
        self.where, self.name, self.text = where, name, text
        self.face = None  # (face, begins, piece)
        self.kind = None  # (kind, piece)


def parse_note(where, note, notice):
    for clause in note.split(", "):
        m = CLAUSE.match(clause.strip())
        if not m:
            sys.exit(f"{where}: unreadable capsule note clause {clause!r}")
        what, name, begins, piece = m.group(1), m.group(2), bool(m.group(3)), m.group(4)
        if what == "face":
            if name not in FACES:
                sys.exit(f"{where}: unknown face {name!r}")
            notice.face = (name, begins, piece)
            holds = notice.text.startswith(piece) if begins else piece in notice.text
        else:
            if name not in KINDS or begins:
                sys.exit(f"{where}: unknown kind {name!r}" if name not in KINDS else f"{where}: a kind is never matched at the start")
            notice.kind = (name, piece)
            holds = piece in notice.text
        if not holds:
            sys.exit(f"{where}: {notice.name} does not {'begin with' if begins else 'hold'} {piece!r}")


def read_notices(src):
    notices = []
    for folder, dirs, files in os.walk(src):
        dirs.sort()
        for file in sorted(f for f in files if f.endswith(".hpp")):
            path = os.path.join(folder, file)
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if "// capsule:" not in text:
                continue
            lines = text.split("\n")
            for number, line in enumerate(lines):
                note = NOTE.match(line)
                if not note:
                    continue
                where = f"{os.path.relpath(path, src)}:{number + 1}"
                rest = "\n".join(lines[number + 1:])
                constant = CONSTANT.match(rest.lstrip())
                if not constant:
                    sys.exit(f"{where}: a capsule note must stand right above its text constant")
                body = "".join(LITERAL.findall(constant.group(2)))
                if "\\" in body:
                    sys.exit(f"{where}: escapes in a notice text are not read")
                notice = Notice(where, constant.group(1), body)
                parse_note(where, note.group(1), notice)
                notices.append(notice)
    if not notices:
        sys.exit(f"no capsule notes under {src}")
    return notices


def rules_of(notices):
    faces = {}  # face -> (test, [pieces])
    kinds = {}  # kind -> [pieces]
    owner = {}
    for n in notices:
        if n.face:
            face, begins, piece = n.face
            test = "begins" if begins else "contains"
            if faces.setdefault(face, (test, []))[0] != test:
                sys.exit(f"{n.where}: the face {face} is matched both at the start and anywhere")
            if owner.setdefault(("face", piece), face) != face:
                sys.exit(f"{n.where}: {piece!r} already shows the face {owner[('face', piece)]}")
            if piece not in faces[face][1]:
                faces[face][1].append(piece)
        if n.kind:
            kind, piece = n.kind
            if owner.setdefault(("kind", piece), kind) != kind:
                sys.exit(f"{n.where}: {piece!r} already plays the kind {owner[('kind', piece)]}")
            if piece not in kinds.setdefault(kind, []):
                kinds[kind].append(piece)
    expression = [(face, *faces[face]) for face in FACES if face in faces]
    kind_rules = [(kind, kinds[kind]) for kind in KINDS if kind in kinds]
    return expression, kind_rules


# The page's reading of a text (notice.ts), to prove each note holds against the whole table.
def face_of(expression, text):
    for face, test, pieces in expression:
        if any(text.startswith(p) if test == "begins" else p in text for p in pieces):
            return face
    return None


def kind_of(kind_rules, text):
    return next((kind for kind, pieces in kind_rules if any(p in text for p in pieces)), None)


def check_readings(notices, expression, kind_rules):
    for n in notices:
        want_face = n.face[0] if n.face else None
        want_kind = n.kind[0] if n.kind else None
        got_face, got_kind = face_of(expression, n.text), kind_of(kind_rules, n.text)
        if got_face != want_face:
            sys.exit(f"{n.where}: the table shows {n.name} with the face {got_face or 'neutral'}, its note says "
                     f"{want_face or 'none'}")
        if got_kind != want_kind:
            sys.exit(f"{n.where}: the table plays {n.name} as the kind {got_kind or 'none'}, its note says "
                     f"{want_kind or 'none'}")


def ts_list(pieces):
    return "[" + ", ".join('"' + p + '"' for p in pieces) + "]"


def ts_source(expression, kind_rules):
    lines = [f"// {BANNER}",
             'import type { PoseName } from "../../shared/mascot/art";',
             'import type { NoticeKind } from "../../shared/mascot/moves/director";',
             "",
             "/** The buddy's face while a notice or copy card shows; the first matching row wins. */",
             'export const EXPRESSION_RULES: readonly { pose: PoseName; test: "contains" | "begins"; '
             "pieces: readonly string[] }[] = ["]
    for face, test, pieces in expression:
        lines.append(f'  {{ pose: "{face}", test: "{test}", pieces: {ts_list(pieces)} }},')
    lines += ["];", "",
              "/** Which notice moves the director may play for a notice. */",
              "export const KIND_RULES: readonly { kind: NoticeKind; pieces: readonly string[] }[] = ["]
    for kind, pieces in kind_rules:
        lines.append(f'  {{ kind: "{kind}", pieces: {ts_list(pieces)} }},')
    lines += ["];", ""]
    return "\n".join(lines)


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--ts")
    p.add_argument("--check-ts")
    p.add_argument("--src", default=os.path.join(ROOT, "src"))
    a = p.parse_args()
    notices = read_notices(a.src)
    expression, kind_rules = rules_of(notices)
    check_readings(notices, expression, kind_rules)
    source = ts_source(expression, kind_rules)
    if a.ts:
        path = os.path.join(a.ts, TS_FILE)
        current = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if current != source:
            with open(path, "w", encoding="utf-8") as f:
                f.write(source)
    if a.check_ts:
        path = os.path.join(a.check_ts, TS_FILE)
        current = open(path, encoding="utf-8").read() if os.path.exists(path) else None
        if current != source:
            sys.exit(f"{path} is stale: run scripts/gen_notice_table.py --ts {a.check_ts}")


if __name__ == "__main__":
    main()

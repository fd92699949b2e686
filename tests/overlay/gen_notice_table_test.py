#!/usr/bin/env python3
"""The capsule's notice table: what the generator writes from the notes on native texts, and which notes it refuses."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "gen_notice_table.py")

GOOD = """#pragma once
namespace a {
// capsule: face oops "ไม่สำเร็จ", kind oops "ถอดไม่สำเร็จ"
inline constexpr std::string_view FAILED = "ถอดไม่สำเร็จ — ลองใหม่";
// capsule: face wink begins "คัดลอก"
inline constexpr const char* COPIED =
    "คัดลอกไว้แล้ว "
    "กด ⌘V";
// capsule: face secure "รหัสผ่าน"
inline constexpr const char* SECURE = "คัดลอกไว้แล้ว — ช่องรหัสผ่าน";
}
"""


def generate(header):
    with tempfile.TemporaryDirectory() as root:
        src = os.path.join(root, "src", "a")
        os.makedirs(src)
        with open(os.path.join(src, "texts.hpp"), "w", encoding="utf-8") as f:
            f.write(header)
        done = subprocess.run([sys.executable, SCRIPT, "--src", os.path.join(root, "src"), "--ts", root],
                              capture_output=True, text=True)
        table = None
        if done.returncode == 0:
            with open(os.path.join(root, "noticeTable.ts"), encoding="utf-8") as f:
                table = f.read()
        return done.returncode, done.stderr, table


class NoticeTable(unittest.TestCase):
    def test_rows_follow_the_faces_priority_whatever_the_notes_order(self):
        code, err, table = generate(GOOD)
        self.assertEqual(code, 0, err)
        rows = [line.strip() for line in table.splitlines() if line.startswith("  {")]
        self.assertEqual(rows, [
            '{ pose: "secure", test: "contains", pieces: ["รหัสผ่าน"] },',
            '{ pose: "wink", test: "begins", pieces: ["คัดลอก"] },',
            '{ pose: "oops", test: "contains", pieces: ["ไม่สำเร็จ"] },',
            '{ kind: "oops", pieces: ["ถอดไม่สำเร็จ"] },',
        ])

    def test_refused_notes(self):
        rows = [
            ("a piece the text lacks", GOOD.replace('"ถอดไม่สำเร็จ — ลองใหม่"', '"ถอดได้บางส่วน — ลองใหม่"'),
             "does not hold"),
            ("a leading piece inside the text", GOOD.replace('"คัดลอกไว้แล้ว "', '"ผลคัดลอกไว้แล้ว "'),
             "does not begin with"),
            ("a rewording that picks up a higher row's piece",
             GOOD.replace('"ถอดไม่สำเร็จ — ลองใหม่"', '"ถอดไม่สำเร็จ — ช่องรหัสผ่าน"'), "with the face secure"),
            ("a kind the note leaves out", GOOD.replace('"คัดลอกไว้แล้ว "', '"คัดลอกไว้แล้ว ถอดไม่สำเร็จ "'),
             "as the kind oops"),
            ("an unknown face", GOOD.replace("face oops", "face grumpy"), "unknown face"),
            ("a note away from its constant", GOOD.replace('"ไม่สำเร็จ", kind oops "ถอดไม่สำเร็จ"\n',
                                                           '"ไม่สำเร็จ", kind oops "ถอดไม่สำเร็จ"\n// the failure\n'),
             "right above"),
            ("one piece for two faces", GOOD + '// capsule: face huh "ไม่สำเร็จ"\n'
                                               'inline constexpr const char* X = "ไม่สำเร็จ";\n', "already shows"),
            ("no notes at all", "#pragma once\n", "no capsule notes"),
        ]
        for name, header, error in rows:
            with self.subTest(name):
                code, err, _ = generate(header)
                self.assertNotEqual(code, 0)
                self.assertIn(error, err)


if __name__ == "__main__":
    unittest.main()

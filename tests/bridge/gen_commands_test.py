#!/usr/bin/env python3
"""The generator's answer codes and answer types: what it writes from one list, and which manifests it refuses."""
import copy
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "src", "bridge", "gen_commands.py")

BASE = {
    "windows": ["main"],
    "commands": [
        {"name": "save_the_thing", "args": [], "kind": "fallible", "answer": "empty", "errors": "ThingError", "owner": 1},
        {"name": "play_the_sound", "args": [], "kind": "unit", "owner": 1},
    ],
    "errors": {"ThingError": {"owner": 1, "codes": ["tooLarge", "in-use", "pet_limit"]}},
    "types": {},
    "events": [],
}


def generate(manifest):
    with tempfile.TemporaryDirectory() as out:
        path = os.path.join(out, "commands.json")
        with open(path, "w", encoding="utf-8") as f:
            json.dump(manifest, f)
        done = subprocess.run([sys.executable, SCRIPT, "--manifest", path, "--cpp", out, "--ts", out],
                              capture_output=True, text=True)
        files = {}
        if done.returncode == 0:
            for name in ("bridge/answer_codes.hpp", "codes.ts", "types.ts"):
                with open(os.path.join(out, name), encoding="utf-8") as f:
                    files[name] = f.read()
        return done.returncode, done.stderr, files


class AnswerCodes(unittest.TestCase):
    def test_one_list_makes_both_sides(self):
        code, err, files = generate(BASE)
        self.assertEqual(code, 0, err)
        self.assertIn('inline constexpr std::string_view TOO_LARGE = "tooLarge";', files["bridge/answer_codes.hpp"])
        self.assertIn('inline constexpr std::string_view IN_USE = "in-use";', files["bridge/answer_codes.hpp"])
        self.assertIn("namespace thing_error {", files["bridge/answer_codes.hpp"])
        self.assertIn('inline constexpr std::string_view PET_LIMIT = "pet_limit";', files["bridge/answer_codes.hpp"])
        self.assertIn('export const THING_ERROR_CODES = ["tooLarge", "in-use", "pet_limit"] as const;', files["codes.ts"])
        self.assertIn("export type ThingError = (typeof THING_ERROR_CODES)[number];", files["codes.ts"])

    def test_a_record_carries_a_set_and_a_refusal_its_prefix(self):
        m = copy.deepcopy(BASE)
        m["errors"]["ThingError"]["prefix"] = "thing:"
        m["errors"]["ThingStateCode"] = {"owner": 1, "codes": ["waiting", "done"]}
        m["types"]["Thing"] = {"owner": 1, "ts": "{ state: ThingStateCode | null }"}
        code, err, files = generate(m)
        self.assertEqual(code, 0, err)
        self.assertIn('inline constexpr std::string_view PREFIX = "thing:";', files["bridge/answer_codes.hpp"])
        self.assertIn('export const THING_ERROR_PREFIX = "thing:";', files["codes.ts"])
        self.assertIn("namespace thing_state_code {", files["bridge/answer_codes.hpp"])
        self.assertIn('export const THING_STATE_CODES = ["waiting", "done"] as const;', files["codes.ts"])
        self.assertIn("/** Carried by Thing. */", files["codes.ts"])
        self.assertIn('import type { ThingStateCode } from "./codes";', files["types.ts"])

    def test_refused_manifests(self):
        def with_change(change):
            m = copy.deepcopy(BASE)
            change(m)
            return m

        rows = [
            ("unknown set", lambda m: m["commands"][0].update(errors="OtherError"), "unknown error set"),
            ("set nobody answers", lambda m: m["commands"][0].pop("errors"), "answered by no command"),
            ("codes on a unit command", lambda m: m["commands"][1].update(errors="ThingError"),
             "only fallible commands refuse with a code"),
            ("repeated code", lambda m: m["errors"]["ThingError"].update(codes=["busy", "busy"]), "codes must be"),
            ("code of another form", lambda m: m["errors"]["ThingError"].update(codes=["Too Large"]), "codes must be"),
            ("two codes, one constant", lambda m: m["errors"]["ThingError"].update(codes=["in-use", "inUse"]),
             "same constant"),
            ("set name", lambda m: m["errors"].update(Thing=m["errors"].pop("ThingError")), "bad error set name"),
            ("set only a record carries, named as a refusal",
             lambda m: (m["commands"][0].pop("errors"), m["types"].update(Thing={"owner": 1, "ts": "{ code: ThingError }"})),
             "a set only a record carries is named ...Code"),
            ("command refusing with a record's set",
             lambda m: (m["errors"].update(ThingCode=m["errors"].pop("ThingError")), m["commands"][0].update(errors="ThingCode")),
             "a command refuses with a set named ...Error"),
            ("prefix of another form", lambda m: m["errors"]["ThingError"].update(prefix="Thing"), "a prefix is"),
            ("code named like the prefix",
             lambda m: m["errors"]["ThingError"].update(prefix="thing:", codes=["prefix"]), "same constant as the prefix"),
            ("answer of no shape", lambda m: m["types"].update(Thing={"owner": 1}), "type Thing has no TypeScript shape"),
        ]
        for name, change, message in rows:
            with self.subTest(name):
                code, err, _ = generate(with_change(change))
                self.assertEqual(code, 1, err)
                self.assertIn(message, err)


if __name__ == "__main__":
    unittest.main()

#!/usr/bin/env python3
"""The event wiring check against small trees: which senders and receivers it pairs up."""
import json
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = os.path.join(os.path.dirname(__file__), "..", "..", "scripts", "check_event_wiring.py")

# The main page's file in a tree; pages under web/src/overlay run in the capsule.
MAIN_PAGE = "web/src/main/app.tsx"

MANIFEST = {
    "windows": ["main", "recording_overlay"],
    "commands": [],
    "plain_events": [
        {"name": "overlay-notice", "target": "all", "payload": "text"},
        {"name": "overlay-copy", "target": "recording_overlay", "payload": "OverlayCopy"},
    ],
    "events": [{"type": "StreamTextEvent", "target": "all"}],
}

# The native side of a tree where every listed event has its sender.
NATIVE = r'''
#include "bridge/events.hpp"
namespace names = bridge::event_names;
void Display::show_notice(const std::string& text) { emit(names::OVERLAY_NOTICE, json_text(text)); }
void offer(EventSink& sink) { (void)emit_event_to(sink, OVERLAY_LABEL, "overlay-copy", nullptr); }
void text(EventSink& sink) { (void)bridge::StreamTextEvent::emit(sink, "a", "b"); }
'''
# The pages of that tree, each listed event with its listener.
PAGE = r'''
import { events, plainEvents } from "../shared/ipc/events";
useFeed(feed, plainEvents.overlayNotice, (text) => patch({ notice: text }));
useFeed(feed, plainEvents.overlayCopy, (offer) => patch({ offer }));
void events.streamTextEvent.listen(() => undefined);
'''


def run_check(native_extra="", page_extra="", manifest=None, files=None):
    with tempfile.TemporaryDirectory() as root:
        sources = {
            "src/bridge/commands.json": json.dumps(manifest or MANIFEST),
            "src/overlay/display.cpp": NATIVE + native_extra,
            "web/src/overlay/capsule.tsx": PAGE + page_extra,
            # The generated client names every listed event: it is no listener.
            "web/src/shared/ipc/events.ts": 'export const plainEvents = { gone: typed<null>("gone-event") };',
        }
        sources.update(files or {})
        for rel, text in sources.items():
            path = os.path.join(root, rel)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        done = subprocess.run([sys.executable, SCRIPT, root], capture_output=True, text=True)
        return done.returncode, done.stdout


class EventWiring(unittest.TestCase):
    def test_every_sender_with_its_receiver_passes(self):
        self.assertEqual(run_check(), (0, ""))

    def test_faults(self):
        rows = [
            ("an event only the native side knows, as the early copy notice was",
             'void copy(App& app) { (void)app.emit_to(CAPSULE, "overlay-copy-notice", "{}"); }', "", None,
             "overlay-copy-notice: emitted by the native core (src/overlay/display.cpp:"),
            ("a native event named by a constant of its own module",
             'inline constexpr std::string_view GONE = "gone-event";\nvoid f(Sink& s) { s.emit(GONE, "null"); }', "",
             None, "gone-event: emitted by the native core"),
            ("a page that listens for what nothing emits",
             "", 'const STALE = "stale-event";\nvoid listen<string>(STALE, () => undefined);', None,
             "stale-event: a page listens for it (web/src/overlay/capsule.tsx:"),
            ("a listed event nobody sends but a page waits for",
             "", "useEvent(plainEvents.overlayDone, () => undefined);",
             dict(MANIFEST, plain_events=MANIFEST["plain_events"] + [{"name": "overlay-done", "target": "all"}]),
             "overlay-done: a page listens for it"),
            ("a listed event nothing sends or hears",
             "", "", dict(MANIFEST, plain_events=MANIFEST["plain_events"] + [{"name": "overlay-fold", "target": "all"}]),
             "overlay-fold: listed in src/bridge/commands.json but nothing emits it"),
            ("a sender in a comment is no sender",
             "", "// emit(\"ghost-event\")\nvoid once<null>(\"ghost-event\", () => undefined);", None,
             "ghost-event: a page listens for it"),
        ]
        for name, native, page, manifest, expected in rows:
            with self.subTest(name):
                code, out = run_check(native, page, manifest)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_names_without_a_dash(self):
        rows = [
            ("a native event named by its listed constant that no page hears",
             "void notes(Sink& s) { s.emit(bridge::event_names::NAVIGATE, json_text(\"notes\")); }", {},
             dict(MANIFEST, plain_events=MANIFEST["plain_events"] + [{"name": "navigate", "target": "all"}]),
             "navigate: emitted by the native core (src/overlay/display.cpp:"),
            ("a native event named by a string", 'void f(App& app) { (void)app.emit("navigate", "null"); }', {}, None,
             "navigate: emitted by the native core"),
            ("a page that listens for what nothing emits", "",
             {MAIN_PAGE: 'void listen<string>("navigate", go);'}, None, "navigate: a page listens for it"),
        ]
        for name, native, files, manifest, expected in rows:
            with self.subTest(name):
                code, out = run_check(native, "", manifest, files)
                self.assertEqual(code, 1, out)
                self.assertIn(expected, out)

    def test_windows_of_sender_and_receiver(self):
        capsule_only = 'void look(App& app) { (void)app.emit_to(OVERLAY_LABEL, "pet-look", "{}"); }'
        label = 'inline constexpr std::string_view OVERLAY_LABEL = "recording_overlay";\n'
        main_hears = {MAIN_PAGE: 'void listen<string>("pet-look", look);'}
        rows = [
            ("an event sent only to the capsule that only the main page hears",
             label + capsule_only, main_hears, None,
             ["pet-look: emitted to the recording_overlay window (src/overlay/display.cpp:",
              "pet-look: the main page listens for it (web/src/main/app.tsx:1)"]),
            ("the same sent through the event helper with the label as text",
             'void look(Sink& s) { (void)emit_event_to(s, "recording_overlay", "pet-look", nullptr); }', main_hears,
             None, ["pet-look: emitted to the recording_overlay window"]),
            ("a listed capsule event the main page waits for",
             "void done(Sink& s) { s.emit(names::OVERLAY_DONE, json_text(t)); }",
             {MAIN_PAGE: 'import { plainEvents } from "../shared/ipc/events";\nuseEvent(plainEvents.overlayDone, f);'},
             dict(MANIFEST, plain_events=MANIFEST["plain_events"] + [
                 {"name": "overlay-done", "target": "recording_overlay"}]),
             ["overlay-done: emitted to the recording_overlay window", "overlay-done: the main page listens for it"]),
            ("an event for the main window that only the capsule hears",
             'void log(App& app) { (void)app.emit_to("main", "log://log", "{}"); }',
             {"web/src/overlay/log.ts": 'void listen("log://log", show);'}, None,
             ["log://log: the recording_overlay page listens for it"]),
        ]
        for name, native, files, manifest, expected in rows:
            with self.subTest(name):
                code, out = run_check(native, "", manifest, files)
                self.assertEqual(code, 1, out)
                for text in expected:
                    self.assertIn(text, out)

    def test_senders_and_receivers_found_by_their_names(self):
        rows = [
            ("the log plugin's event to the main window, heard by shared page code",
             'void log(App& app) { (void)app.emit_to("main", "log://log", "{}"); }', "",
             {"web/src/shared/services/log.ts":
              'const LOG_EVENT = "log://log";\nexport const logEvent = { listen: (h) => listen<LogRecord>(LOG_EVENT, h) };'}),
            ("either event of a choice",
             'void menu(Deps& d, bool ready) { d.emit(ready ? "install-update" : "check-for-updates"); }',
             'void listen("install-update", f);\nvoid listen("check-for-updates", f);', {}),
            ("an event from one page to another",
             "", 'void emit("navigate", "help");\nvoid listen<string>("navigate", go);', {}),
            ("a payload that looks like no event name",
             'void f(Sink& s) { s.emit("overlay-notice", R"({"a-b":"c-d"})"); }', "", {}),
            ("a native event without a dash to every window, heard by the main page",
             'void f(App& app) { (void)app.emit("navigate", json_string("help")); }', "",
             {MAIN_PAGE: 'void listen<string>("navigate", go);'}),
            ("a setting's name given to the settings helper is no event",
             'void f(Deps& d) { emit_settings_changed(d.emitter, "debug_mode", json::Value(true)); }', "", {}),
            ("the registry's emit of a page, whose payload is no event",
             "", 'import { plainEvents } from "../shared/ipc/events";\nvoid plainEvents.overlayNotice.emit("help");', {}),
            ("a capsule event to the capsule's own page, by a constant of the module",
             'inline constexpr const char* LABEL = "recording_overlay";\n'
             'void f(App& app) { (void)app.emit_to(LABEL, "pet-look", "{}"); }',
             'void listen("pet-look", f);', {}),
        ]
        for name, native, page, files in rows:
            with self.subTest(name):
                self.assertEqual(run_check(native, page, files=files), (0, ""))


if __name__ == "__main__":
    unittest.main()

// Recording a new key on the settings page: the events the page receives, the bindings that
// rest meanwhile, and the refusals.
#include <gtest/gtest.h>

#include "rig.hpp"
#include "shortcut/key_event_payload.hpp"

namespace {

using settings::KeyboardImplementation;
using shortcut_test::Rig;
namespace mods = olvo_keys::mods;
using olvo_keys::Key;

std::string outcome(const shortcut::Outcome& o) {
  return o ? "ok" : o.error();
}

TEST(KeyRecording, EventPayloadsDescribeWhatIsHeld) {
  struct Row {
    olvo_keys::KeyEvent event;
    const char* payload;
  } rows[] = {
      {{mods::OPT_RIGHT, mods::OPT_RIGHT, true, std::nullopt},
       R"({"modifiers":[],"key":null,"is_key_down":true,"hotkey_string":"option_right"})"},
      {{std::nullopt, mods::CMD, true, Key::K},
       R"({"modifiers":["command"],"key":"k","is_key_down":true,"hotkey_string":"command+k"})"},
      {{std::nullopt, mods::CTRL_LEFT | mods::CMD_LEFT, true, Key::V},
       R"({"modifiers":[],"key":"v","is_key_down":true,"hotkey_string":"ctrl_left+command_left+v"})"},
      {{mods::SHIFT_LEFT, mods::NONE, false, std::nullopt},
       R"({"modifiers":[],"key":null,"is_key_down":false,"hotkey_string":""})"},
      {{mods::FN, mods::FN, true, std::nullopt},
       R"({"modifiers":["fn"],"key":null,"is_key_down":true,"hotkey_string":"fn"})"},
      {{std::nullopt, mods::NONE, true, Key::F5}, R"({"modifiers":[],"key":"f5","is_key_down":true,"hotkey_string":"f5"})"},
  };
  for (const auto& row : rows) EXPECT_EQ(shortcut::key_event_payload(row.event), row.payload);
}

TEST(KeyRecording, SendsEveryKeyWhileTheBindingsRest) {
  Rig rig;
  rig.shortcuts->initialize_shortcuts();
  EXPECT_FALSE(rig.keys({"+option_right", "-option_right"}));  // the dictation key is live
  ASSERT_EQ(outcome(rig.shortcuts->start_recording("transcribe")), "ok");
  EXPECT_EQ(outcome(rig.shortcuts->start_recording("transcribe")), "Already recording");
  EXPECT_TRUE(rig.keys({"+option_right", "-option_right"}));  // suspended: nobody swallows it
  ASSERT_TRUE(shortcut_test::eventually([&] { return rig.emitter.sent().size() >= 2; }));
  EXPECT_EQ(rig.emitter.sent()[0],
            (std::pair<std::string, std::string>{
                "olvo-keys-event", R"({"modifiers":[],"key":null,"is_key_down":true,"hotkey_string":"option_right"})"}));
  EXPECT_EQ(rig.emitter.sent()[1].second, R"({"modifiers":[],"key":null,"is_key_down":false,"hotkey_string":""})");
  EXPECT_EQ(outcome(rig.shortcuts->stop_recording()), "ok");
  EXPECT_FALSE(rig.keys({"+option_right", "-option_right"}));
  EXPECT_EQ(outcome(rig.shortcuts->stop_recording()), "ok");  // a stop without a start resumes too
}

// A stop followed at once by a new start can leave the old recording's thread running
// beside the new one; both sleep until a key comes, and both must end with the subsystem.
TEST(KeyRecording, QuickRestartsLeaveNoThreadAsleepAtTheEnd) {
  Rig rig;
  rig.shortcuts->initialize_shortcuts();
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(outcome(rig.shortcuts->start_recording("transcribe")), "ok");
    ASSERT_EQ(outcome(rig.shortcuts->stop_recording()), "ok");
  }
  ASSERT_EQ(outcome(rig.shortcuts->start_recording("transcribe")), "ok");
  rig.keys({"+f5", "-f5"});
  ASSERT_TRUE(shortcut_test::eventually([&] { return rig.emitter.sent().size() >= 2; }));
  EXPECT_EQ(rig.emitter.sent().size(), 2u);
  // Dropping the subsystem joins every recording thread.
  rig.shortcuts.reset();
}

TEST(KeyRecording, IsRefusedWhereItCannotWork) {
  Rig framework(KeyboardImplementation::Framework);
  const std::string not_active = "olvo-keys is not the active keyboard implementation";
  EXPECT_EQ(outcome(framework.shortcuts->start_recording("transcribe")), not_active);
  EXPECT_EQ(outcome(framework.shortcuts->stop_recording()), not_active);

  Rig uninitialised;
  EXPECT_EQ(outcome(uninitialised.shortcuts->start_recording("transcribe")), "OlvoKeysState not initialized");
  EXPECT_EQ(outcome(uninitialised.shortcuts->stop_recording()), "OlvoKeysState not initialized");

  Rig secure;
  secure.shortcuts->initialize_shortcuts();
  secure.secure.on = true;
  EXPECT_EQ(outcome(secure.shortcuts->start_recording("transcribe")), "secure-input-active");
  EXPECT_EQ(outcome(secure.shortcuts->start_recording("transcribe")), "secure-input-active");
  EXPECT_EQ(secure.secure.changed_emits.load(), 1);
  EXPECT_EQ(secure.tray_syncs, 1);
  EXPECT_FALSE(secure.keys({"+option_right", "-option_right"}));  // bindings untouched
}

}  // namespace

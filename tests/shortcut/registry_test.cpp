// Binding changes as the settings page sees them (answers and stored keys) and as the user
// feels them (which key starts a dictation afterwards), on the own engine and on the
// framework's global shortcuts.
#include <gtest/gtest.h>

#include "rig.hpp"

namespace {

using settings::KeyboardImplementation;
using shortcut_test::Rig;

// Flattens both kinds of outcome into one comparable string. A change can fail as an error, shown
// with the "error: " prefix, or as a response whose JSON says `"success":false`, as an unknown id
// does.
std::string answer(const shortcut::Shortcuts::Change& change) {
  auto text = settings::write_binding_response(change);
  return text ? *text : "error: " + text.error();
}

// Takes the other fields of the binding from the store and overwrites the current key with the
// expected one. A match therefore proves what was answered, not what was stored; callers check the
// stored key separately.
std::string binding_json(Rig& rig, const std::string& id, const std::string& current) {
  auto binding = rig.stored().bindings.at(id);
  binding.current_binding = current;
  return R"({"success":true,"binding":)" + settings::write_binding_json(binding) + R"(,"error":null})";
}

// In this mode a press starts a dictation and the release stops it, so one tap of the key yields
// exactly two decisions to wait for. The helper returns void because ASSERT_TRUE needs that; its
// failure leaves this helper but not the calling test.
void push_to_talk(Rig& rig) {
  ASSERT_TRUE(rig.shortcuts->change_shortcut_activation_setting(settings::ShortcutActivation::PushToTalk));
}

// One change request. `setup` alters the rig after the shortcuts are initialized and before the
// change is made.
struct ChangeRow {
  const char* name;
  std::function<void(Rig&)> setup;
  std::string id;
  std::string text;
  // "ok:<stored text>" for a success answering the stored binding, else the exact answer.
  std::string expected;
};

// The rules differ by binding: `transcribe_2` may be cleared, and blanks are stored as empty text,
// while `paste_last` may not. The dictation key is stored canonical, whereas the cancel binding
// keeps the very text that was sent, spaces included.
TEST(Registry, ChangeBindingAnswersAndStoresAsTheSettingsPageExpects) {
  const auto nothing = [](Rig&) {};
  const ChangeRow rows[] = {
      {"clearing an extra dictation key", nothing, "transcribe_2", "  ", "ok:"},
      {"clearing another key", nothing, "paste_last", "", "error: Binding cannot be empty"},
      {"the dictation key elsewhere", nothing, "paste_last", "option_right", "error: hotkey:in-use"},
      {"the cancel key", nothing, "paste_last", "escape", "error: hotkey:cancel-key"},
      {"a typing key", nothing, "open_notes", "a", "error: hotkey:typing-key"},
      {"an unparseable key", nothing, "open_notes", "ctrl+k+j", "error: hotkey:invalid"},
      {"the cancel binding, as sent", nothing, "cancel", " ctrl+x ", "ok: ctrl+x "},
      {"an id nobody knows", nothing, "nope", "ctrl+option+k",
       R"({"success":false,"binding":null,"error":"Binding with id 'nope' not found in defaults"})"},
      {"a keyed dictation key, canonical", nothing, "transcribe", "command_left+k", "ok:command+k"},
      {"Accessibility withdrawn", [](Rig& r) { r.trust = 2; }, "paste_last", "ctrl+option+p", "ok:ctrl+option+p"},
  };
  for (const auto& row : rows) {
    Rig rig;
    rig.shortcuts->initialize_shortcuts();
    // Comes after initialization, so the row that withdraws trust does so under a running
    // subsystem, and the change must still succeed.
    row.setup(rig);
    const std::string got = answer(rig.shortcuts->change_binding(row.id, row.text));
    if (row.expected.starts_with("ok:")) {
      // Drops the three characters of "ok:" and nothing more: "ok: ctrl+x " leaves " ctrl+x ",
      // whose outer spaces are part of the expectation.
      const std::string text = row.expected.substr(3);
      EXPECT_EQ(got, binding_json(rig, row.id, text)) << row.name;
      EXPECT_EQ(rig.current(row.id), text) << row.name;
    } else {
      EXPECT_EQ(got, row.expected) << row.name;
    }
  }
}

TEST(Registry, TheChangedDictationKeyStartsADictationAndTheOldOneNoLonger) {
  for (auto implementation : {KeyboardImplementation::OlvoKeys, KeyboardImplementation::Framework}) {
    Rig rig(implementation);
    push_to_talk(rig);
    rig.shortcuts->initialize_shortcuts();
    auto changed = rig.shortcuts->change_binding("transcribe", "ctrl+option+d");
    ASSERT_TRUE(changed && changed->success) << answer(changed);
    // The old key is tapped first. If it still worked, its start and stop would stand ahead of the
    // expected pair and the comparison below would fail.
    rig.keys({"+option_right", "-option_right"});
    rig.keys({"+ctrl_left", "+option_left", "+d", "-d", "-option_left", "-ctrl_left"});
    EXPECT_EQ(rig.decisions(2), (std::vector<std::string>{"start transcribe ctrl+option+d", "stop transcribe"}));
  }
}

// The reverse of the "hotkey:in-use" answer above: a secondary binding may not take the dictation
// key, but the dictation key may take a secondary one.
TEST(Registry, TheDictationKeyMayTakeASecondaryKeyWhichThenRestsInactive) {
  Rig rig;
  push_to_talk(rig);
  rig.set_binding("paste_last", "ctrl+option+p");
  rig.shortcuts->initialize_shortcuts();
  auto changed = rig.shortcuts->change_binding("transcribe", "ctrl+option+p");
  ASSERT_TRUE(changed && changed->success) << answer(changed);
  // The losing binding keeps its text. That it rests is worked out from the settings as a whole,
  // so nothing is erased from it.
  EXPECT_EQ(rig.current("paste_last"), "ctrl+option+p");
  EXPECT_TRUE(settings::binding_is_inactive(rig.stored(), rig.stored().bindings.at("paste_last")));
  rig.keys({"+ctrl_left", "+option_left", "+p", "-p", "-option_left", "-ctrl_left"});
  EXPECT_EQ(rig.decisions(2), (std::vector<std::string>{"start transcribe ctrl+option+p", "stop transcribe"}));
}

// A failed registration or validation puts the old key back: the settings keep it and it
// still starts a dictation.
TEST(Registry, AFailedChangeRestoresTheOldKey) {
  // `expected` is a prefix, because the first row's message goes on with text from the library.
  struct Row {
    const char* name;
    KeyboardImplementation implementation;
    const char* text;
    const char* expected;
  } rows[] = {
      {"the library refuses a key another binding holds", KeyboardImplementation::OlvoKeys, "command+k",
       R"({"success":false,"binding":null,"error":"Failed to register shortcut: Failed to register hotkey: )"},
      {"the framework cannot express a modifier-only key", KeyboardImplementation::Framework, "ctrl+shift",
       "error: The framework's global shortcuts must include a main key (letter, number, F-key, etc.) in addition "
       "to modifiers"},
  };
  for (const auto& row : rows) {
    Rig rig(row.implementation);
    push_to_talk(rig);
    rig.set_binding("transcribe", "ctrl+option+d");
    // Stored in another spelling, so the text comparison lets the change through.
    rig.set_binding("paste_last", "CMD + K");
    // Both stored keys have to be in place by now, since set_binding writes to the store without
    // registering anything.
    rig.shortcuts->initialize_shortcuts();
    const std::string got = answer(rig.shortcuts->change_binding("transcribe", row.text));
    EXPECT_TRUE(got.starts_with(row.expected)) << row.name << ": " << got;
    // The stored text and the live key are checked apart: a change could leave the settings alone
    // and still lose the registration.
    EXPECT_EQ(rig.current("transcribe"), "ctrl+option+d") << row.name;
    rig.keys({"+ctrl_left", "+option_left", "+d", "-d", "-option_left", "-ctrl_left"});
    EXPECT_EQ(rig.decisions(2), (std::vector<std::string>{"start transcribe ctrl+option+d", "stop transcribe"}))
        << row.name;
  }
}

TEST(Registry, ResetBindingRunsTheChangeWithTheDefaultKey) {
  Rig rig;
  rig.shortcuts->initialize_shortcuts();
  // Unlike change_binding, which answers an unknown id with a response, reset_binding reports it
  // as an error.
  EXPECT_EQ(answer(rig.shortcuts->reset_binding("nope")), "error: Binding with id 'nope' not found");
  // The key already is the default here, so a reset to the same key must succeed and not collide
  // with itself.
  EXPECT_EQ(answer(rig.shortcuts->reset_binding("transcribe")), binding_json(rig, "transcribe", "option_right"));
  // Moves the key away, so that the next reset has something to undo.
  ASSERT_TRUE(rig.shortcuts->change_binding("transcribe", "ctrl+option+d"));
  EXPECT_EQ(answer(rig.shortcuts->reset_binding("transcribe")), binding_json(rig, "transcribe", "option_right"));
  EXPECT_EQ(rig.current("transcribe"), "option_right");
}

TEST(Registry, SmallSettingsAreStoredUnchanged) {
  Rig rig;
  // Both ends of the type: zero is not replaced by a default, and the largest value passes through
  // the settings file without being clamped or losing digits.
  for (std::uint64_t ms : {std::uint64_t{0}, UINT64_MAX}) {
    ASSERT_TRUE(rig.shortcuts->change_hold_threshold_ms_setting(ms));
    EXPECT_EQ(rig.stored().hold_threshold_ms, ms);
  }
  ASSERT_TRUE(rig.shortcuts->change_notes_hotkey_enabled_setting(false));
  EXPECT_FALSE(rig.stored().notes_hotkey_enabled);
  EXPECT_EQ(rig.shortcuts->check_hotkey("escape").code, "cancel-key");
}

// Suspended bindings trigger nothing and swallow nothing; resumed ones work again.
TEST(Registry, SuspendAndResumeFrameKeyRecording) {
  Rig rig;
  push_to_talk(rig);
  rig.shortcuts->initialize_shortcuts();
  rig.shortcuts->suspend_all_shortcuts();
  // True means the application saw both the press and the release.
  EXPECT_TRUE(rig.keys({"+option_right", "-option_right"}));
  rig.shortcuts->resume_all_shortcuts();
  // False means that at least one of the two events was swallowed.
  EXPECT_FALSE(rig.keys({"+option_right", "-option_right"}));
  // Exactly one pair is expected. A decision from the tap made during suspension would stand in
  // front of it.
  EXPECT_EQ(rig.decisions(2), (std::vector<std::string>{"start transcribe option_right", "stop transcribe"}));
}

}  // namespace

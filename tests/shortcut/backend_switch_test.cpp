// Start-up registration and the switch between the own engine and the framework's global
// shortcuts: what the page is answered, what the other pages hear and which keys work.
#include <gtest/gtest.h>

#include "logging/facility.hpp"
#include "rig.hpp"

namespace {

using settings::KeyboardImplementation;
using shortcut_test::Rig;

std::vector<std::pair<std::string, std::string>> settings_events(Rig& rig) {
  std::vector<std::pair<std::string, std::string>> out;
  for (auto& [name, payload] : rig.emitter.sent()) {
    if (name == "settings-changed") out.emplace_back(name, payload);
  }
  return out;
}

TEST(BackendSwitch, SwitchingToTheSelectedBackendChangesNothing) {
  Rig rig;
  rig.shortcuts->initialize_shortcuts();
  auto result = rig.shortcuts->change_keyboard_implementation("olvo_keys");
  EXPECT_EQ(shortcut::implementation_change_json(result.value()), R"({"success":true,"reset_bindings":[]})");
  EXPECT_TRUE(settings_events(rig).empty());
}

// The default dictation key is modifier-only: the framework cannot take it, so it is reset
// (to the same default, which the framework refuses too; the switch still succeeds).
TEST(BackendSwitch, KeysTheNewBackendCannotTakeAreResetAndListed) {
  Rig rig;
  rig.shortcuts->initialize_shortcuts();
  rig.set_binding("paste_last", "ctrl+option+p");
  auto result = rig.shortcuts->change_keyboard_implementation("qwerty");
  EXPECT_EQ(shortcut::implementation_change_json(result.value()),
            R"({"success":true,"reset_bindings":["transcribe"]})");
  EXPECT_EQ(rig.stored().keyboard_implementation, KeyboardImplementation::Framework);
  EXPECT_EQ(rig.shortcuts->get_keyboard_implementation(), "gtk");
  EXPECT_EQ(settings_events(rig),
            (std::vector<std::pair<std::string, std::string>>{
                {"settings-changed",
                 R"({"setting":"keyboard_implementation","value":"qwerty","reset_bindings":["transcribe"]})"}}));
  // The own engine no longer swallows the old key; the framework serves the keyed one.
  EXPECT_TRUE(rig.keys({"+option_right", "-option_right"}));
  EXPECT_FALSE(rig.key("+ctrl_left") && rig.key("+option_left") && rig.key("+p"));

  // Back again in the same process: the existing engine serves the bindings.
  rig.keys({"-p", "-option_left", "-ctrl_left"});
  result = rig.shortcuts->change_keyboard_implementation("olvo_keys");
  EXPECT_EQ(shortcut::implementation_change_json(result.value()), R"({"success":true,"reset_bindings":[]})");
  EXPECT_EQ(settings_events(rig).size(), 2u);
  EXPECT_FALSE(rig.keys({"+option_right", "-option_right"}));
}

TEST(BackendSwitch, AnEngineCreatedByTheSwitchRegistersTheBindingsItself) {
  Rig rig(KeyboardImplementation::Framework);
  rig.shortcuts->initialize_shortcuts();
  EXPECT_EQ(rig.shortcuts->olvo_keys_state(), nullptr);
  EXPECT_TRUE(rig.keys({"+option_right", "-option_right"}));
  auto result = rig.shortcuts->change_keyboard_implementation("olvo_keys");
  EXPECT_EQ(shortcut::implementation_change_json(result.value()), R"({"success":true,"reset_bindings":[]})");
  EXPECT_TRUE(settings_events(rig).empty());
  EXPECT_NE(rig.shortcuts->olvo_keys_state(), nullptr);
  EXPECT_FALSE(rig.keys({"+option_right", "-option_right"}));
}

TEST(BackendSwitch, InitializeShortcutsRegistersOnce) {
  Rig rig;
  EXPECT_FALSE(rig.shortcuts->initialized());
  logging::CaptureSink logs;
  rig.shortcuts->initialize_shortcuts();
  auto first = rig.shortcuts->olvo_keys_state();
  rig.shortcuts->initialize_shortcuts();
  EXPECT_EQ(rig.shortcuts->olvo_keys_state(), first);
  EXPECT_TRUE(rig.shortcuts->initialized());
  EXPECT_EQ(rig.secure.reconciles.load(), 1);
  // The command's own lines go under the commands' target, the engine's under its own.
  std::vector<std::string> lines;
  for (const auto& record : logs.records()) {
    if (record.message.starts_with("Shortcuts ") || record.message.starts_with("olvo-keys shortcuts")) {
      lines.push_back(record.target + " " + record.message);
    }
  }
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "mirn_app_lib::shortcut::olvo_keys olvo-keys shortcuts initialized",
                       "mirn_app_lib::commands Shortcuts initialized successfully",
                       "mirn_app_lib::commands Shortcuts already initialized",
                   }));
}

TEST(BackendSwitch, RetryHotkeyRestartsTheEngineWithItsBindings) {
  Rig rig;
  rig.shortcuts->retry_hotkey();  // no engine yet: nothing happens
  EXPECT_EQ(rig.shortcuts->olvo_keys_state(), nullptr);
  rig.shortcuts->initialize_shortcuts();
  rig.shortcuts->olvo_keys_state()->stop_manager();
  EXPECT_TRUE(rig.keys({"+option_right", "-option_right"}));
  rig.shortcuts->retry_hotkey();
  EXPECT_FALSE(rig.keys({"+option_right", "-option_right"}));
}

}  // namespace

// The general settings commands: what they store, the live effect of each, and what an
// unusual argument does.
#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "logging/facility.hpp"
#include "settings/commands.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using settings::AppSettings;
using settings::Theme;

// The event is noted before the failure is answered, so a test can see that a send was tried even
// when it failed.
struct RecordingEmitter final : settings::Emitter {
  std::vector<std::pair<std::string, std::string>> sent;
  bool fail = false;
  utils::Result<void> emit(std::string_view event, std::string_view payload) override {
    sent.emplace_back(event, payload);
    if (fail) return utils::fail("emit", "no window");
    return {};
  }
};

// Both calls are noted before any error is returned. Registration writes down the id and the key,
// unregistration just the id, and the one list shows the order between them.
struct RecordingShortcuts final : settings::ShortcutRegistrar {
  std::vector<std::string> calls;
  std::optional<std::string> register_error;
  std::optional<std::string> unregister_error;
  std::expected<void, std::string> register_shortcut(const settings::ShortcutBinding& b) override {
    calls.push_back("register " + b.id + " " + b.current_binding);
    if (register_error) return std::unexpected(*register_error);
    return {};
  }
  std::expected<void, std::string> unregister_shortcut(const settings::ShortcutBinding& b) override {
    calls.push_back("unregister " + b.id);
    if (unregister_error) return std::unexpected(*unregister_error);
    return {};
  }
};

struct CountingTray final : settings::TraySync {
  int syncs = 0;
  void sync() override { ++syncs; }
};

// Unlike the emitter, this one notes nothing when it refuses: applied holds the themes that took
// effect.
struct FakeWindow final : settings::MainWindowTheme {
  std::vector<Theme> applied;
  std::optional<std::string> refuse;
  std::expected<void, std::string> set_appearance(Theme theme) override {
    if (refuse) return std::unexpected(*refuse);
    applied.push_back(theme);
    return {};
  }
};

// The commands object is built from the members above it and so must stay declared last.
// polish_off stands for the flag the pipeline reads, and the tests look at it directly.
struct Fixture : ::testing::Test {
  settings_test::Env env;
  RecordingEmitter emitter;
  RecordingShortcuts shortcuts;
  CountingTray tray;
  FakeWindow window;
  std::atomic<bool> polish_off{false};
  settings::SettingsCommands commands{{env.store, emitter, shortcuts, tray, window, polish_off}};

  // Keeps just the Warn records, in order, so a test that expects an exact list also fails on a
  // warning it did not foresee.
  std::vector<std::string> warnings(const logging::CaptureSink& capture) {
    std::vector<std::string> out;
    for (const auto& r : capture.records()) {
      if (r.level == logging::Level::Warn) out.push_back(r.message);
    }
    return out;
  }
};

TEST_F(Fixture, ReadCommandsAnswerTheTextForm) {
  EXPECT_EQ(commands.get_default_settings(), settings::write_app_settings_text(settings::get_default_settings()));
  // This check has to come before the first store access of the test, since the update below
  // creates the folder.
  EXPECT_FALSE(std::filesystem::exists(env.folder)) << "the default record never touches the store";
  ASSERT_TRUE(env.store.update([](AppSettings& s) { s.app_language = "en"; }));
  const auto answer = nlohmann::json::parse(commands.get_app_settings());
  EXPECT_EQ(answer["app_language"], "en");
}

// The arguments are stored as given: an unknown language code is accepted, and the words keep
// their blanks, their order and their duplicates. The four commands together cause one tray sync
// and send no event.
TEST_F(Fixture, PlainSwitchesAreStored) {
  EXPECT_TRUE(commands.change_context_aware_setting(true));
  EXPECT_TRUE(commands.change_experimental_enabled_setting(true));
  EXPECT_TRUE(commands.change_app_language_setting("xx-unknown"));
  EXPECT_TRUE(commands.update_custom_words({"  b ", "a", "a"}));
  const AppSettings s = env.store.get_settings();
  EXPECT_TRUE(s.context_aware);
  EXPECT_TRUE(s.experimental_enabled);
  EXPECT_EQ(s.app_language, "xx-unknown");
  EXPECT_EQ(s.custom_words, (std::vector<std::string>{"  b ", "a", "a"}));
  EXPECT_EQ(tray.syncs, 1);
  EXPECT_TRUE(commands.update_custom_words({}));
  EXPECT_TRUE(env.store.get_settings().custom_words.empty());
  // An emptied list is written to the file as [] and not left out, so the stored record says
  // plainly that there are no words.
  EXPECT_EQ(env.stored()["custom_words"], nlohmann::json::array());
  EXPECT_TRUE(emitter.sent.empty());
}

// The command has two effects, the stored setting and the live flag, and both must follow the
// argument in step.
TEST_F(Fixture, PolishOffSetsThePipelineFlag) {
  EXPECT_TRUE(commands.change_polish_off_setting(true));
  EXPECT_TRUE(polish_off.load());
  EXPECT_TRUE(env.store.get_settings().polish_off);
  EXPECT_TRUE(commands.change_polish_off_setting(false));
  EXPECT_FALSE(polish_off.load());
}

// Theme names match exactly. "Dark" and the empty text are not errors for the caller: the command
// succeeds, stores System, applies and announces it, and logs one warning. The payload is JSON,
// hence the quotes inside it.
TEST_F(Fixture, ThemeTexts) {
  struct Row {
    std::string argument;
    Theme stored;
    std::string payload;
    bool warned;
  };
  const std::vector<Row> rows{
      {"dark", Theme::Dark, R"("dark")", false},       {"light", Theme::Light, R"("light")", false},
      {"system", Theme::System, R"("system")", false}, {"Dark", Theme::System, R"("system")", true},
      {"", Theme::System, R"("system")", true},
  };
  for (const Row& row : rows) {
    // The sink lives for one row, so its warnings start empty each time. The emitter and the
    // window belong to the fixture and have to be cleared by hand.
    logging::CaptureSink capture;
    emitter.sent.clear();
    window.applied.clear();
    EXPECT_TRUE(commands.change_theme_setting(row.argument));
    EXPECT_EQ(env.store.get_settings().theme, row.stored) << row.argument;
    EXPECT_EQ(window.applied, std::vector<Theme>{row.stored}) << row.argument;
    ASSERT_EQ(emitter.sent.size(), 1U);
    EXPECT_EQ(emitter.sent[0], std::make_pair(std::string("theme-changed"), row.payload));
    const auto lines = warnings(capture);
    if (row.warned) {
      ASSERT_EQ(lines.size(), 1U) << row.argument;
      EXPECT_EQ(lines[0], "Invalid theme '" + row.argument + "', defaulting to system");
      // This looks at the first record of any level, so the warning must also be the first thing
      // logged.
      EXPECT_EQ(capture.records()[0].target, "mirn_app_lib::shortcut");
    } else {
      EXPECT_TRUE(lines.empty()) << row.argument;
    }
  }
}

// A page's theme text cannot forge a log line or flood the log.
TEST_F(Fixture, ThemeTextFromThePageIsLoggedEscapedAndCut) {
  // In the first row the line break and the escape byte come out as visible text, which keeps the
  // entry on one line. In the second, 1 << 20 is 1048576 bytes: the log shows the first 256 and
  // then the full size.
  const std::pair<std::string, std::string> rows[] = {
      {"x\n[2026-01-01][00:00:00][mirn_app_lib][ERROR] forged\x1b[0m",
       "Invalid theme 'x\\n[2026-01-01][00:00:00][mirn_app_lib][ERROR] forged\\x1b[0m', defaulting to system"},
      {std::string(1 << 20, 'z'),
       "Invalid theme '" + std::string(256, 'z') + "… (1048576 bytes)', defaulting to system"},
  };
  for (const auto& [theme, line] : rows) {
    logging::CaptureSink capture;
    EXPECT_TRUE(commands.change_theme_setting(theme));
    EXPECT_EQ(warnings(capture), std::vector<std::string>{line});
  }
}

// The window and the emitter both fail, yet the command succeeds and the theme is stored. Exactly
// one warning is expected, so the failed event is not logged as a warning.
TEST_F(Fixture, ThemeRefusedByTheWindowIsLoggedAndStillAnnounced) {
  window.refuse = "no appearance";
  emitter.fail = true;
  logging::CaptureSink capture;
  EXPECT_TRUE(commands.change_theme_setting("light"));
  EXPECT_EQ(env.store.get_settings().theme, Theme::Light);
  EXPECT_EQ(warnings(capture), std::vector<std::string>{"Failed to apply window theme: no appearance"});
  EXPECT_EQ(emitter.sent.size(), 1U);
}

// The setting leads and the registration follows: a busy backend costs a warning, but the switch
// stays on and the command succeeds. A failed unregistration is not even logged, and the next
// switch-on registers as usual.
TEST_F(Fixture, BindingSwitchesRegisterAndUnregister) {
  logging::CaptureSink capture;
  shortcuts.register_error = "backend busy";
  EXPECT_TRUE(commands.change_voice_command_enabled_setting(true));
  EXPECT_TRUE(env.store.get_settings().voice_command_enabled) << "stays on after a failed registration";
  EXPECT_EQ(warnings(capture), std::vector<std::string>{"command key not registered now: backend busy"});

  shortcuts.register_error.reset();
  shortcuts.unregister_error = "not registered";
  EXPECT_TRUE(commands.change_paste_last_enabled_setting(false));
  EXPECT_TRUE(commands.change_paste_last_enabled_setting(true));
  EXPECT_EQ(shortcuts.calls, (std::vector<std::string>{"register command command_right", "unregister paste_last",
                                                       "register paste_last ctrl+command+v"}));
  EXPECT_EQ(warnings(capture).size(), 1U) << "unregister errors are silent";
}

TEST_F(Fixture, BindingSwitchSkipsAnInactiveBinding) {
  ASSERT_TRUE(env.store.update([](AppSettings& s) {
    s.bindings["command"].current_binding = "option_right";  // repeats the dictation key
  }));
  logging::CaptureSink capture;
  EXPECT_TRUE(commands.change_voice_command_enabled_setting(true));
  // The setting is stored although the key is not registered: a key that repeats the dictation key
  // must not reach the registrar.
  EXPECT_TRUE(shortcuts.calls.empty());
  EXPECT_TRUE(capture.contains("Binding command is inactive; not registering it"));
  EXPECT_TRUE(env.store.get_settings().voice_command_enabled);
}

// A value that was not kept is not reported as kept, and nothing acts on it.
TEST_F(Fixture, FailedWriteIsLoggedAndAnsweredWithoutTheLiveEffect) {
  (void)env.store.get_settings();
  // A directory at the path of the settings file makes the write fail on a real file system,
  // without a fake store.
  std::filesystem::create_directories(env.folder);
  std::filesystem::create_directory(env.file());
  logging::CaptureSink capture;
  EXPECT_EQ(commands.change_app_language_setting("en"), std::unexpected(std::string("settings_save_failed")));
  EXPECT_EQ(warnings(capture), std::vector<std::string>{"settings save failed: settings_save_failed"});
  // The failure stops the command before its live effect, so the tray is not synced. The store
  // still answers "th", so the record in memory was not changed ahead of the file.
  EXPECT_EQ(tray.syncs, 0);
  EXPECT_EQ(env.store.get_settings().app_language, "th");
}

// The value keeps its JSON type: the boolean stands bare and the version is quoted.
TEST(SettingsEvents, SettingsChangedPayload) {
  RecordingEmitter emitter;
  settings::emit_settings_changed(emitter, "start_hidden", true);
  settings::emit_settings_changed(emitter, "whats_new_last_seen_version", "4.1.0");
  ASSERT_EQ(emitter.sent.size(), 2U);
  EXPECT_EQ(emitter.sent[0].first, "settings-changed");
  EXPECT_EQ(emitter.sent[0].second, R"({"setting":"start_hidden","value":true})");
  EXPECT_EQ(emitter.sent[1].second, R"({"setting":"whats_new_last_seen_version","value":"4.1.0"})");
}

}  // namespace

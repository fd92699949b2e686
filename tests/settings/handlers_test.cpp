// The general settings commands as a page reaches them: arguments decoded by the dispatch,
// the typed command run, null answered.
#include "settings/handlers.hpp"

#include <atomic>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "settings/commands.hpp"
#include "support/page_invoke.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

// Sends each command by name with its arguments as JSON text, as a page would, and compares the
// one-line answer, "resolve ..." or "reject ...". The collaborators other than the store accept
// calls and do nothing, so effects show only in the store and in the shared polish_off flag.
// Harness ties these to one dispatcher, and the tests read the flag and the stored record back
// after the calls.
struct NoEmitter final : settings::Emitter {
  utils::Result<void> emit(std::string_view, std::string_view) override { return {}; }
};
struct NoShortcuts final : settings::ShortcutRegistrar {
  std::expected<void, std::string> register_shortcut(const settings::ShortcutBinding&) override { return {}; }
  std::expected<void, std::string> unregister_shortcut(const settings::ShortcutBinding&) override { return {}; }
};
struct NoTray final : settings::TraySync {
  void sync() override {}
};
struct NoWindow final : settings::MainWindowTheme {
  std::expected<void, std::string> set_appearance(settings::Theme) override { return {}; }
};

struct Harness {
  settings_test::Env env;
  NoEmitter emitter;
  NoShortcuts shortcuts;
  NoTray tray;
  NoWindow window;
  std::atomic<bool> polish_off{false};
  settings::SettingsCommands commands{{env.store, emitter, shortcuts, tray, window, polish_off}};
  test_support::PageDispatch pages;

  Harness() { settings::install_settings_handlers(pages.dispatcher, commands); }

  std::string invoke(const std::string& name, const std::string& args) { return pages.answer_line(name, args); }
};

// Inheriting Harness gives each TEST_F its own store and flag. The unwritable test builds Harness
// itself because it needs a new one for each blocker.
struct SettingsHandlers : ::testing::Test, Harness {};

TEST_F(SettingsHandlers, DecodeTheArgumentsAndAnswerNull) {
  EXPECT_EQ(invoke("change_polish_off_setting", R"({"enabled":true})"), "resolve null");
  EXPECT_EQ(invoke("update_custom_words", R"({"words":["ก","b"]})"), "resolve null");
  EXPECT_EQ(invoke("change_app_language_setting", R"({"language":"en"})"), "resolve null");
  // The command has to change the live flag as well as the stored field checked below.
  EXPECT_TRUE(polish_off.load());
  const auto stored = env.stored();
  EXPECT_EQ(stored["polish_off"], true);
  // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
  EXPECT_EQ(stored["custom_words"], (nlohmann::json{"ก", "b"}));
  EXPECT_EQ(stored["app_language"], "en");
  EXPECT_EQ(invoke("get_app_settings", ""), "resolve " + commands.get_app_settings());
}

TEST_F(SettingsHandlers, UnreadableArgumentsChangeNothing) {
  EXPECT_EQ(
      invoke("update_custom_words", R"({"words":"a"})"),
      R"(reject "invalid args `words` for command `update_custom_words`: invalid type: string \"a\", expected a sequence")");
  // Argument keys are case-sensitive: "Theme" does not stand in for "theme", so the key counts as
  // missing.
  EXPECT_EQ(
      invoke("change_theme_setting", R"({"Theme":"dark"})"),
      R"(reject "invalid args `theme` for command `change_theme_setting`: command change_theme_setting missing required key theme")");
  // An accepted change is in the file without any clock advance, as the test above shows, so a
  // missing file means neither command saved.
  EXPECT_FALSE(std::filesystem::exists(env.file()));
}

// A store file that cannot be replaced keeps nothing: the page hears the save failure
// instead of a success, and nothing outside the store changes.
TEST(SettingsHandlersUnwritable, ChangesAnswerTheSaveFailure) {
  const std::pair<const char*, const char*> commands_rows[] = {
      {"change_polish_off_setting", R"({"enabled":true})"},
      {"change_theme_setting", R"({"theme":"dark"})"},
      {"update_custom_words", R"({"words":["a"]})"},
      {"change_app_language_setting", R"({"language":"en"})"},
      {"change_voice_command_enabled_setting", R"({"enabled":true})"},
  };
  for (const auto& kind : settings_test::Env::blockers()) {
    Harness h;
    const auto decoy = h.env.home.path() / "decoy.json";
    std::ofstream(decoy, std::ios::binary) << "decoy";
    // Sets the mode explicitly so that the comparison at the end does not depend on the umask.
    std::filesystem::permissions(decoy, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Read before the blocker comes: one found at opening is set aside instead.
    (void)h.env.store.get_settings();
    h.env.block_file(kind, decoy);
    for (const auto& [command, args] : commands_rows) {
      EXPECT_EQ(h.invoke(command, args), R"(reject "settings_save_failed")") << kind << " " << command;
    }
    // The first row asked for true, so the flag must not be set when the save fails.
    EXPECT_FALSE(h.polish_off.load()) << kind;
    EXPECT_EQ(h.env.store.get_settings(), settings::get_default_settings()) << kind;
    // Content and mode together show that no save attempt reached through the blocker to the
    // decoy.
    std::ifstream in(decoy, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "decoy") << kind;
    EXPECT_EQ(std::filesystem::status(decoy).permissions(),
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write)
        << kind;
  }
}

}  // namespace

// The built program's settings store against values and files too large for it and a
// disk that takes no more: what it refuses, what it answers when a change is not kept,
// and that a store it could not read back never locks every later change out.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/file_size_limit.hpp"
#include "support/sim_app_process.hpp"

namespace {

namespace fs = std::filesystem;
using nlohmann::json;

const char* const APP_DATA = "Library/Application Support/app.mirn.mac";

std::vector<fs::path> set_aside(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("settings_store.corrupt-")) found.push_back(entry.path());
  }
  return found;
}

TEST(Process, SettingsTooLongToKeepAreRefusedAndTheRestStaysReadable) {
  test_support::SimAppProcess app;
  ASSERT_TRUE(app.session->connected());
  const std::string word_at_limit(100, 'k');
  const std::vector<std::string> words_at_limit(1000, word_at_limit);
  struct Row {
    std::string name;
    std::string command;
    json args;
  };
  std::vector<std::string> one_too_many = words_at_limit;
  one_too_many.push_back("k");
  const std::vector<Row> refused = {
      {"ten MiB of words", "update_custom_words", {{"words", std::vector<std::string>(100, std::string(104'858, 'w'))}}},
      {"a word too long", "update_custom_words", {{"words", {"ok", word_at_limit + "k"}}}},
      {"one word too many", "update_custom_words", {{"words", one_too_many}}},
      {"seven MiB of language", "change_app_language_setting", {{"language", std::string(7 * 1024 * 1024, 'l')}}},
      {"a language too long", "change_app_language_setting", {{"language", std::string(65, 'l')}}},
  };
  for (const auto& row : refused) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(app.invoke(row.command, row.args), json({{"reject", "settings_invalid"}}));
  }
  EXPECT_EQ(app.invoke("update_custom_words", {{"words", words_at_limit}}), json({{"resolve", nullptr}}));
  EXPECT_EQ(app.invoke("change_app_language_setting", {{"language", std::string(64, 'l')}}),
            json({{"resolve", nullptr}}));

  app.restart("again.err");
  const json settings = app.invoke("get_app_settings")["resolve"];
  EXPECT_EQ(settings["custom_words"], json(words_at_limit));
  EXPECT_EQ(settings["app_language"], std::string(64, 'l'));
  EXPECT_EQ(app.invoke("change_theme_setting", {{"theme", "dark"}}), json({{"resolve", nullptr}}));
  EXPECT_TRUE(set_aside(app.home / APP_DATA).empty());
}

// A store left past the reader's limit (by an older build) is kept aside for the user,
// and the app starts afresh with a store every change can be saved to again.
TEST(Process, ASettingsStoreTooLargeToReadIsSetAsideAndChangesAreKeptAgain) {
  const std::string language(17 * 1024 * 1024, 'l');
  const std::string stored = json{{"settings", {{"app_language", language}, {"theme", "light"}}}}.dump();
  test_support::SimAppProcess app({.before_start = [&](const fs::path& home) {
    fs::create_directories(home / APP_DATA);
    std::ofstream(home / APP_DATA / "settings_store.json", std::ios::binary) << stored;
  }});
  ASSERT_TRUE(app.session->connected());
  EXPECT_EQ(app.invoke("get_app_settings")["resolve"]["theme"], "system");
  EXPECT_EQ(app.invoke("change_theme_setting", {{"theme", "dark"}}), json({{"resolve", nullptr}}));
  const auto aside = set_aside(app.home / APP_DATA);
  ASSERT_EQ(aside.size(), 1U);
  EXPECT_EQ(fs::file_size(aside.front()), stored.size());

  app.restart("again.err");
  EXPECT_EQ(app.invoke("get_app_settings")["resolve"]["theme"], "dark");
  EXPECT_EQ(set_aside(app.home / APP_DATA).size(), 1U);
}

// On a disk that takes no more, every settings command answers that its change was not
// kept, and the app goes on with what the file holds: the page, the app and the file agree.
TEST(Process, EverySettingsCommandReportsAChangeTheDiskDidNotKeep) {
  test_support::SimAppProcess app;
  ASSERT_TRUE(app.session->connected());
  ASSERT_EQ(app.invoke("change_theme_setting", {{"theme", "dark"}}), json({{"resolve", nullptr}}));
  app.stop();
  // The store file grows past what the disk still takes; every other file of the app fits.
  const fs::path file = app.home / APP_DATA / "settings_store.json";
  std::ifstream in(file);
  json stored = json::parse(in);
  in.close();
  stored["padding"] = std::string(2 * 1024 * 1024, 'p');
  std::ofstream(file, std::ios::binary) << stored.dump();
  {
    test_support::FileSizeLimit full(1024 * 1024);
    app.restart("full.err");
  }
  ASSERT_TRUE(app.session->connected());
  // As the main page does at its start.
  ASSERT_EQ(app.invoke("initialize_shortcuts"), json({{"resolve", nullptr}}));
  const json before = app.invoke("get_app_settings")["resolve"];
  ASSERT_EQ(before["theme"], "dark");

  struct Row {
    std::string command;
    json args;
  };
  const std::vector<Row> rows = {
      {"change_paste_method_setting", {{"method", "direct"}}},
      {"change_auto_submit_key_setting", {{"key", "ctrl_enter"}}},
      {"change_clipboard_handling_setting", {{"handling", "copy_to_clipboard"}}},
      {"change_typing_tool_setting", {{"tool", "xdotool"}}},
      {"change_paste_delay_ms_setting", {{"ms", 321}}},
      {"change_paste_delay_after_ms_setting", {{"ms", 321}}},
      {"change_reliable_paste_setting", {{"enabled", !before["reliable_paste"].get<bool>()}}},
      {"change_append_trailing_space_setting", {{"enabled", !before["append_trailing_space"].get<bool>()}}},
      {"change_auto_submit_setting", {{"enabled", !before["auto_submit"].get<bool>()}}},
      {"change_external_script_path_setting", {{"path", "/usr/bin/true"}}},
      {"change_overlay_style_setting", {{"style", "none"}}},
      {"change_overlay_position_setting", {{"position", "top"}}},
      {"change_binding", {{"id", "paste_last"}, {"binding", "ctrl+shift+f7"}}},
      {"change_keyboard_implementation_setting", {{"implementation", "gtk"}}},
      {"complete_onboarding", json::object()},
      {"set_log_level", {{"level", before["log_level"] == "trace" ? "error" : "trace"}}},
      {"change_learn_from_edits_setting", {{"enabled", !before["learn_from_edits"].get<bool>()}}},
      {"set_history_day_only", {{"enabled", true}}},
      {"set_history_enabled", {{"enabled", false}}},
      {"reset_dictation_stats", json::object()},
      {"change_buddy_mood_setting", {{"mood", "wild"}}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.command);
    EXPECT_EQ(app.invoke(row.command, row.args), json({{"reject", "settings_save_failed"}}));
    EXPECT_EQ(app.invoke("get_app_settings")["resolve"], before);
  }

  app.restart("after.err");
  EXPECT_EQ(app.invoke("get_app_settings")["resolve"], before);
}

}  // namespace

// The built program's settings store against values and files too large for it: what it
// refuses, and that a store it could not read back never locks every later change out.
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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

}  // namespace

// The app-level commands as a page reaches them: arguments decoded by the dispatch, the
// answers and error texts the page receives.
#include "commands/app/app_handlers.hpp"

#include <string>

#include <gtest/gtest.h>

#include "app_rig.hpp"
#include "support/page_invoke.hpp"

namespace {

// The rig is a base, so its commands are built before the constructor body hands them to the
// handlers. On teardown the dispatch, a member here, goes before the commands that its handlers
// were installed with.
struct AppHandlers : ::testing::Test, app_test::AppRig {
  test_support::PageDispatch pages;

  AppHandlers() { commands::app::install_app_handlers(pages.dispatcher, commands); }

  std::string invoke(const std::string& name, const std::string& args) { return pages.answer_line(name, args); }
};

TEST_F(AppHandlers, LogLevelAcceptsNamesAndNumbers) {
  // Names are matched without regard to case and stored in lower case. Numbers from the page run
  // opposite to the file level: 1 means trace, which is stored as "trace" and sets file level 5.
  const std::tuple<const char*, const char*, std::uint8_t> rows[] = {
      {R"({"level":"WARN"})", "warn", 2},
      {R"({"level":1})", "trace", 5},
      {R"({"level":"Error"})", "error", 1},
  };
  for (const auto& [args, stored, file_level] : rows) {
    EXPECT_EQ(invoke("set_log_level", args), "resolve null") << args;
    EXPECT_EQ(env.stored()["log_level"], stored) << args;
    EXPECT_EQ(logging::FILE_LOG_LEVEL.load(), file_level) << args;
  }
}

TEST_F(AppHandlers, LogLevelRefusalChangesNothing) {
  // Starting from warn gives a known state, stored "warn" and file level 2, that each refused call
  // below must leave alone. It is an assertion that stops the test because the later checks mean
  // nothing without it.
  ASSERT_EQ(invoke("set_log_level", R"({"level":"warn"})"), "resolve null");
  const std::string prefix = R"(reject "invalid args `level` for command `set_log_level`: )";
  const std::pair<const char*, const char*> rows[] = {
      {R"({"level":0})", "expected 1-5"},
      {R"({"level":6})", "expected 1-5"},
      {R"({"level":true})", "expected a string or integer representing log level"},
      {R"({"level":"verbose"})", "`verbose`"},
  };
  for (const auto& [args, quoted] : rows) {
    const auto answer = invoke("set_log_level", args);
    // The prefix is pinned in full, but of the reason only a telling fragment is, so the remaining
    // wording may change.
    EXPECT_TRUE(answer.starts_with(prefix)) << answer;
    EXPECT_NE(answer.find(quoted), std::string::npos) << answer;
    EXPECT_EQ(env.stored()["log_level"], "warn") << args;
    EXPECT_EQ(logging::FILE_LOG_LEVEL.load(), 2) << args;
  }
}

TEST_F(AppHandlers, AnswersAndErrorTexts) {
  const auto home = env.home.path().string();
  // An answer line is the outcome word followed by JSON, which is why the path is expected inside
  // quotes and an empty success reads "resolve null".
  EXPECT_EQ(invoke("get_log_dir_path", ""), "resolve \"" + home + "/Library/Logs/app.mirn.mac\"");
  EXPECT_EQ(invoke("is_laptop", ""), "resolve false");
  EXPECT_EQ(invoke("complete_onboarding", ""), "resolve null");
  recorder.fail("opener.open", {"io", "no handler"});
  EXPECT_EQ(invoke("open_log_dir", ""), R"(reject "Failed to open log directory: no handler")");
}

// A store that cannot be replaced: each change answers the save failure, and nothing it
// would have set or announced happens.
TEST_F(AppHandlers, ChangesAnswerTheSaveFailure) {
  // Read before the blocker comes: one found at opening is set aside instead.
  (void)env.store.get_settings();
  env.block_file("folder", {});
  const std::pair<const char*, const char*> rows[] = {
      {"change_debug_mode_setting", R"({"enabled":true})"},
      {"change_start_hidden_setting", R"({"enabled":true})"},
  };
  for (const auto& [command, args] : rows) {
    EXPECT_EQ(invoke(command, args), R"(reject "settings_save_failed")") << command;
  }
  // Both switches were asked to turn on. The stream flag staying off and the empty event list show
  // that the save comes first and that its failure stops the rest.
  EXPECT_FALSE(logging::WEBVIEW_LOG_STREAMING.load());
  EXPECT_TRUE(emitter.names().empty());
  // The settings in memory must match the defaults as a whole, so a change that could not be saved
  // does not linger until the next read.
  EXPECT_EQ(env.store.get_settings(), settings::get_default_settings());
}

}  // namespace

// The application shell's small commands: folders, the laptop test, the log level and
// the three switches.
#include <expected>
#include <string>

#include <gtest/gtest.h>

#include "app_rig.hpp"

namespace {

using Answer = std::expected<void, std::string>;
using Changes = std::vector<std::pair<std::string, std::string>>;

// Each test gets its own instance, so the temporary home, the settings store and the recorders
// start fresh. The log globals are process-wide, and the rig's destructor puts those back.
struct Fixture : ::testing::Test, app_test::AppRig {};

TEST_F(Fixture, FoldersHangOffTheHomeFolder) {
  const auto home = env.home.path().string();
  EXPECT_EQ(commands.get_app_dir_path(), home + "/Library/Application Support/app.mirn.mac");
  EXPECT_EQ(commands.get_log_dir_path(), home + "/Library/Logs/app.mirn.mac");

  // Nothing exists yet: the opener is asked anyway and nothing is created.
  EXPECT_TRUE(commands.open_app_data_dir());
  EXPECT_TRUE(commands.open_log_dir());
  EXPECT_TRUE(commands.open_recordings_folder());
  // The list is compared in call order, one entry for each open call, with the recordings folder
  // sitting inside the app data folder.
  EXPECT_EQ(opener.opened(), (std::vector<std::string>{home + "/Library/Application Support/app.mirn.mac",
                                                       home + "/Library/Logs/app.mirn.mac",
                                                       home + "/Library/Application Support/app.mirn.mac/recordings"}));
  EXPECT_FALSE(std::filesystem::exists(env.home.path() / "Library"));
}

TEST_F(Fixture, FolderErrorTexts) {
  const std::string no_home = "the home folder is unknown (HOME is not set)";
  // One injected failure covers all three calls below. Its message ends up in each answer, while
  // the code "io" does not appear.
  recorder.fail("opener.open", {"io", "no handler"});
  EXPECT_EQ(commands.open_app_data_dir(), Answer(std::unexpected("Failed to open app data directory: no handler")));
  EXPECT_EQ(commands.open_log_dir(), Answer(std::unexpected("Failed to open log directory: no handler")));
  EXPECT_EQ(commands.open_recordings_folder(), Answer(std::unexpected("Failed to open recordings folder: no handler")));

  // The opener failure is still armed here, yet the answers name the directory lookup. The path is
  // therefore resolved before the opener is asked. The recordings folder reports the app data text
  // because its path is built from that folder.
  paths.set_home(std::nullopt);
  const std::string get_data = "Failed to get app data directory: " + no_home;
  const std::string get_log = "Failed to get log directory: " + no_home;
  EXPECT_EQ(commands.get_app_dir_path().error(), get_data);
  EXPECT_EQ(commands.get_log_dir_path().error(), get_log);
  EXPECT_EQ(commands.open_app_data_dir(), Answer(std::unexpected(get_data)));
  EXPECT_EQ(commands.open_recordings_folder(), Answer(std::unexpected(get_data)));
  EXPECT_EQ(commands.open_log_dir(), Answer(std::unexpected(get_log)));
}

TEST_F(Fixture, LaptopFollowsThePowerReport) {
  EXPECT_EQ(commands.is_laptop(), false);
  power.set_report({.laptop = true});
  EXPECT_EQ(commands.is_laptop(), true);
}

TEST_F(Fixture, LogLevelSetsTheFileLevelAndTheSetting) {
  // The file level is a verbosity count running from 5 for trace down to 1 for error, so a higher
  // number lets more through.
  const std::pair<settings::LogLevel, std::uint8_t> rows[] = {
      {settings::LogLevel::Trace, 5}, {settings::LogLevel::Debug, 4}, {settings::LogLevel::Info, 3},
      {settings::LogLevel::Warn, 2},  {settings::LogLevel::Error, 1},
  };
  for (const auto& [level, file_level] : rows) {
    EXPECT_TRUE(commands.set_log_level(level));
    EXPECT_EQ(env.store.get_settings().log_level, level);
    EXPECT_EQ(logging::FILE_LOG_LEVEL.load(), file_level);
  }
}

TEST_F(Fixture, OnboardingIsCompletedQuietly) {
  EXPECT_TRUE(commands.complete_onboarding());
  // Completing twice is accepted and still sends no event, unlike the two switches tested below.
  EXPECT_TRUE(commands.complete_onboarding());
  EXPECT_TRUE(env.store.get_settings().onboarding_completed);
  EXPECT_TRUE(emitter.sent().empty());
}

TEST_F(Fixture, DebugModeSwitchesTheLogStreamAndAnnounces) {
  EXPECT_TRUE(commands.change_debug_mode_setting(true));
  EXPECT_TRUE(logging::WEBVIEW_LOG_STREAMING.load());
  EXPECT_TRUE(env.store.get_settings().debug_mode);
  EXPECT_TRUE(commands.change_debug_mode_setting(false));
  EXPECT_TRUE(commands.change_debug_mode_setting(false));  // announced even when already off
  EXPECT_FALSE(logging::WEBVIEW_LOG_STREAMING.load());
  EXPECT_FALSE(env.store.get_settings().debug_mode);
  // Three calls give three events although the value changed only twice: the event follows the
  // call, not a difference in the setting.
  EXPECT_EQ(emitter.sent(), (Changes{{"settings-changed", R"({"setting":"debug_mode","value":true})"},
                                     {"settings-changed", R"({"setting":"debug_mode","value":false})"},
                                     {"settings-changed", R"({"setting":"debug_mode","value":false})"}}));
}

TEST_F(Fixture, StartHiddenIsStoredAndAnnouncedEvenWhenTheEventFails) {
  // With sending set to fail, the command still succeeds and the setting is stored. The emitter
  // lists the attempt anyway, which is how the last check can see it.
  emitter.set_fail(true);
  EXPECT_TRUE(commands.change_start_hidden_setting(true));
  EXPECT_TRUE(env.store.get_settings().start_hidden);
  EXPECT_EQ(emitter.sent(), (Changes{{"settings-changed", R"({"setting":"start_hidden","value":true})"}}));
}

}  // namespace

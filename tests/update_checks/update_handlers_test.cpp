// The update commands as a page reaches them: arguments decoded by the dispatch, the
// answers and error texts the page receives.
#include "update_checks/update_handlers.hpp"

#include <atomic>
#include <string>

#include <gtest/gtest.h>

#include "platform/sim/sim_services.hpp"
#include "platform/sim/sim_system.hpp"
#include "support/page_invoke.hpp"
#include "support/recording_emitter.hpp"
#include "support/settings_store_fixture.hpp"
#include "update_checks/update_checks.hpp"
#include "update_checks/update_lock.hpp"

namespace {

struct NoTray final : update_checks::UpdateTray {
  std::optional<std::string> ready;
  void set_update_ready(std::optional<std::string> version) override { ready = std::move(version); }
  bool busy() const override { return false; }
};

struct UpdateHandlers : ::testing::Test {
  settings_test::Env env;
  platform::sim::SimIdleTime idle;
  platform::sim::SimPaths paths{env.home.path(), "/Applications/mirn.app/Contents/MacOS/mirn"};
  test_support::RecordingEmitter emitter;
  NoTray tray;
  update_checks::UpdateLock lock{[] { return true; }};
  std::atomic<bool> downloaded{false};
  update_checks::UpdateChecks checks{
      {env.store, emitter, tray, [](const std::string&) {}, idle, paths, lock, downloaded, "4.0.0"}};
  test_support::PageDispatch pages;

  UpdateHandlers() { update_checks::install_update_handlers(pages.dispatcher, checks); }

  std::string invoke(const std::string& name, const std::string& args) { return pages.answer_line(name, args); }
};

TEST_F(UpdateHandlers, AnswersAndErrorTexts) {
  EXPECT_EQ(invoke("is_update_checks_locked", ""), "resolve true");
  EXPECT_EQ(invoke("update_install_blocked", ""), "resolve false");
  EXPECT_EQ(invoke("change_update_checks_setting", R"({"enabled":false})"),
            R"x(reject "Update checks are disabled by system configuration (MIRN_DISABLE_UPDATER)")x");
  EXPECT_EQ(invoke("set_update_ready", R"({"version":"4.1.0","firstSighting":false})"), "resolve null");
  EXPECT_EQ(tray.ready, "4.1.0");
  EXPECT_EQ(invoke("set_update_ready", R"({"version":null,"firstSighting":true})"), "resolve null");
  EXPECT_EQ(tray.ready, std::nullopt);
  paths.set_home(std::nullopt);
  EXPECT_EQ(invoke("mark_update_restart", ""), R"(reject "no app data dir")");
}

// A store that cannot be replaced: each change answers the save failure, and nothing it
// would have set or announced happens.
TEST_F(UpdateHandlers, ChangesAnswerTheSaveFailure) {
  // Read before the blocker comes: one found at opening is set aside instead.
  (void)env.store.get_settings();
  env.block_file("folder", {});
  const std::pair<const char*, const char*> rows[] = {
      {"change_show_whats_new_on_update_setting", R"({"enabled":false})"},
      {"change_whats_new_last_seen_version_setting", R"({"version":"4.1.0"})"},
  };
  for (const auto& [command, args] : rows) {
    EXPECT_EQ(invoke(command, args), R"(reject "settings_save_failed")") << command;
  }
  EXPECT_TRUE(emitter.names().empty());
  EXPECT_EQ(env.store.get_settings(), settings::get_default_settings());
}

}  // namespace

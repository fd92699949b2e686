// The start-at-login commands through the real dispatch with a real settings store file:
// what is stored, emitted and answered.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "autostart/commands.hpp"
#include "autostart_fixture.hpp"
#include "settings/commands.hpp"
#include "support/page_invoke.hpp"
#include "support/settings_store_fixture.hpp"

namespace {

using autostart_test::Login;
using platform::LoginItemStatus;

// Keeps each event as its name, a space and the JSON payload, so one string comparison covers
// both; emitting always succeeds.
class Events final : public settings::Emitter {
 public:
  utils::Result<void> emit(std::string_view event, std::string_view payload) override {
    sent.push_back(std::string(event) + " " + std::string(payload));
    return {};
  }
  std::vector<std::string> sent;
};

// A simulated login item, a settings store and a page dispatcher joined as the app joins them.
// `deps` hides the base member of the same name, so its initialiser has to say Login::deps. `env`
// and `events` stand before it because members are built in declaration order and it is built from
// them.
struct Pages : Login {
  settings_test::Env env;
  Events events;
  autostart::CommandDeps deps{Login::deps, env.store, events};
  test_support::PageDispatch pages;

  // The app shell creates the data folder before any command runs.
  Pages() {
    std::filesystem::create_directories(env.folder);
    autostart::install_commands(pages.dispatcher, deps);
  }

  // The flag tells success from error and the text is JSON, which is why expected strings carry
  // their own quotes.
  std::pair<bool, std::string> invoke(const std::string& name, const std::string& args = "{}") {
    return pages.answer(name, args);
  }
  void stored_flags(bool enabled, bool default_done, bool onboarding) {
    // A failed assertion here leaves only this helper, not the test that called it.
    ASSERT_TRUE(env.store.update([&](settings::AppSettings& s) {
      s.autostart_enabled = enabled;
      s.autostart_default_done = default_done;
      s.onboarding_completed = onboarding;
    }));
  }
};

using Answer = std::pair<bool, std::string>;

TEST(AutostartCommands, ChangeStoresEmitsAndAnswersTheState) {
  struct Row {
    const char* name;
    const char* executable;
    bool enabled;
    Answer expected;
    std::vector<std::string> calls;
  };
  const std::vector<Row> rows = {
      {"on", autostart_test::INSTALLED, true, {true, "\"on\""}, {"login_items.register"}},
      {"off", autostart_test::INSTALLED, false, {true, "\"off\""}, {}},
      {"from a disk image", "/Volumes/m/mirn.app/Contents/MacOS/mirn", true, {true, "\"move_to_applications\""}, {}},
  };
  for (const auto& row : rows) {
    Pages p;
    p.sim.paths.set_executable(row.executable);
    EXPECT_EQ(p.invoke("change_autostart_setting", row.enabled ? R"({"enabled":true})" : R"({"enabled":false})"),
              row.expected)
        << row.name;
    EXPECT_EQ(p.changes(), row.calls) << row.name;
    // The wish is stored even when it can't be carried out: from a disk image the answer is
    // move_to_applications and no call is made, yet the setting reads true. The next check reads
    // the same value from the stored data, not just from the store object.
    EXPECT_EQ(p.env.store.get_settings().autostart_enabled, row.enabled) << row.name;
    EXPECT_EQ(p.env.stored()["autostart_enabled"], row.enabled) << row.name;
    // Comparing the complete list proves that exactly one event went out.
    EXPECT_EQ(p.events.sent, std::vector<std::string>{std::string(R"(settings-changed {"setting":"autostart_enabled","value":)") +
                                                      (row.enabled ? "true" : "false") + "}"})
        << row.name;
  }
  Pages p;
  // Without the `enabled` argument the command must fail before anything is announced.
  EXPECT_FALSE(p.invoke("change_autostart_setting", "{}").first);
  EXPECT_TRUE(p.events.sent.empty());
}

TEST(AutostartCommands, StateAndLoginItemsPane) {
  Pages p;
  p.sim.login_items.set_status(LoginItemStatus::RequiresApproval);
  EXPECT_EQ(p.invoke("get_autostart_state"), (Answer{true, "\"needs_approval\""}));
  EXPECT_EQ(p.invoke("open_login_items_settings"), (Answer{true, "null"}));
  p.sim.recorder.fail("login_items.open_settings", {"unsupported", "no such pane"});
  // The page gets the error's detail text as a JSON string, not its code.
  EXPECT_EQ(p.invoke("open_login_items_settings"), (Answer{false, "\"no such pane\""}));
  // Without the service the pane is opened by its address.
  p.sim.login_items.set_service_available(false);
  EXPECT_EQ(p.invoke("open_login_items_settings"), (Answer{true, "null"}));
  // A single entry shows that the earlier requests, made while the service was available, did not
  // go through the opener.
  EXPECT_EQ(p.sim.opener.opened(),
            std::vector<std::string>{"x-apple.systempreferences:com.apple.LoginItems-Settings.extension"});
  p.sim.recorder.fail("opener.open", {"io", "cannot open"});
  EXPECT_EQ(p.invoke("open_login_items_settings"), (Answer{false, "\"cannot open\""}));
}

// An answer of null means the default was not applied. Only a fresh install whose item is plainly
// off gets registered.
TEST(AutostartCommands, OnboardingDefaultIsAppliedOnceToFreshInstalls) {
  struct Row {
    const char* name;
    const char* executable;
    LoginItemStatus status;
    bool enabled, default_done, onboarding;
    Answer expected;
    bool enabled_after, done_after;
    std::vector<std::string> calls;
  };
  const char* installed = autostart_test::INSTALLED;
  // Finding the item already on, or switched off by the user, still marks the default as done, so
  // it can't override that choice later. A development run and an earlier completed onboarding
  // leave the mark unset.
  const std::vector<Row> rows = {
      {"fresh install, item off", installed, LoginItemStatus::NotRegistered, false, false, false, {true, "\"on\""},
       true, true, {"login_items.register"}},
      {"fresh install, item on", installed, LoginItemStatus::Enabled, false, false, false, {true, "null"}, false,
       true, {}},
      {"fresh install, switched off by the user", installed, LoginItemStatus::RequiresApproval, false, false, false,
       {true, "null"}, false, true, {}},
      {"default already applied", installed, LoginItemStatus::NotRegistered, false, true, false, {true, "null"},
       false, true, {}},
      {"onboarding completed before", installed, LoginItemStatus::NotRegistered, false, false, true, {true, "null"},
       false, false, {}},
      {"development run", "/src/build/mirn", LoginItemStatus::NotRegistered, false, false, false, {true, "null"},
       false, false, {}},
  };
  for (const auto& row : rows) {
    Pages p;
    p.sim.paths.set_executable(row.executable);
    p.sim.login_items.set_status(row.status);
    p.stored_flags(row.enabled, row.default_done, row.onboarding);
    EXPECT_EQ(p.invoke("apply_autostart_default"), row.expected) << row.name;
    // The setting turns true only where the default was really applied; an item found on leaves it
    // false.
    EXPECT_EQ(p.env.stored()["autostart_enabled"], row.enabled_after) << row.name;
    EXPECT_EQ(p.env.stored()["autostart_default_done"], row.done_after) << row.name;
    EXPECT_EQ(p.changes(), row.calls) << row.name;
    // A second call never does anything.
    EXPECT_EQ(p.invoke("apply_autostart_default"), (Answer{true, "null"})) << row.name;
    // The recorder still holds the first call's entries, so an equal list means that the second
    // call added none.
    EXPECT_EQ(p.changes(), row.calls) << row.name;
  }
}

// A refused registration does not undo the stored wish or the done mark, so the default is spent
// after one attempt even though the answer is "failed".
TEST(AutostartCommands, FailedDefaultStillKeepsTheFlags) {
  Pages p;
  p.stored_flags(false, false, false);
  p.sim.recorder.fail("login_items.register", {"io", "refused"});
  EXPECT_EQ(p.invoke("apply_autostart_default"), (Answer{true, "\"failed\""}));
  EXPECT_EQ(p.env.stored()["autostart_enabled"], true);
  EXPECT_EQ(p.env.stored()["autostart_default_done"], true);
}

}  // namespace

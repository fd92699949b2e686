/*
 * Sends the permission commands through a dispatcher against a simulated platform and compares the
 * success flag and the JSON text that come back. A test builds a fresh Env, sets the simulated
 * microphone and accessibility state or the plain fields behind the callbacks, and then invokes a
 * command by name. State has to be in place before the invoke, since the callbacks read the fields
 * at the time they are called. For the settings commands the simulated opener gives a second
 * result to check: the addresses it was asked to open.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "permissions/permissions.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/page_invoke.hpp"

namespace {

using platform::MicStatus;

// The three callbacks in deps capture `this`, so a test uses its Env where it was built: deps
// taken from one Env would go on reading the fields of that one.
struct Env {
  platform::sim::SimPlatform sim{std::nullopt, "/app/mirn"};
  bool tap_ready = false;
  std::uint8_t ax_state = 0;
  bool olvo_started = false;
  permissions::PermissionsDeps deps{sim.permissions, sim.opener, "app.mirn.mac", [this] { return tap_ready; },
                                    [this] { return ax_state; }, [this] { return olvo_started; }};

  std::pair<bool, std::string> invoke(const std::string& name, const std::string& args = "{}") {
    return test_support::page_invoke(
        [this](bridge::Dispatcher& d) { permissions::install_permissions_commands(d, deps); }, name, args);
  }
};

TEST(PermissionsReport, ReportsEachPermissionState) {
  struct Case {
    const char* name;
    MicStatus mic;
    bool trusted;
    bool tap_ready;
    std::uint8_t ax_state;
    bool olvo_started;
    const char* report;
  };
  // Among these rows hotkey_ready is false only where olvo_started is true, tap_ready is false and
  // ax_state is 0 or 1. The same missing tap with ax_state 2, or with olvo_started false, reports
  // true.
  const Case cases[] = {
      {"all granted, tap running", MicStatus::Authorised, true, true, 1, true,
       R"({"mic":"granted","accessibility":true,"hotkey_ready":true})"},
      {"own engine waiting for its tap", MicStatus::Authorised, true, false, 1, true,
       R"({"mic":"granted","accessibility":true,"hotkey_ready":false})"},
      {"trust not known yet, own engine waiting", MicStatus::NotDetermined, true, false, 0, true,
       R"({"mic":"not_determined","accessibility":true,"hotkey_ready":false})"},
      {"accessibility revoked", MicStatus::Denied, false, false, 2, true,
       R"({"mic":"denied","accessibility":false,"hotkey_ready":true})"},
      {"only the framework backend", MicStatus::Restricted, false, false, 1, false,
       R"({"mic":"restricted","accessibility":false,"hotkey_ready":true})"},
  };
  for (const auto& c : cases) {
    Env env;
    env.sim.permissions.set_microphone(c.mic);
    env.sim.permissions.set_accessibility_trusted(c.trusted);
    env.tap_ready = c.tap_ready;
    env.ax_state = c.ax_state;
    env.olvo_started = c.olvo_started;
    // The report is compared as text, so key order and spacing count as well as the values.
    EXPECT_EQ(env.invoke("get_permissions"), std::make_pair(true, std::string(c.report))) << c.name;
  }
}

TEST(SettingsPanes, OpenTheirSystemSettingsPage) {
  struct Case {
    const char* args;
    std::optional<std::string> opened;
  };
  // Keyboard is accepted as an object with one key whose value is null. The lower-case text, the
  // value 1 and a second key beside it are each refused, as are a number and a missing pane.
  const Case cases[] = {
      {R"({"pane":"Microphone"})", "x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone"},
      {R"({"pane":"Accessibility"})", "x-apple.systempreferences:com.apple.preference.security?Privacy_Accessibility"},
      {R"({"pane":"Notifications"})",
       "x-apple.systempreferences:com.apple.Notifications-Settings.extension?id=app.mirn.mac"},
      {R"({"pane":"LoginItems"})", "x-apple.systempreferences:com.apple.LoginItems-Settings.extension"},
      {R"({"pane":{"Keyboard":null}})", "x-apple.systempreferences:com.apple.Keyboard-Settings.extension"},
      {R"({"pane":"keyboard"})", std::nullopt},
      {R"({"pane":{"Keyboard":1}})", std::nullopt},
      {R"({"pane":{"Keyboard":null,"Microphone":null}})", std::nullopt},
      {R"({"pane":7})", std::nullopt},
      {R"({})", std::nullopt},
  };
  for (const auto& c : cases) {
    Env env;
    auto [ok, answer] = env.invoke("open_settings_pane", c.args);
    EXPECT_EQ(ok, c.opened.has_value()) << c.args << " " << answer;
    if (c.opened) {
      EXPECT_EQ(answer, "null");
      EXPECT_EQ(env.sim.opener.opened(), std::vector<std::string>{*c.opened}) << c.args;
    } else {
      // The answer is itself a JSON string, hence the escaped quote at the start of the expected
      // prefix. Nothing may have been opened when the arguments are refused.
      EXPECT_TRUE(answer.starts_with("\"invalid args `pane` for command `open_settings_pane`")) << answer;
      EXPECT_TRUE(env.sim.opener.opened().empty()) << c.args;
    }
  }
}

TEST(SettingsPanes, AnOpenerFailureIsTheAnswer) {
  Env env;
  // Scripted once, the failure has to answer both commands below. Each returns the message as a
  // JSON string, without the "io" code.
  env.sim.recorder.fail("opener.open", {"io", "no handler for x-apple.systempreferences"});
  EXPECT_EQ(env.invoke("open_accessibility_settings"),
            std::make_pair(false, std::string(R"("no handler for x-apple.systempreferences")")));
  EXPECT_EQ(env.invoke("open_settings_pane", R"({"pane":"Microphone"})"),
            std::make_pair(false, std::string(R"("no handler for x-apple.systempreferences")")));
}

}  // namespace

// Quitting the built program: a web service that holds a request does not hold the quit,
// and a launch that meets the quitting app starts once it is gone.
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_session.hpp"
#include "support/sim_app_process.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/tls/test_pki.hpp"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test_support::ChildProcess;
using test_support::SimAppProcess;
using test_support::standins::WebStandin;

const fs::path APP_DATA = "Library/Application Support/app.mirn.mac";

// A run that ended without its quit: the next start uploads its telemetry at once.
void unclean_last_run(const fs::path& home) {
  fs::create_directories(home / APP_DATA);
  std::ofstream(home / APP_DATA / "telemetry.running") << "4.0.0";
  ::chmod((home / APP_DATA / "telemetry.running").c_str(), 0600);
}

// Each request the launch makes by itself, held by a service that accepts it and never
// answers: the quit ends it and the app within seconds, with a clean exit.
TEST(Process, AQuitEndsTheWebRequestTheServiceHolds) {
  struct Row {
    const char* name;
    const char* method;
    const char* path;
    std::function<void(const fs::path& home)> before_start;
  };
  const Row rows[] = {
      {"the device registration", "POST", "/api/device/register", {}},
      {"the account refresh", "GET", "/api/me", {}},
      {"the telemetry upload", "POST", "/api/telemetry", unclean_last_run},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.name);
    WebStandin web;
    web.push(row.method, row.path, {.hold = true});
    SimAppProcess app({.origin = web.origin(),
                       .ca_file = test_support::tls::TestPki::get().ca_file(),
                       .before_start = row.before_start});
    ASSERT_TRUE(app.session->connected()) << app.child->stderr_text();
    ASSERT_TRUE(web.wait_for_requests(row.path, 1, 20s)) << app.child->stderr_text();
    EXPECT_LT(test_support::quit_time(*app.child), test_support::QUIT_BOUND);
    EXPECT_EQ(app.child->wait(), 0) << app.child->stderr_text();
    app.session.reset();
    app.child.reset();
  }
}

// A second launch right after the quit began is not handed to the app that goes: it waits
// until that app is gone and then runs itself, with its window shown.
TEST(Process, ALaunchDuringAQuitStartsOnceTheQuittingAppIsGone) {
  WebStandin web;
  // The first app's quit has a request to end.
  web.push("POST", "/api/device/register", {.hold = true});
  SimAppProcess first({.origin = web.origin(), .ca_file = test_support::tls::TestPki::get().ca_file()});
  ASSERT_TRUE(first.session->connected()) << first.child->stderr_text();
  ASSERT_TRUE(web.wait_for_requests("/api/device/register", 1, 20s)) << first.child->stderr_text();
  auto env = first.environment();
  const fs::path control = first.dir.path() / "second.sock";
  env["MIRN_SIM_CONTROL"] = control.string();

  first.child->signal(SIGTERM);
  ChildProcess second({MIRN_EXE}, env, first.dir.path() / "second.err");
  EXPECT_EQ(first.child->wait(), 0) << first.child->stderr_text();
  first.session.reset();
  first.child.reset();
  ASSERT_TRUE(second.wait_for_file(control, 30s)) << "the launch ended: " << second.stderr_text();
  test_support::ControlSession session(control);
  ASSERT_TRUE(session.connected());
  bool shown = false;
  const nlohmann::json windows = session.ask({{"state", "windows"}})["resolve"];
  for (const auto& window : windows) {
    if (window["label"] == "main") shown = window["visible"].get<bool>();
  }
  EXPECT_TRUE(shown);
  second.signal(SIGTERM);
  EXPECT_EQ(second.wait(), 0) << second.stderr_text();
}

}  // namespace

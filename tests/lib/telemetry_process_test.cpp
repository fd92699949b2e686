// Telemetry of the built program: a run that is killed is reported by the next start.
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "support/child_process.hpp"
#include "support/control_session.hpp"
#include "support/sim_app_env.hpp"
#include "support/standins/web/web_standin.hpp"
#include "support/temp_dir.hpp"
#include "support/tls/test_pki.hpp"

namespace {

using test_support::ChildProcess;

// Both processes get the same environment and so the same home. The marker file left there by the
// first is all that tells the second about the kill.
TEST(Process, KilledRunIsReportedAsAnUncleanExitAtTheNextStart) {
  test_support::standins::WebStandin web;
  test_support::TempDir dir;
  auto home = dir.path() / "home";
  auto runtime_dir = dir.path() / "run";
  auto control = dir.path() / "control.sock";
  std::filesystem::create_directories(home);
  std::filesystem::create_directories(runtime_dir);
  std::filesystem::permissions(runtime_dir, std::filesystem::perms::owner_all);
  const auto env = test_support::sim_app_env({.home = home,
                                              .runtime = runtime_dir,
                                              .control = control,
                                              .origin = web.origin(),
                                              .ca_file = test_support::tls::TestPki::get().ca_file()});
  auto marker = home / "Library/Application Support/app.mirn.mac/telemetry.running";

  {
    ChildProcess first({MIRN_EXE}, env, dir.path() / "first.err");
    ASSERT_TRUE(first.wait_for_file(control, std::chrono::seconds(20))) << first.stderr_text();
    // Requests are served once set-up (and with it the run marker) is done.
    test_support::ControlSession session(control);
    ASSERT_TRUE(session.connected());
    // An answer proves that set-up is over, so the marker can be checked and the process killed
    // without a race.
    EXPECT_FALSE(session.ask({{"state", "windows"}}).is_null());
    ASSERT_TRUE(std::filesystem::exists(marker));
    // SIGKILL cannot be caught, so the process has no chance to remove its marker. wait() reports
    // such a death as 128 plus the signal number, here 137.
    first.signal(SIGKILL);
    EXPECT_EQ(first.wait(), 128 + SIGKILL);
  }
  EXPECT_TRUE(std::filesystem::exists(marker));
  // The killed process leaves its socket file behind. Unless it is removed, the wait for the
  // second process would succeed at once on the old file.
  std::filesystem::remove(control);

  ChildProcess second({MIRN_EXE}, env, dir.path() / "second.err");
  ASSERT_TRUE(second.wait_for_file(control, std::chrono::seconds(20))) << second.stderr_text();
  // The marker makes the uploader's first pass run at once instead of after a minute.
  ASSERT_TRUE(web.wait_for_requests("/api/telemetry", 1, std::chrono::seconds(20))) << second.stderr_text();
  auto body = nlohmann::json::parse(web.requests("/api/telemetry").at(0).body);
  EXPECT_EQ(body["app_version"], "4.0.0");
  // The upload may hold other events too, so only the unclean exits are counted, and there must be
  // exactly one.
  std::size_t unclean = 0;
  for (const auto& e : body["events"]) {
    if (e["name"] != "unclean_exit") continue;
    ++unclean;
    EXPECT_EQ(e["props"], (nlohmann::json{{"version", "4.0.0"}}));
  }
  EXPECT_EQ(unclean, 1u) << body.dump();
  // SIGTERM is the orderly counterpart: the process exits with 0 and takes its marker away.
  second.signal(SIGTERM);
  EXPECT_EQ(second.wait(), 0) << second.stderr_text();
  EXPECT_FALSE(std::filesystem::exists(marker));
}

}  // namespace

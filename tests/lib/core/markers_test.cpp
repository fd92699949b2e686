// Start-up repairs and records, and the loops' rhythms, through their own entry points.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <source_location>
#include <thread>

#include "autostart/legacy.hpp"
#include "lib/core/core_harness.hpp"
#include "logging/facility.hpp"
#include "managers/history/history_manager.hpp"
#include "platform/sim/sim_platform.hpp"
#include "support/temp_dir.hpp"
#include "utils/clock.hpp"
#include "utils/stop_flag.hpp"

namespace {

using core_test::read_file;

TEST(HistoryCleanup, FirstAfterAMinuteThenHourly) {
  test_support::TempDir dir;
  auto manager = managers::history::HistoryManager::create(dir.path() / "data");
  ASSERT_TRUE(manager);
  // The stand-in's clean-up fails once its folder is gone, which makes each pass visible.
  std::filesystem::remove_all(dir.path() / "data");
  utils::FakeClock clock;
  utils::StopFlag stop;
  logging::CaptureSink logs;
  std::thread loop([&] { managers::history::history_cleanup_loop(**manager, clock, stop); });
  auto passes = [&] { return logs.count("history retention cleanup failed: "); };
  auto step = [&](std::chrono::seconds d) {
    ASSERT_TRUE(clock.wait_for_pending(1));
    clock.advance(d);
  };
  // One sleeper at a time: advance only as far as the next sleep, so each one starts
  // from the time its predecessor ended.
  std::vector<std::pair<std::chrono::seconds, std::size_t>> timeline = {
      {std::chrono::seconds(59), 0}, {std::chrono::seconds(1), 1}, {std::chrono::seconds(3540), 1},
      {std::chrono::seconds(59), 1}, {std::chrono::seconds(1), 2},
  };
  for (auto [by, expected] : timeline) {
    step(by);
    ASSERT_TRUE(clock.wait_for_pending(1));
    EXPECT_EQ(passes(), expected) << "after " << by.count() << " s";
  }
  stop.stop();
  loop.join();
}

TEST(LegacyLaunchAgent, RemovedFileMovesLaunchAtLoginToTheService) {
  struct Row {
    const char* name;
    bool service, legacy_file, autostart;
    std::vector<std::string> calls;  // login-item calls made
    bool removed_log;
  } rows[] = {
      {"legacy file, autostart on", true, true, true, {"login_items.register"}, true},
      {"legacy file, autostart off", true, true, false, {}, true},
      {"no legacy file", true, false, true, {}, false},
      {"no service, on", false, false, true, {"login_items.register"}, false},
      {"no service, off", false, true, false, {"login_items.unregister"}, false},
  };
  for (const auto& row : rows) {
    test_support::TempDir home;
    platform::sim::SimPlatform sim{home.path(), home.path() / "mirn"};
    sim.login_items.set_service_available(row.service);
    auto agents = home.path() / "Library" / "LaunchAgents";
    std::filesystem::create_directories(agents);
    if (row.legacy_file) std::ofstream(agents / "mirn.plist") << "<plist/>";
    logging::CaptureSink logs;
    autostart::migrate_legacy_launch_agent(sim.login_items, sim.paths, "mirn", row.autostart);
    std::vector<std::string> calls;
    for (const auto& call : sim.recorder.calls()) {
      if (call.op.starts_with("login_items.") && call.op != "login_items.status") calls.push_back(call.op);
    }
    EXPECT_EQ(calls, row.calls) << row.name;
    EXPECT_EQ(logs.contains("Removed legacy autostart launch agent " + (agents / "mirn.plist").string()),
              row.removed_log)
        << row.name;
    if (row.service) {
      EXPECT_FALSE(std::filesystem::exists(agents / "mirn.plist")) << row.name;
    }
  }
}

}  // namespace

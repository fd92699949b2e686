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
#include "telemetry/crash.hpp"
#include "telemetry/events.hpp"
#include "telemetry/run_marker.hpp"
#include "utils/clock.hpp"
#include "utils/stop_flag.hpp"

namespace {

using core_test::read_file;

TEST(RunMarker, PreviousMarkerBecomesAnUncleanExitWithASafeVersion) {
  struct Row {
    const char* name;
    std::optional<std::string> previous;
    std::optional<std::string> reported;  // nullopt: no unclean_exit
  } rows[] = {
      {"absent", std::nullopt, std::nullopt},
      {"version and line break", "4.0.0\n", "4.0.0"},
      {"trimmed", "  3.2.1-beta \n", "3.2.1-beta"},
      {"33 characters", std::string(33, '1'), "unknown"},
      {"underscore", "4_0", "unknown"},
      {"space inside", "4 0", "unknown"},
      {"white space only", " \n", "unknown"},
      {"not UTF-8", std::string("\xff\xfe"), std::nullopt},
  };
  for (const auto& row : rows) {
    test_support::TempDir dir;
    if (row.previous) std::ofstream(dir.path() / "telemetry.running") << *row.previous;
    auto before = telemetry::buffered().size();
    telemetry::start_run(dir.path(), "4.0.0");
    auto events = telemetry::buffered();
    EXPECT_EQ(read_file(dir.path() / "telemetry.running"), "4.0.0") << row.name;
    EXPECT_EQ(telemetry::PREVIOUS_RUN_UNCLEAN.load(), row.reported.has_value()) << row.name;
    if (row.reported) {
      ASSERT_EQ(events.size(), before + 1) << row.name;
      EXPECT_EQ(events.back(), (telemetry::Event{"unclean_exit", {{"version", *row.reported}}})) << row.name;
    } else {
      EXPECT_EQ(events.size(), before) << row.name;
    }
    // The uploader's wake-up is kept for its first wait.
    EXPECT_EQ(telemetry::FLUSH.try_take(), row.reported.has_value()) << row.name;
    telemetry::end_run();
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "telemetry.running")) << row.name;
  }
}

TEST(RunMarker, CrashLinesAfterACleanExitWakeTheUploader) {
  test_support::TempDir dir;
  std::ofstream(dir.path() / "telemetry.crash") << "0badf00d 4.0.0\n";
  (void)telemetry::FLUSH.try_take();
  telemetry::start_run(dir.path(), "4.0.0");
  EXPECT_FALSE(telemetry::PREVIOUS_RUN_UNCLEAN.load());
  EXPECT_TRUE(telemetry::FLUSH.try_take());
}

TEST(CrashReport, OneLinePerLocationWhileTheFileIsSmall) {
  EXPECT_EQ(telemetry::crash_hash(""), "811c9dc5");
  EXPECT_EQ(telemetry::crash_hash("a"), "e40c292c");

  test_support::TempDir dir;
  auto here = std::source_location::current();
  telemetry::write_crash_report(dir.path(), "4.0.0", here);
  telemetry::write_crash_report(dir.path(), "4.0.0", here);
  auto line = telemetry::crash_hash(std::string(here.file_name()) + ":" + std::to_string(here.line())) + " 4.0.0\n";
  EXPECT_EQ(read_file(dir.path() / "telemetry.crash"), line);

  // A location of its own per row: each is handled once per process.
  auto below_cap = std::source_location::current();
  auto at_cap = std::source_location::current();
  struct Row {
    std::size_t existing;
    std::source_location where;
    bool appended;
  } rows[] = {{1020, below_cap, true}, {1024, at_cap, false}};
  for (const auto& row : rows) {
    test_support::TempDir capped;
    std::ofstream(capped.path() / "telemetry.crash") << std::string(row.existing, 'x');
    telemetry::write_crash_report(capped.path(), "4.0.0", row.where);
    auto size = std::filesystem::file_size(capped.path() / "telemetry.crash");
    EXPECT_EQ(size, row.appended ? row.existing + 15 : row.existing) << row.existing;
  }
}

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

// Start-up repairs and records, and the loops' rhythms, through their own entry points.
#include <gtest/gtest.h>

#include <filesystem>
#include <source_location>
#include <thread>

#include "lib/core/core_harness.hpp"
#include "logging/facility.hpp"
#include "managers/history/history_manager.hpp"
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

}  // namespace

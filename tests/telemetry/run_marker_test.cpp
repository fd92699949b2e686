// The run marker and the start-up steps.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/temp_dir.hpp"
#include "telemetry/install.hpp"
#include "telemetry/run_marker.hpp"
#include "utils/clock.hpp"

namespace {

using namespace telemetry;

// Gives an empty string for a missing file, so comparing with "4.0.0" also proves that the marker
// was written.
std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A marker left behind means the previous run never reached end_run. Its text is trimmed and
// reported if it looks like a version. Otherwise "unknown" is sent in its place, so stray file
// content never leaves, while bytes that are not UTF-8 count as no marker at all.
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
    utils::FakeClock clock;
    Buffer buffer(clock);
    test_support::TempDir dir;
    // The "absent" row leaves the folder empty, which is a first run or one after a clean exit.
    if (row.previous) std::ofstream(dir.path() / "telemetry.running") << *row.previous;
    start_run(buffer, dir.path(), "4.0.0");
    auto events = buffer.snapshot().events;
    // The marker is rewritten in each row, whatever it held before, and without a line break.
    EXPECT_EQ(read_file(dir.path() / "telemetry.running"), "4.0.0") << row.name;
    struct stat st {};
    ASSERT_EQ(::stat((dir.path() / "telemetry.running").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << row.name;
    // The flag and the event have to agree: one is set exactly when the other is recorded.
    EXPECT_EQ(buffer.previous_run_unclean(), row.reported.has_value()) << row.name;
    if (row.reported) {
      ASSERT_EQ(events.size(), 1u) << row.name;
      EXPECT_EQ(events[0].event, TelemetryEvent(UncleanExit{*row.reported})) << row.name;
    } else {
      EXPECT_TRUE(events.empty()) << row.name;
    }
    // The uploader's wake-up is kept for its first wait.
    EXPECT_EQ(buffer.flush().try_take(), row.reported.has_value()) << row.name;
    // start_run is handed the folder, but end_run gets only the buffer and finds the folder
    // through it. Without this call it would have no path to the marker.
    ASSERT_TRUE(buffer.set_dir(dir.path()));
    end_run(buffer);
    EXPECT_FALSE(std::filesystem::exists(dir.path() / "telemetry.running")) << row.name;
  }
}

// Crash lines alone are enough to wake the uploader, even with no event waiting and the run before
// it ended cleanly.
TEST(RunMarker, CrashLinesAfterACleanExitWakeTheUploader) {
  utils::FakeClock clock;
  Buffer buffer(clock);
  test_support::TempDir dir;
  std::ofstream(dir.path() / "telemetry.crash") << "0badf00d 4.0.0\n";
  start_run(buffer, dir.path(), "4.0.0");
  EXPECT_FALSE(buffer.previous_run_unclean());
  EXPECT_TRUE(buffer.flush().try_take());
}

// Both ends of a run meet the link: start_run must not overwrite its target and end_run must not
// harm it.
TEST(RunMarker, NeverWritesThroughALinkInTheMarkersPlace) {
  utils::FakeClock clock;
  Buffer buffer(clock);
  test_support::TempDir dir, outside;
  auto decoy = outside.path() / "decoy";
  std::ofstream(decoy) << "precious";
  std::filesystem::permissions(decoy, std::filesystem::perms(0644));
  std::filesystem::create_symlink(decoy, dir.path() / "telemetry.running");
  start_run(buffer, dir.path(), "4.0.0");
  ASSERT_TRUE(buffer.set_dir(dir.path()));
  end_run(buffer);
  EXPECT_EQ(read_file(decoy), "precious");
  struct stat st {};
  ASSERT_EQ(::stat(decoy.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  // Had the link been followed, its text would have been reported as a version or as "unknown". No
  // event means it was not even read.
  EXPECT_TRUE(buffer.snapshot().events.empty());
}

// Runs the whole start-up with a spawn function that counts the task and discards it. The upload
// loop therefore never runs, which is why the missing API getter is never called.
TEST(Start, RunsItsStepsInOrderAndStartsTheUploader) {
  utils::FakeClock clock;
  Buffer buffer(clock);
  test_support::TempDir dir;
  std::ofstream(dir.path() / "telemetry.running") << "3.9.1";
  int spawned = 0;
  start(buffer, StartDeps{dir.path(), "4.0.0", UploadDeps{clock, nullptr, "4.0.0"},
                          [&spawned](runtime::Task<void>) { ++spawned; }});
  EXPECT_EQ(spawned, 1);
  EXPECT_EQ(buffer.dir(), dir.path());
  EXPECT_EQ(read_file(dir.path() / "telemetry.running"), "4.0.0");
  std::vector<TelemetryEvent> events;
  for (const auto& e : buffer.snapshot().events) events.push_back(e.event);
  // The order shows the steps: the old marker is read first and the first launch recorded after
  // it. The second event also needs the buffer's folder to be set by then, because once() records
  // nothing without one.
  EXPECT_EQ(events, (std::vector<TelemetryEvent>{UncleanExit{"3.9.1"}, AppFirstLaunch{}}));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "telemetry.first_launch"));
  // The wake-up from the unclean exit is still stored, as no loop was there to consume it.
  EXPECT_TRUE(buffer.flush().try_take());
}

}  // namespace

// Retention passes on the injected clock: which unsaved rows go in each mode, what the
// retry queue protects, and that the rows' audio files go with them.
#include <thread>

#include "logging/facility.hpp"
#include "managers/history/history_fixture.hpp"

namespace {

using history_test::Env;
using P = settings::RecordingRetentionPeriod;

constexpr std::int64_t DAY = 86'400;

// A row goes only when it is older than the cutoff, not equal to it. For Day1 the cutoff is
// 1772698020 - 86400 = 1772611620: a row aged 86401 seconds is stamped 1772611619 and goes, while
// one aged 86400 is stamped exactly at the cutoff and stays.
TEST(HistoryRetention, TimeModesRemoveUnsavedRowsPastTheirAge) {
  struct Row {
    const char* name;
    P period;
    std::int64_t age;
    bool saved;
    bool stays;
  } rows[] = {
      {"never keeps everything", P::Never, 4000 * DAY, false, true},
      {"day1 one second past", P::Day1, DAY + 1, false, false},
      {"day1 exactly at the cutoff", P::Day1, DAY, false, true},
      {"day1 saved row 400 days old", P::Day1, 400 * DAY, true, true},
      {"days3", P::Days3, 3 * DAY + 1, false, false},
      {"days3 young", P::Days3, 3 * DAY - 1, false, true},
      {"days7", P::Days7, 7 * DAY + 1, false, false},
      {"weeks2", P::Weeks2, 14 * DAY + 1, false, false},
      {"weeks2 young", P::Weeks2, 13 * DAY, false, true},
      {"months3", P::Months3, 90 * DAY + 1, false, false},
      {"months3 young", P::Months3, 89 * DAY, false, true},
  };
  for (const auto& row : rows) {
    Env env;
    env.settings.recording_retention_period = row.period;
    auto m = env.start();
    env.touch_recording("mirn-1.wav");
    // The row names the file made just above, so one expected value covers both: the audio goes
    // exactly when its row does.
    env.insert(row.age, "old", row.saved, "mirn-1.wav");
    ASSERT_TRUE(m->cleanup_old_entries()) << row.name;
    EXPECT_EQ(env.ids().size(), row.stays ? 1u : 0u) << row.name;
    EXPECT_EQ(env.recording_exists("mirn-1.wav"), row.stays) << row.name;
  }
}

TEST(HistoryRetention, AgesFollowTheInjectedClock) {
  Env env;
  env.settings.recording_retention_period = P::Day1;
  auto m = env.start();
  // The true passed here does not mark the row as saved; it is removed as an unsaved row further
  // down.
  ASSERT_TRUE(m->save_entry("mirn-1.wav", "first", true, std::nullopt, std::nullopt));
  // Row 1 is now exactly one day old, which is still inside the limit, so the pass leaves it.
  env.clock.set_wall(env.clock.wall_now() + std::chrono::seconds(DAY));
  ASSERT_TRUE(m->cleanup_old_entries());
  EXPECT_EQ(env.ids().size(), 1u);
  env.clock.set_wall(env.clock.wall_now() + std::chrono::seconds(1));
  // The pass after a save removes what has aged meanwhile.
  ASSERT_TRUE(m->save_entry("mirn-2.wav", "second", true, std::nullopt, std::nullopt));
  EXPECT_EQ(env.ids(), std::vector<std::int64_t>{2});
}

// The retention period stays at its default, and the test needs that to be a time mode shorter
// than 30 days.
TEST(HistoryRetention, QueuedAudioKeepsItsRow) {
  Env env;
  auto m = env.start();
  const auto held = env.insert(30 * DAY, "");
  const auto free = env.insert(30 * DAY, "old");
  // The manager already exists, but it asks for the held ids through a callback, so the new list
  // applies to the next pass. Both rows are equally old; only the list tells them apart.
  env.held = std::vector<std::int64_t>{held};
  ASSERT_TRUE(m->cleanup_old_entries());
  EXPECT_EQ(env.ids(), std::vector<std::int64_t>{held});
  (void)free;
  // Once the item has left the queue, the next pass removes the row.
  env.held = std::vector<std::int64_t>{};
  ASSERT_TRUE(m->cleanup_old_entries());
  EXPECT_TRUE(env.ids().empty());
}

TEST(HistoryRetention, TimeModesWaitForTheQueue) {
  Env env;
  env.held = std::nullopt;
  auto m = env.start();
  env.insert(30 * DAY);
  // The pass reports success yet removes nothing, because without the queue's contents it cannot
  // tell which rows are still needed.
  ASSERT_TRUE(m->cleanup_old_entries());
  EXPECT_EQ(env.ids().size(), 1u);
}

TEST(HistoryRetention, PreserveLimitKeepsTheNewestUnsavedRows) {
  Env env;
  env.settings.recording_retention_period = P::PreserveLimit;
  env.settings.history_limit = 5;
  auto m = env.start();
  std::vector<std::int64_t> ids;
  // Rows go in from the oldest, 70 seconds, to the newest, 10 seconds, so ascending ids also run
  // from old to new.
  for (int age = 7; age >= 1; --age)
    ids.push_back(env.insert(age * 10, "row", false, "mirn-" + std::to_string(age) + ".wav"));
  for (int age = 7; age >= 1; --age) env.touch_recording("mirn-" + std::to_string(age) + ".wav");
  // Older than all the others but marked as saved, so it is neither removed nor counted toward the
  // limit of five.
  const auto saved_old = env.insert(1000, "kept", true);
  logging::CaptureSink logs;
  ASSERT_TRUE(m->cleanup_old_entries());
  // Seven unsaved rows less the limit of five leaves two to remove, the ones aged 70 and 60
  // seconds at the front. The saved row was inserted last, so appending it keeps the id order that
  // ids() returns.
  std::vector<std::int64_t> expected(ids.begin() + 2, ids.end());
  expected.push_back(saved_old);
  EXPECT_EQ(env.ids(), expected);
  EXPECT_FALSE(env.recording_exists("mirn-7.wav"));
  EXPECT_FALSE(env.recording_exists("mirn-6.wav"));
  EXPECT_TRUE(env.recording_exists("mirn-5.wav"));
  EXPECT_TRUE(logs.contains("Cleaned up 2 old history entries by count"));
  // Exactly the limit left: nothing more goes. A queued row is spared here too.
  ASSERT_TRUE(m->cleanup_old_entries());
  EXPECT_EQ(env.ids(), expected);
  const auto queued = env.insert(5000, "");
  env.held = std::vector<std::int64_t>{queued};
  ASSERT_TRUE(m->cleanup_old_entries());
  // The queued row is the sixth unsaved one and the oldest. It stays, and no other row is removed
  // in its place: 6 + 1 = 7.
  EXPECT_EQ(env.ids().size(), expected.size() + 1);
}

TEST(HistoryRetention, BadNamesAndMissingFilesStillRemoveTheRow) {
  Env env;
  auto m = env.start();
  std::ofstream(env.app_data / "escape.wav") << "outside";
  // Taken relative to the recordings folder, this name leads to the file just written in the data
  // folder. The row must go while that file stays.
  env.insert(30 * DAY, "a", false, "../escape.wav");
  env.insert(30 * DAY, "b", false, "mirn-gone.wav");
  logging::CaptureSink logs;
  ASSERT_TRUE(m->cleanup_old_entries());
  EXPECT_TRUE(env.ids().empty());
  EXPECT_TRUE(std::filesystem::exists(env.app_data / "escape.wav"));
  EXPECT_TRUE(logs.contains("Cleaned up 2 old history entries based on retention period"));
  // Neither the refused name nor the file that was already gone may log a line about a WAV file.
  EXPECT_FALSE(logs.contains("WAV file"));
}

TEST(HistoryRetention, OverlappingPassesAndSavesAllSucceed) {
  Env env;
  env.settings.recording_retention_period = P::PreserveLimit;
  env.settings.history_limit = 3;
  auto m = env.start();
  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  // Four threads with ten saves each make 40 rows and 40 events.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 10; ++i) {
        if (!m->save_entry("mirn-1.wav", "x", true, std::nullopt, std::nullopt)) ++failures;
        if (!m->cleanup_old_entries()) ++failures;
      }
    });
  }
  // Joining first matters because sent is read below without its lock.
  for (auto& t : threads) t.join();
  EXPECT_EQ(failures.load(), 0);
  // Each thread ends with a cleanup after its last save, so the last pass of all sees every row
  // and leaves the limit of three. The other 37 rows are removed without adding events to the 40
  // from the saves.
  EXPECT_EQ(env.ids().size(), 3u);
  // Every save got its own id and its own announcement.
  EXPECT_EQ(env.events.sent.size(), 40u);
}

}  // namespace

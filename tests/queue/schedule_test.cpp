// When queued items are due, how failed attempts back off, and what the sweep removes.
#include <gtest/gtest.h>

#include <limits>

#include "logging/facility.hpp"
#include "queue_fixture.hpp"

namespace {

using namespace queue_test;

// The delay counts from the time passed in, here T0 + 50, and not from recorded_at.
TEST(QueueBackoff, FailedAttemptsWaitFiveThirtyOneTwentyThenSixHundredSeconds) {
  struct Case {
    std::uint32_t attempts;
    std::int64_t delay_s;
  };
  // The count already includes the attempt that failed: a new item's first failure arrives with
  // attempts 1 and waits 30 seconds. From 3 upwards the delay stays at 600, and the huge count
  // checks that it is not used as an unbounded index.
  const std::vector<Case> cases{{0, 5}, {1, 30}, {2, 120}, {3, 600}, {7, 600}, {4'000'000'000u, 600}};
  QueueFixture f;
  for (const auto& c : cases) {
    auto it = item(ID_A);
    it.attempts = c.attempts;
    f.q.after_failure(it, queue::Failure{}, T0 + 50);
    EXPECT_EQ(it.next_at, T0 + 50 + c.delay_s) << c.attempts;
    EXPECT_EQ(it.last_error, "failed");
  }
  auto limited = item(ID_A);
  // The first value selects "operation_limit", the state that stops automatic retries; the second
  // replaces the item's retry_of.
  f.q.after_failure(limited, queue::Failure{true, "sess-7"}, T0);
  EXPECT_EQ(limited.last_error, "operation_limit");
  EXPECT_EQ(limited.retry_of, "sess-7");
}

TEST(QueueBackoff, AttemptCountNeverFallsBelowTheRememberedOne) {
  QueueFixture f;
  auto it = item(ID_A);
  it.attempts = 4;
  f.q.remember_backoff(it);
  it.attempts = 1;  // the record on disk lags behind
  // The larger of the remembered 4 and the record's 1 is taken, then one is added, giving 5.
  // Counting from the record alone would give 2 and shorten the back-off.
  f.q.count_attempt(it);
  EXPECT_EQ(it.attempts, 5u);

  auto top = item(ID_B);
  top.attempts = std::numeric_limits<std::uint32_t>::max();
  // At the top of its range the count stays put; wrapping to 0 would bring back the shortest
  // delay.
  f.q.count_attempt(top);
  EXPECT_EQ(top.attempts, std::numeric_limits<std::uint32_t>::max());
}

// The cases set rules against each other to fix their order. A hold, a block and a remembered
// back-off each win over a next_at already reached; a block and a back-off also win over coming
// back online, which itself wins over a next_at still ahead.
TEST(QueueDue, DueRuleFirstMatchWins) {
  struct Case {
    std::string name;
    bool held = false;
    std::optional<std::string> state;
    std::optional<std::int64_t> remembered_next_at;
    std::int64_t next_at = T0;
    bool offline = false;
    bool back_online = false;
    bool due;
  };
  const std::vector<Case> cases{
      {.name = "time reached", .next_at = T0, .due = true},
      {.name = "time not reached", .next_at = T0 + 1, .due = false},
      {.name = "held", .held = true, .next_at = T0 - 100, .due = false},
      {.name = "blocked", .state = "operation_limit", .next_at = T0 - 100, .back_online = true, .due = false},
      {.name = "in memory back-off", .remembered_next_at = T0 + 30, .next_at = T0 - 100, .due = false},
      {.name = "in memory back-off over", .remembered_next_at = T0, .next_at = T0, .due = true},
      {.name = "offline", .next_at = T0 - 100, .offline = true, .due = false},
      {.name = "just back online", .next_at = T0 + 500, .back_online = true, .due = true},
      {.name = "back online, backing off", .remembered_next_at = T0 + 1, .back_online = true, .due = false},
      {.name = "left recording by a dead run", .state = "recording", .next_at = T0, .due = true},
      {.name = "left processing by a dead run", .state = "processing", .next_at = T0 + 1, .due = false},
  };
  for (const auto& c : cases) {
    QueueFixture f;
    auto it = item(ID_A);
    it.last_error = c.state;
    if (c.remembered_next_at) {
      // The memory and the record get different times, so each case shows which of the two
      // decides. In "back online, backing off" the record's T0 is reached, and just the remembered
      // T0 + 1 holds the item back.
      auto remembered = it;
      remembered.next_at = *c.remembered_next_at;
      f.q.remember_backoff(remembered);
    }
    it.next_at = c.next_at;
    if (c.held) f.q.hold(it.id);
    EXPECT_EQ(f.q.due(it, T0, c.offline, c.back_online), c.due) << c.name;
  }
}

// With its folder gone the failure can't be written, but the back-off is still kept in memory.
// Without that, an item whose record can't be updated would be retried at once on each pass.
TEST(QueueDue, UnsavedFailureStillBacksOffForThisRun) {
  QueueFixture f;
  auto it = item(ID_A);
  it.attempts = 2;
  std::filesystem::remove_all(f.dir);
  EXPECT_FALSE(f.q.mark_failed_with_backoff(it, T0));
  it.next_at = T0;  // as the unchanged record would still say
  // Two attempts mean 120 seconds, so 119 is too early although the record's own time has passed.
  EXPECT_FALSE(f.q.due(it, T0 + 119, false, false));
  EXPECT_TRUE(f.q.due(it, T0 + 120, false, false));
  // Pruning takes the items that still exist; an empty list drops the remembered back-off, and the
  // record's next_at of T0 decides again.
  f.q.prune_backoff({});
  EXPECT_TRUE(f.q.due(it, T0 + 1, false, false));
}

// Ages of 59 and 60.5 seconds sit on either side of the limit, which leaves a file still being
// written time to be finished. A future time counts as young.
TEST(QueueSweep, RemovesOnlyOldFilesThatBelongToNoItem) {
  QueueFixture f;
  ASSERT_TRUE(f.q.save(item(ID_C)));
  struct Case {
    std::string name;
    double age_s;
    bool kept;
  };
  // Belonging to an item depends on the exact name: ID_C's audio stays at any of these ages, while
  // its leftover record temporary goes like any other old file.
  const std::vector<Case> cases{
      {".private-1.tmp", 61, false},
      {".private-2.tmp", 59, true},
      {".private-3.tmp", -30, true},  // modified in the future
      {ID_A + ".pcm", 61, false},     // audio without a record
      {ID_C + ".pcm", 90'000, true},  // a listed item's audio
      {ID_C + ".json.tmp", 61, false},
      {"notes.txt", 60.5, false},
  };
  for (const auto& c : cases) {
    f.put(c.name, "x");
    f.age(c.name, c.age_s);
  }
  // It has the name and age of orphaned audio, so just its being a folder can save it.
  std::filesystem::create_directory(f.file(ID_B + ".pcm"));
  f.age(ID_B + ".pcm", 1000);
  logging::CaptureSink logs;
  f.q.purge_orphans(f.q.list());
  for (const auto& c : cases) EXPECT_EQ(f.exists(c.name), c.kept) << c.name;
  EXPECT_TRUE(f.exists(ID_B + ".pcm"));  // a folder is never removed
  EXPECT_TRUE(f.exists(ID_C + ".json"));
  EXPECT_TRUE(logs.contains("queue: removing orphan file .private-1.tmp"));
}

// A record that no longer reads is set aside with its audio, never swept with it.
TEST(QueueSweep, DamagedRecordIsSetAsideWithItsAudio) {
  QueueFixture f;
  // The JSON stops before its value, as a write cut short would leave it.
  f.put(ID_A + ".json", "{\"id\":\"" + ID_A + "\",\"recorded_at\":");
  f.put(ID_A + ".pcm", "audio!");
  f.put(ID_A + ".batch.pcm", "batch!");
  // 200'000 seconds is beyond both sweep limits, so age alone would allow removal; setting aside
  // has to take precedence.
  f.age(ID_A + ".pcm", 200'000);
  f.age(ID_A + ".json", 200'000);
  logging::CaptureSink logs;
  f.q.purge_orphans(f.q.list());
  // The suffix is the fake clock's time at the sweep, giving ".corrupt-1700000000". Both audio
  // files and the record share this stem, so they can still be matched up.
  const std::string stem = ID_A + ".corrupt-" + std::to_string(T0);
  EXPECT_FALSE(f.exists(ID_A + ".json"));
  EXPECT_EQ(f.bytes(stem + ".pcm"), "audio!");
  EXPECT_EQ(f.bytes(stem + ".batch.pcm"), "batch!");
  EXPECT_EQ(f.bytes(stem + ".json"), "{\"id\":\"" + ID_A + "\",\"recorded_at\":");
  EXPECT_TRUE(logs.contains("setting aside damaged record " + ID_A + ".json"));

  // Later sweeps leave the set-aside files alone, however old.
  f.age(stem + ".pcm", 10'000'000);
  f.q.purge_orphans(f.q.list());
  EXPECT_TRUE(f.exists(stem + ".pcm"));
}

// A record that can't be read as a file is not proof that its audio is orphaned, so the one-minute
// limit doesn't apply. The audio stays at 86'000 seconds and goes at 86'401, just past a day.
TEST(QueueSweep, UnreadableRecordKeepsItsAudioForADay) {
  QueueFixture f;
  std::filesystem::create_directory(f.file(ID_A + ".json"));  // exists, but is no record
  f.put(ID_A + ".pcm", "audio");
  f.age(ID_A + ".pcm", 86'000);
  f.q.purge_orphans(f.q.list());
  EXPECT_TRUE(f.exists(ID_A + ".pcm"));
  f.age(ID_A + ".pcm", 86'401);
  f.q.purge_orphans(f.q.list());
  EXPECT_FALSE(f.exists(ID_A + ".pcm"));
}

TEST(QueueSessions, RetryOfsListTheNamedSessionsInQueueOrder) {
  QueueFixture f;
  auto a = item(ID_A, T0 + 2);
  a.retry_of = "s-late";
  auto b = item(ID_B, T0 + 1);
  b.retry_of = "s-early";
  ASSERT_TRUE(f.q.save(a));
  ASSERT_TRUE(f.q.save(b));
  // ID_C is the oldest of the three but names no session, so it adds no entry, not even an empty
  // one.
  ASSERT_TRUE(f.q.save(item(ID_C)));
  EXPECT_EQ(f.q.retry_ofs(), (std::vector<std::string>{"s-early", "s-late"}));
}

}  // namespace

// What the recovery center is told about the queue, and the user's "retry now".
#include <gtest/gtest.h>

#include "queue/texts.hpp"
#include "queue_fixture.hpp"

namespace {

using namespace queue_test;

// One item to set up: state becomes the record's last_error, row its history_id, and held marks it
// as in use after saving.
struct Queued {
  std::string id;
  std::int64_t recorded_at;
  std::optional<std::string> state;
  bool held = false;
  std::optional<std::int64_t> row = std::nullopt;
};

// ASSERT_TRUE ends this helper at the first failed save but not the calling test, which goes on
// with fewer items.
void put_all(QueueFixture& f, const std::vector<Queued>& items) {
  for (const auto& q : items) {
    auto it = item(q.id, q.recorded_at);
    it.last_error = q.state;
    it.history_id = q.row;
    ASSERT_TRUE(f.q.save(it));
    if (q.held) f.q.hold(q.id);
  }
}

// The last value is the earliest recorded_at plus 86'400 among items that are not held. In
// "waiting items" the held ID_C is the oldest, at T0 - 500, yet the answer comes from ID_B at T0 -
// 100. INT64_MAX - 10 plus a day would overflow, so the sum has to stop at INT64_MAX.
TEST(RecoveryStatus, CountsHeldItemsAsActiveOnlyAndGivesTheEarliestGiveUpTime) {
  struct Case {
    std::string name;
    std::vector<Queued> items;
    queue::RecoveryStatus status;
  };
  const std::vector<Case> cases{
      {"empty queue", {}, {0, 0, 0, 0, std::nullopt}},
      {"held and failed counts once, as active", {{ID_A, T0, "failed", true}}, {1, 0, 0, 0, std::nullopt}},
      {"waiting items",
       {{ID_A, T0 - 50, "failed"}, {ID_B, T0 - 100, "operation_limit"}, {ID_C, T0 - 500, std::nullopt, true}},
       {1, 2, 1, 1, T0 - 100 + 86'400}},
      {"give-up time saturates", {{ID_A, INT64_MAX - 10, std::nullopt}}, {0, 1, 0, 0, INT64_MAX}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueueFixture f;
    put_all(f, c.items);
    EXPECT_EQ(f.q.recovery_status(), c.status);
  }
}

// Without a row, having nothing to retry is still a success that wakes the worker; with a row it
// is an error and no wake-up. A blocked item, one in state "operation_limit", counts as nothing to
// retry.
TEST(RetryNow, MakesOnlyFreeUnblockedItemsDueAndWakesTheWorker) {
  struct Case {
    std::string name;
    std::optional<std::int64_t> row;
    std::vector<Queued> items;
    std::optional<std::string> error;
    std::vector<std::string> due_now;  // next_at became 0
    bool woken;
  };
  const std::string nothing(queue::NOTHING_QUEUED);
  const std::vector<Case> cases{
      {"empty queue", std::nullopt, {}, std::nullopt, {}, true},
      {"held one stays, failed one is due",
       std::nullopt,
       {{ID_A, T0, "processing", true}, {ID_B, T0, "failed"}},
       std::nullopt,
       {ID_B},
       true},
      {"one row's items only",
       7,
       {{ID_A, T0, "failed", false, 7}, {ID_B, T0, "failed", false, 8}},
       std::nullopt,
       {ID_A},
       true},
      {"a row with only a blocked item", 7, {{ID_A, T0, "operation_limit", false, 7}}, nothing, {}, false},
      {"a row with nothing queued", 9, {{ID_A, T0, "failed", false, 7}}, nothing, {}, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QueueFixture f;
    put_all(f, c.items);
    (void)f.q.wake().try_take();
    // The take just above clears any wake-up stored during setup, so the one checked at the end
    // can come only from this call.
    auto answer = f.q.retry_now(c.row);
    EXPECT_EQ(answer ? std::nullopt : std::optional<std::string>(answer.error()), c.error);
    std::vector<std::string> due;
    for (const auto& it : f.q.list()) {
      if (it.next_at == 0) due.push_back(it.id);
    }
    EXPECT_EQ(due, c.due_now);
    EXPECT_EQ(f.q.wake().try_take(), c.woken);
  }
}

TEST(RetryNow, ASaveThatFailsIsReportedToTheUser) {
  QueueFixture f;
  // This save has to come before the folder below blocks the temporary name, so that a good record
  // is already on disk.
  put_all(f, {{ID_A, T0, "failed"}});
  // A folder where the record's temporary name must go makes every save of it fail.
  std::filesystem::create_directories(f.file(ID_A + ".json.tmp") / "x");
  auto answer = f.q.retry_now(std::nullopt);
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), queue::RETRY_SAVE_FAILED);
  // The list is read from disk, so the failed save must leave the old time there.
  EXPECT_EQ(f.q.list().at(0).next_at, T0 + 5);
}

}  // namespace

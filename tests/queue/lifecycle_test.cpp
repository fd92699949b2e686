// Queue items from creation to release: files, holds and the worker's wake-up.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "queue/files.hpp"
#include "queue_fixture.hpp"

namespace {

using namespace queue_test;

// Expected bytes are built by shifting, low byte first, so they do not depend on the host's byte
// order. For example, -16383 is 0xC001 as 16 bits and becomes 01 C0.
std::string le16(std::initializer_list<int> values) {
  std::string out;
  for (int v : values) {
    auto u = static_cast<std::uint16_t>(static_cast<std::int16_t>(v));
    out.push_back(static_cast<char>(u & 0xff));
    out.push_back(static_cast<char>(u >> 8));
  }
  return out;
}

// A sample is clamped to -1..1, multiplied by 32767 and cut toward zero: 0.5 gives 16383.5 and is
// stored as 16383, and -0.5 gives -16383. The lowest value is thus -32767, never -32768. NaN is
// stored as silence.
TEST(QueueEnqueue, FloatSamplesBecomeClampedTruncatedPcm) {
  struct Case {
    float sample;
    int stored;
  };
  const std::vector<Case> cases{{1.5f, 32767},    {-1.5f, -32767}, {0.5f, 16383}, {-0.5f, -16383},
                                {0.99999f, 32766}, {0.0f, 0},      {1.0f, 32767}, {std::nanf(""), 0}};
  QueueFixture f;
  for (const auto& c : cases) {
    std::vector<float> one{c.sample};
    auto it = f.q.enqueue({.samples = one});
    ASSERT_TRUE(it);
    EXPECT_EQ(f.bytes(it->id + ".pcm"), le16({c.stored})) << c.sample;
  }
}

TEST(QueueEnqueue, ReleasedItemIsListedUnheldDueInFiveSecondsAndWakesTheWorker) {
  QueueFixture f;
  std::vector<float> samples{0.5f, -0.5f};
  // The batch audio is given with its length because its second byte is zero, where a string made
  // from the bare literal would end.
  auto it = f.q.enqueue({.samples = samples, .app_bundle_id = "com.apple.Notes", .history_id = 7,
                         .operation_id = "op-1", .batch_pcm = std::string("\x01\x00", 2)});
  ASSERT_TRUE(it);
  EXPECT_FALSE(f.q.held(it->id));
  EXPECT_TRUE(f.q.wake().try_take());
  // The whole text is compared, so the key order is fixed too, and an absent value must be written
  // as null and not left out.
  EXPECT_EQ(f.bytes(it->id + ".json"),
            R"({"id":")" + it->id +
                R"(","operation_id":"op-1","retry_of":null,"app_bundle_id":"com.apple.Notes","recorded_at":1700000000,"attempts":0,"next_at":1700000005,"history_id":7,"last_error":null})");
  EXPECT_EQ(f.bytes(it->id + ".pcm"), le16({16383, -16383}));
  EXPECT_EQ(f.bytes(it->id + ".batch.pcm"), std::string("\x01\x00", 2));
  for (const char* suffix : {".json", ".pcm", ".batch.pcm"}) EXPECT_EQ(mode_of(f.file(it->id + suffix)), 0600u);
  EXPECT_EQ(f.q.list(), std::vector<queue::QueueItem>{*it});
}

// With processing set, the item is stored but stays held for the caller, who must hand it back
// through release_for_retry before it can be retried.
TEST(QueueEnqueue, ProcessingItemStaysHeldUntilReleased) {
  QueueFixture f;
  std::vector<float> samples{0.1f};
  auto it = f.q.enqueue({.samples = samples, .history_id = 3, .processing = true});
  ASSERT_TRUE(it);
  EXPECT_TRUE(f.q.held(it->id));
  EXPECT_EQ(f.q.list().at(0).last_error, "processing");

  // Moving the clock by 100 s shows that the next attempt is counted from the release, giving T0 +
  // 105, and not from the recording, which would give T0 + 5. The release itself does not count as
  // an attempt.
  f.clock.set_wall(utils::Clock::WallTime{std::chrono::seconds{T0 + 100}});
  ASSERT_TRUE(f.q.release_for_retry(it->id, "sess-2", 99));
  EXPECT_FALSE(f.q.held(it->id));
  auto after = f.q.list().at(0);
  EXPECT_EQ(after.last_error, "failed");
  EXPECT_EQ(after.retry_of, "sess-2");
  EXPECT_EQ(after.history_id, 3);  // its own row wins over the given one
  EXPECT_EQ(after.next_at, T0 + 105);
  EXPECT_EQ(after.attempts, 0u);
}

TEST(QueueEnqueue, FailureLeavesNoFilesAndNoHold) {
  QueueFixture f;
  std::vector<float> samples{0.1f};
  // A batch of one byte is half a sample and makes the enqueue fail, although the samples
  // themselves are fine.
  auto it = f.q.enqueue({.samples = samples, .processing = true, .batch_pcm = std::string("\x01", 1)});
  ASSERT_FALSE(it);
  EXPECT_EQ(it.error().to_string(), "invalid queued PCM length");
  // The directory itself is counted, since list() speaks for records and might not show stray
  // audio or a temporary file.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir), {}), 0);
  EXPECT_TRUE(f.q.list().empty());
}

// ID_A has audio and a hold but no record, so there is nothing to retry and its audio goes. ID_B
// is in the same state on disk and must keep its file: the cleanup is for the given id only.
TEST(QueueRelease, UnknownIdRemovesItsLeftoversAndSucceeds) {
  QueueFixture f;
  f.put(ID_A + ".pcm", "ab");
  f.put(ID_B + ".pcm", "cd");
  f.q.hold(ID_A);
  ASSERT_TRUE(f.q.release_for_retry(ID_A, std::nullopt, 5));
  EXPECT_FALSE(f.q.held(ID_A));
  EXPECT_FALSE(f.exists(ID_A + ".pcm"));
  EXPECT_TRUE(f.exists(ID_B + ".pcm"));
}

TEST(QueueBind, UnownedHoldTakesOnlyHeldItemsOfTheOperationWithoutASession) {
  QueueFixture f;
  // All four items share "op-1", so only the session, the state and the hold can decide which of
  // them is bound.
  auto make = [&](const std::string& id, std::optional<std::string> retry_of, std::optional<std::string> state,
                  bool held) {
    auto it = item(id);
    it.operation_id = "op-1";
    it.retry_of = retry_of;
    it.last_error = state;
    ASSERT_TRUE(f.q.save(it));
    if (held) f.q.hold(id);
  };
  const std::string ID_D = "9b2c4f8e-3a1d-4e5f-8a7b-6c5d4e3f2a1b";
  make(ID_A, std::nullopt, std::nullopt, true);         // takes the session
  make(ID_B, "sess-old", std::nullopt, true);           // already names one
  make(ID_C, std::nullopt, "recording", true);          // its journal still runs
  make(ID_D, std::nullopt, std::nullopt, false);        // not held
  // Without an operation the call still succeeds. The sessions are read after both calls, so the
  // expectations below cover the pair.
  ASSERT_TRUE(f.q.bind_unowned_hold("sess-new", std::nullopt));
  ASSERT_TRUE(f.q.bind_unowned_hold("sess-new", "op-1"));
  std::map<std::string, std::optional<std::string>> sessions;
  for (const auto& it : f.q.list()) sessions[it.id] = it.retry_of;
  EXPECT_EQ(sessions[ID_A], "sess-new");
  EXPECT_EQ(sessions[ID_B], "sess-old");
  EXPECT_EQ(sessions[ID_C], std::nullopt);
  EXPECT_EQ(sessions[ID_D], std::nullopt);

  // Here an item is found by the session it already names, which is how ID_B, passed over above,
  // gets a new one.
  ASSERT_TRUE(f.q.rebind_held_session("sess-old", "sess-newer"));
  for (const auto& it : f.q.list()) {
    if (it.id == ID_B) {
      EXPECT_EQ(it.retry_of, "sess-newer");
    }
  }
}

TEST(QueueMark, OperationLimitBlocksTheItemAndIgnoresUnknownIds) {
  QueueFixture f;
  ASSERT_TRUE(f.q.save(item(ID_A)));
  auto before = f.bytes(ID_A + ".json");
  // An unknown id counts as success and must not touch the record of another item.
  ASSERT_TRUE(f.q.mark_operation_limit(ID_B));
  EXPECT_EQ(f.bytes(ID_A + ".json"), before);
  ASSERT_TRUE(f.q.mark_operation_limit(ID_A));
  EXPECT_EQ(f.q.list().at(0).last_error, "operation_limit");
}

TEST(QueueDelete, RemovesEveryFileOfTheIdAndNothingElse) {
  QueueFixture f;
  // The last name has a free part in the middle, so deletion cannot work from a fixed list of
  // suffixes alone. ID_B has a file of the same form, which shows that the id must match as well.
  for (const char* suffix : {".pcm", ".pcm.tmp", ".batch.pcm", ".batch.pcm.tmp", ".json", ".json.tmp", ".result.json",
                             ".result.json.tmp", ".chunks.json", ".batch.pcm.abc.tmp"}) {
    f.put(ID_A + suffix, "x");
  }
  f.put(ID_B + ".batch.pcm.abc.tmp", "x");
  f.put(ID_B + ".json", "x");
  // A malformed id and one without files both succeed, so a deletion can be repeated without harm.
  ASSERT_TRUE(f.q.delete_files("not-an-id"));
  ASSERT_TRUE(f.q.delete_files(ID_A));
  ASSERT_TRUE(f.q.delete_files(ID_C));  // nothing there
  std::vector<std::string> left;
  for (const auto& e : std::filesystem::directory_iterator(f.dir)) left.push_back(e.path().filename());
  // Directory iteration has no defined order, so the names are sorted before they are compared.
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{ID_B + ".batch.pcm.abc.tmp", ID_B + ".json"}));
}

}  // namespace

namespace {

using namespace queue_test;

// The worker's save after a failure and a retry-now from the page may hit one item at once;
// every save must land whole and none may report a failure.
TEST(QueueSave, ConcurrentSavesOfOneItemAllSucceed) {
  QueueFixture f;
  std::atomic<int> failures{0};
  // The two savers count in separate ranges, 0 to 199 and 1000 to 1199, so the final value tells
  // whose save came last.
  auto saver = [&](std::uint32_t first) {
    for (std::uint32_t n = 0; n < 200; ++n) {
      auto it = item(ID_A);
      it.attempts = first + n;
      if (!f.q.save(it)) failures.fetch_add(1);
    }
  };
  std::thread a(saver, 0);
  std::thread b(saver, 1000);
  a.join();
  b.join();
  EXPECT_EQ(failures.load(), 0);
  auto items = f.q.list();
  ASSERT_EQ(items.size(), 1u);
  // Each thread saves in rising order, so the last save of all is the final one of either thread.
  // Any other number would mean that an older save replaced a newer one.
  EXPECT_TRUE(items[0].attempts == 199 || items[0].attempts == 1199);
  EXPECT_FALSE(f.exists(ID_A + ".json.tmp"));
}

}  // namespace

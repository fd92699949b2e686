// Intermediate results stored beside queued audio, with their ownership rules.
#include <gtest/gtest.h>

#include "chunked/manifest.hpp"
#include "queue_fixture.hpp"

namespace {

using namespace queue_test;

// The session goes into retry_of and the state into last_error. The history row is fixed at 11, so
// a test can tell a record whose row a checkpoint changed from one it left alone.
queue::QueueItem bound(const std::string& id, std::optional<std::string> session, std::optional<std::string> state) {
  auto it = item(id);
  it.retry_of = std::move(session);
  it.last_error = std::move(state);
  it.history_id = 11;
  return it;
}

// Four items set the conditions against each other. ID_A has the session, is held and is past
// recording, so it gets the text. ID_B is still recording, ID_C belongs to another session and
// ID_D is not held, so none of them may get a result file.
TEST(QueueCheckpoint, TextGoesToHeldItemsOfTheSessionOnly) {
  QueueFixture f;
  const std::string ID_D = "9b2c4f8e-3a1d-4e5f-8a7b-6c5d4e3f2a1b";
  ASSERT_TRUE(f.q.save(bound(ID_A, "s1", "processing")));
  ASSERT_TRUE(f.q.save(bound(ID_B, "s1", "recording")));
  ASSERT_TRUE(f.q.save(bound(ID_C, "s2", std::nullopt)));
  ASSERT_TRUE(f.q.save(bound(ID_D, "s1", std::nullopt)));
  for (const auto& id : {ID_A, ID_B, ID_C}) f.q.hold(id);

  // The quotes must come out escaped, while the Thai text must reach the file as plain UTF-8 and
  // not as escape sequences.
  ASSERT_TRUE(f.q.checkpoint_text("s1", "raw \"words\"", "ข้อความ", std::nullopt));
  EXPECT_EQ(f.bytes(ID_A + ".result.json"), R"(["raw \"words\"","ข้อความ"])");
  EXPECT_EQ(mode_of(f.file(ID_A + ".result.json")), 0600u);
  for (const auto& id : {ID_B, ID_C, ID_D}) EXPECT_FALSE(f.exists(id + ".result.json")) << id;
  // The row passed to checkpoint_text replaces the stored one even when it is nullopt: ID_A goes
  // from 11 to no row, and the other three keep 11.
  for (const auto& it : f.q.list()) EXPECT_EQ(it.history_id, it.id == ID_A ? std::nullopt : std::optional<std::int64_t>(11));
}

// The final text's checkpoint names the row the raw one already stored: the record is
// left as it is (not replaced), the result is replaced.
TEST(QueueCheckpoint, TextForTheRowTheRecordNamesLeavesTheRecordInPlace) {
  QueueFixture f;
  ASSERT_TRUE(f.q.save(bound(ID_A, "s1", "processing")));
  f.q.hold(ID_A);
  // A file renamed over the record brings another inode, whereas a rewrite with equal bytes would
  // look the same by content. Comparing inodes therefore shows whether the record was replaced.
  auto inode = [&f] {
    struct stat st {};
    ::lstat(f.file(ID_A + ".json").c_str(), &st);
    return st.st_ino;
  };
  // This call moves the row from 11 to 12 and so has to write the record. The inode is taken after
  // it, because only the second call, which names 12 again, must leave the record alone.
  ASSERT_TRUE(f.q.checkpoint_text("s1", "raw", "raw", 12));
  const auto raw_record = inode();
  EXPECT_EQ(f.q.list().at(0).history_id, 12);
  ASSERT_TRUE(f.q.checkpoint_text("s1", "raw", "final", 12));
  EXPECT_EQ(f.bytes(ID_A + ".result.json"), R"(["raw","final"])");
  EXPECT_EQ(inode(), raw_record);
  EXPECT_EQ(f.q.list().at(0).history_id, 12);
  EXPECT_FALSE(f.exists(ID_A + ".result.json.tmp"));
}

// The outcome has three forms: an error for a malformed id, false for a well-formed id without a
// record, and true once the result is stored. Callers must check the error before they read the
// flag.
TEST(QueueCheckpoint, ResultOfADeletedItemIsDroppedOtherwiseItIsStoredAndReleased) {
  QueueFixture f;
  auto gone = f.q.checkpoint_result(ID_B, "r", "t", 4);
  ASSERT_TRUE(gone);
  EXPECT_FALSE(*gone);
  EXPECT_FALSE(f.exists(ID_B + ".result.json"));

  ASSERT_TRUE(f.q.save(bound(ID_A, "s1", "processing")));
  f.q.hold(ID_A);
  // Storing also ends the hold and turns "processing" into "failed", so the item no longer looks
  // as if a pipeline were working on it.
  auto stored = f.q.checkpoint_result(ID_A, "raw", "final", 4);
  ASSERT_TRUE(stored);
  EXPECT_TRUE(*stored);
  EXPECT_EQ(f.bytes(ID_A + ".result.json"), R"(["raw","final"])");
  EXPECT_FALSE(f.q.held(ID_A));
  EXPECT_EQ(f.q.list().at(0).last_error, "failed");

  auto bad = f.q.checkpoint_result("NOT-AN-ID", "r", "t", std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().to_string(), "invalid queue id");
}

// The caller's operation is compared with the record's operation_id, or with the item's id when
// the record has none. Leaving the operation out is accepted only in the second case: a record
// with "op-1" refuses nullopt just as it refuses "op-2".
TEST(QueueCheckpoint, RetryRawNeedsTheOwningOperation) {
  struct Case {
    std::string name;
    std::optional<std::string> record_operation;
    std::optional<std::string> caller_operation;
    std::string outcome;  // "stored" or the error text
  };
  const std::vector<Case> cases{
      {"own operation", "op-1", "op-1", "stored"},
      {"no operations: the id is the key", std::nullopt, std::nullopt, "stored"},
      {"id given for an item without operation", std::nullopt, ID_A, "stored"},
      {"other operation", "op-1", "op-2", "queue operation does not own this item"},
      {"operation missing", "op-1", std::nullopt, "queue operation does not own this item"},
  };
  for (const auto& c : cases) {
    QueueFixture f;
    auto it = item(ID_A);
    it.operation_id = c.record_operation;
    it.history_id = 2;
    ASSERT_TRUE(f.q.save(it));
    // Kept to show that a refused call leaves the record byte for byte as it was, besides writing
    // no result.
    auto before = f.bytes(ID_A + ".json");
    // There is only raw text at this point, so it fills both places of the result pair. The
    // nullopt row keeps the record's own row 2, unlike in checkpoint_text, where nullopt clears
    // it.
    auto r = f.q.checkpoint_retry_raw(ID_A, c.caller_operation, "sess-r", "heard", std::nullopt);
    if (c.outcome == "stored") {
      ASSERT_TRUE(r && *r) << c.name;
      EXPECT_EQ(f.bytes(ID_A + ".result.json"), R"(["heard","heard"])") << c.name;
      EXPECT_EQ(f.q.list().at(0).retry_of, "sess-r") << c.name;
      EXPECT_EQ(f.q.list().at(0).history_id, 2) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().to_string(), c.outcome) << c.name;
      EXPECT_EQ(r.error().kind, utils::IoErrorKind::PermissionDenied) << c.name;
      EXPECT_FALSE(f.exists(ID_A + ".result.json")) << c.name;
      EXPECT_EQ(f.bytes(ID_A + ".json"), before) << c.name;
    }
  }
}

TEST(QueueCheckpoint, RetryRawOnAMissingOrDamagedRecord) {
  QueueFixture f;
  auto missing = f.q.checkpoint_retry_raw(ID_A, std::nullopt, "s", "r", std::nullopt);
  ASSERT_TRUE(missing);
  EXPECT_FALSE(*missing);
  // A record cut off after its first brace must give an error. Answering false would report the
  // item as deleted although its file is still there.
  f.put(ID_A + ".json", "{");
  auto damaged = f.q.checkpoint_retry_raw(ID_A, std::nullopt, "s", "r", std::nullopt);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().to_string(), "invalid queued item");
  EXPECT_EQ(damaged.error().kind, utils::IoErrorKind::InvalidData);
}

// The two chunks meet at 32,000 and together cover the whole length of 64,000. One is pending and
// one done, so the cases can try a change on either kind.
chunked::Manifest plan(const std::string& parent, std::int64_t recorded_at) {
  chunked::Manifest m;
  m.parent = parent;
  m.recorded_at = recorded_at;
  m.len = 64'000;
  m.chunks = {{0, 32'000, "5f0c3b2a-1d4e-4f6a-9b8c-7d6e5f4a3b2c", chunked::Pending{}},
              {32'000, 64'000, "6a1d4c3b-2e5f-4a7b-8c9d-0e1f2a3b4c5d", chunked::Done{"s1", "hello", 1000}}};
  return m;
}

TEST(QueueCheckpoint, ChunkPlanKeepsItsIdentityAndFinishedChunks) {
  struct Case {
    std::string name;
    std::function<void(chunked::Manifest&)> change;
    std::string outcome;  // "stored" or the error text
  };
  // A pending chunk may move on, but a done one is frozen, its text included. The "other cut" case
  // moves the end of one chunk and the start of the next to 30,000 together, so the plan stays
  // well formed and is refused for its identity alone. Two chunks sharing an operation id make the
  // plan itself invalid, which has its own error text.
  const std::vector<Case> cases{
      {"same plan", [](auto&) {}, "stored"},
      {"pending chunk finished", [](auto& m) { m.chunks[0].state = chunked::Stopped{"rejected"}; }, "stored"},
      {"done chunk back to pending", [](auto& m) { m.chunks[1].state = chunked::Pending{}; }, "chunk identity"},
      {"done chunk with other text",
       [](auto& m) { m.chunks[1].state = chunked::Done{"s1", "hullo", 1000}; }, "chunk identity"},
      {"other parent", [](auto& m) { m.parent = "op-2"; }, "chunk identity"},
      {"other recording time", [](auto& m) { m.recorded_at += 1; }, "chunk identity"},
      {"other cut", [](auto& m) { m.chunks[0].end = m.chunks[1].start = 30'000; }, "chunk identity"},
      {"invalid plan", [](auto& m) { m.chunks[1].operation_id = m.chunks[0].operation_id; }, "invalid chunk manifest"},
  };
  for (const auto& c : cases) {
    QueueFixture f;
    auto it = item(ID_A);
    it.operation_id = "op-1";
    ASSERT_TRUE(f.q.save(it));
    ASSERT_TRUE(f.q.checkpoint_chunks(ID_A, plan("op-1", T0)));
    auto stored = f.bytes(ID_A + ".chunks.json");
    // Built afresh with the stored plan's values, so the case's change is the only difference
    // between the two.
    auto next = plan("op-1", T0);
    c.change(next);
    auto r = f.q.checkpoint_chunks(ID_A, next);
    if (c.outcome == "stored") {
      ASSERT_TRUE(r && *r) << c.name;
      EXPECT_EQ(f.bytes(ID_A + ".chunks.json"), chunked::manifest_json(next)) << c.name;
    } else {
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().to_string(), c.outcome) << c.name;
      EXPECT_EQ(f.bytes(ID_A + ".chunks.json"), stored) << c.name;
    }
  }
}

// As with results, a plan for an item without a record is no error, but it must not leave a file
// behind that belongs to nothing.
TEST(QueueCheckpoint, ChunkPlanOfAMissingItemIsDropped) {
  QueueFixture f;
  auto r = f.q.checkpoint_chunks(ID_A, plan("op-1", T0));
  ASSERT_TRUE(r);
  EXPECT_FALSE(*r);
  EXPECT_FALSE(f.exists(ID_A + ".chunks.json"));
}

TEST(QueueCheckpoint, BatchAudioGoesToEveryItemOfTheOperation) {
  QueueFixture f;
  // Three bytes cannot be whole 16-bit samples. No item exists yet, and the answer is still an
  // error and not false, so the length counts even when nothing would be stored.
  auto odd = f.q.checkpoint_batch_pcm("op-1", "abc");
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().to_string(), "invalid queued PCM length");

  auto none = f.q.checkpoint_batch_pcm("op-1", "ab");
  ASSERT_TRUE(none);
  EXPECT_FALSE(*none);
  for (const auto& id : {ID_A, ID_B}) {
    auto it = item(id);
    it.operation_id = "op-1";
    ASSERT_TRUE(f.q.save(it));
  }
  ASSERT_TRUE(f.q.save(item(ID_C)));
  auto both = f.q.checkpoint_batch_pcm("op-1", "ab");
  ASSERT_TRUE(both && *both);
  EXPECT_EQ(f.bytes(ID_A + ".batch.pcm"), "ab");
  EXPECT_EQ(f.bytes(ID_B + ".batch.pcm"), "ab");
  EXPECT_FALSE(f.exists(ID_C + ".batch.pcm"));
  // The length is valid, but both items already hold "ab". An operation's batch audio cannot be
  // swapped for other bytes later.
  auto conflict = f.q.checkpoint_batch_pcm("op-1", "cd");
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().to_string(), "batch payload conflicts with stored operation");
}

TEST(QueueCheckpoint, ResumePlanPinsTheStoredPlansSessionOrTheItemsOwn) {
  QueueFixture f;
  auto it = item(ID_A);
  it.retry_of = "item-session";

  // A plan file that does not exist is a success with no manifest, and pinned_plan then falls back
  // to the item's own session.
  auto none = queue::Queue::read_manifest(f.dir, ID_A);
  ASSERT_TRUE(none);
  auto own = queue::Queue::pinned_plan(it, none);
  ASSERT_TRUE(own);
  EXPECT_EQ(own->pin, "item-session");
  EXPECT_FALSE(own->manifest);

  auto m = plan(ID_A, T0);
  m.retry_of = "plan-session";
  f.put(ID_A + ".chunks.json", chunked::manifest_json(m));
  // Both the item and the plan name a session here, and the plan's wins.
  auto stored = queue::Queue::pinned_plan(it, queue::Queue::read_manifest(f.dir, ID_A));
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->pin, "plan-session");
  EXPECT_EQ(stored->manifest, m);

  // One stray byte after a complete manifest makes the whole file invalid; the readable part
  // before it is not used.
  f.put(ID_A + ".chunks.json", chunked::manifest_json(m) + "x");
  auto garbage = queue::Queue::read_manifest(f.dir, ID_A);
  ASSERT_FALSE(garbage);
  EXPECT_EQ(garbage.error().to_string(), "invalid manifest");
  EXPECT_EQ(garbage.error().kind, utils::IoErrorKind::InvalidData);
  // The read error is handed on and comes back marked corrupt. Falling back to "item-session" here
  // would treat a damaged plan as if there were none.
  auto corrupt = queue::Queue::pinned_plan(it, garbage);
  ASSERT_FALSE(corrupt);
  EXPECT_TRUE(corrupt.error().corrupt);
}

}  // namespace

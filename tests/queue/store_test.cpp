// Queue records and private files: what lands on disk, what lists, and what is refused.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "logging/facility.hpp"
#include "queue/files.hpp"
#include "queue_fixture.hpp"

namespace {

using namespace queue_test;

// Keeps the order of list(), so callers can check sorting as well as content.
std::vector<std::string> listed_ids(const queue::Queue& q) {
  std::vector<std::string> ids;
  for (const auto& it : q.list()) ids.push_back(it.id);
  return ids;
}

// The exact text pins the format: an absent operation_id is left out altogether, while absent
// retry_of, history_id and last_error are written as null. Changing the order or the spacing of
// the fields breaks this test.
TEST(QueueRecord, SavedRecordIsByteExactAndPrivate) {
  QueueFixture f;
  queue::QueueItem bare = item(ID_A);
  queue::QueueItem full = item(ID_B, T0 + 1);
  full.operation_id = "op-1";
  full.retry_of = "sess-9";
  full.app_bundle_id = "com.apple.TextEdit";
  full.attempts = 3;
  full.history_id = -42;
  full.last_error = "failed";
  ASSERT_TRUE(f.q.save(bare));
  ASSERT_TRUE(f.q.save(full));

  EXPECT_EQ(f.bytes(ID_A + ".json"),
            R"({"id":")" + ID_A +
                R"(","retry_of":null,"app_bundle_id":"","recorded_at":1700000000,"attempts":0,"next_at":1700000005,"history_id":null,"last_error":null})");
  EXPECT_EQ(f.bytes(ID_B + ".json"),
            R"({"id":")" + ID_B +
                R"(","operation_id":"op-1","retry_of":"sess-9","app_bundle_id":"com.apple.TextEdit","recorded_at":1700000001,"attempts":3,"next_at":1700000006,"history_id":-42,"last_error":"failed"})");
  EXPECT_EQ(mode_of(f.file(ID_A + ".json")), 0600u);
  EXPECT_EQ(mode_of(f.dir), 0700u);
  // No temporary is left behind, and both read back as written.
  EXPECT_FALSE(f.exists(ID_A + ".json.tmp"));
  EXPECT_EQ(f.q.list(), (std::vector<queue::QueueItem>{bare, full}));
}

// All the cases write into one folder and are listed together, so one bad entry must neither hide
// the good ones nor stop the listing. The named pipe also checks for blocking: a plain open for
// reading would wait for a writer that doesn't come.
TEST(QueueRecord, ListingTakesOnlyRealRecords) {
  QueueFixture f;
  const std::string rec = R"({"id":"%","recorded_at":5,"attempts":0,"next_at":9})";
  // The replacement works on a copy, so rec keeps its placeholder for the next id.
  auto body = [&](const std::string& id) { return std::string(rec).replace(rec.find('%'), 1, id); };
  struct Case {
    std::string name;
    std::function<void(const std::string& id)> write;  // writes the id's files
    bool listed;
  };
  std::vector<Case> cases{
      {"plain record", [&](auto& id) { f.put(id + ".json", body(id));}, true},
      {"record naming another item", [&](auto& id) { f.put(id + ".json", body(ID_C));}, false},
      {"link to a valid record",
       [&](auto& id) {
         // The target holds a valid record naming this very id, so the link itself is the reason
         // for refusal. Its own name has no .json ending and is not listed either.
         f.put("elsewhere", body(id));
         ::symlink("elsewhere", f.file(id + ".json").c_str());
       },
       false},
      {"named pipe", [&](auto& id) { ::mkfifo(f.file(id + ".json").c_str(), 0600);}, false},
      {"padded to the limit",
       [&](auto& id) { f.put(id + ".json", body(id) + std::string(16384 - body(id).size(), ' '));}, true},
      {"padded past the limit",
       [&](auto& id) { f.put(id + ".json", body(id) + std::string(16385 - body(id).size(), ' '));},
       false},
      {"result file only", [&](auto& id) { f.put(id + ".result.json", body(id));}, false},
      {"temporary only", [&](auto& id) { f.put(id + ".json.tmp", body(id));}, false},
      {"without next_at",
       [&](auto& id) { f.put(id + ".json", R"({"id":")" + id + R"(","recorded_at":5,"attempts":0})");},
       false},
      {"array of nine values",
       [&](auto& id) {
         // The values stand in the order in which a record's fields are written: id, operation_id,
         // retry_of, app_bundle_id, recorded_at, attempts, next_at, history_id, last_error.
         f.put(id + ".json", R"([")" + id + R"(",null,null,"x",5,0,9,null,null])");
       },
       true},
      {"text after the record", [&](auto& id) { f.put(id + ".json", body(id) + "x");}, false},
      {"negative attempts",
       [&](auto& id) { f.put(id + ".json", R"({"id":")" + id + R"(","recorded_at":5,"attempts":-1,"next_at":9})");},
       false},
  };
  std::vector<std::string> expected;
  for (auto& c : cases) {
    // A new id for each case keeps the files in the shared folder from overwriting each other.
    auto id = queue::new_id();
    ASSERT_TRUE(id);
    c.write(*id);
    if (c.listed) expected.push_back(*id);
  }
  auto ids = listed_ids(f.q);
  // The records share recorded_at 5 and their ids are generated, so the listing order says nothing
  // here; sorting both sides compares them as sets.
  std::sort(ids.begin(), ids.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(ids, expected);
}

TEST(QueueRecord, AbsentOptionalFieldsReadAsAbsent) {
  QueueFixture f;
  // Unknown fields such as "extra" are skipped rather than making the record unreadable.
  f.put(ID_A + ".json", R"({"id":")" + ID_A + R"(","recorded_at":5,"attempts":2,"next_at":9,"extra":[1]})");
  auto items = f.q.list();
  ASSERT_EQ(items.size(), 1u);
  queue::QueueItem expected = item(ID_A, 5);
  expected.attempts = 2;
  // item() has set next_at to 10, five after recorded_at, so the file's 9 has to be put in.
  expected.next_at = 9;
  EXPECT_EQ(items[0], expected);
}

TEST(QueueRecord, ListingIsOldestFirstAndKeepsEqualTimes) {
  QueueFixture f;
  ASSERT_TRUE(f.q.save(item(ID_A, T0 + 10)));
  ASSERT_TRUE(f.q.save(item(ID_B, T0)));
  ASSERT_TRUE(f.q.save(item(ID_C, T0)));
  auto ids = listed_ids(f.q);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids[2], ID_A);
  // Either order is fine for equal times; what matters is that neither item is lost, as would
  // happen if the listing were keyed by time.
  EXPECT_TRUE((ids[0] == ID_B && ids[1] == ID_C) || (ids[0] == ID_C && ids[1] == ID_B));
}

// The id becomes part of file names, so one accepted spelling means one set of files for each
// item, and no id can lead out of the folder. The "../" case swaps three characters for three,
// keeping the length at 36, so checking the length alone would not catch it.
TEST(QueueRecord, OnlyCanonicalIdsAreValid) {
  struct Case {
    std::string text;
    bool valid;
  };
  const std::vector<Case> cases{
      {ID_A, true},
      {"0F8FAD5B-D9CB-469F-A165-70867728950E", false},
      {"{" + ID_A + "}", false},
      {"urn:uuid:" + ID_A, false},
      {"0f8fad5bd9cb469fa16570867728950e", false},
      {"../" + ID_A.substr(3), false},
      {"", false},
  };
  QueueFixture f;
  for (const auto& c : cases) {
    EXPECT_EQ(queue::valid_id(c.text), c.valid) << c.text;
    if (c.valid) continue;
    // save() has to refuse the id by itself, whether or not the caller asked valid_id() first.
    auto saved = f.q.save(item(c.text));
    ASSERT_FALSE(saved) << c.text;
    EXPECT_EQ(saved.error().to_string(), "invalid queue id");
  }
  EXPECT_TRUE(listed_ids(f.q).empty());
}

// The folder is broken after init has succeeded, so its state must be checked again on each use.
// Listing reports trouble as an empty queue, while saving returns the reason.
TEST(QueueFolder, UnusableFolderListsEmptyAndRefusesWrites) {
  struct Case {
    std::string name;
    std::function<void(const std::filesystem::path& app)> arrange;
    std::string error;
  };
  const std::vector<Case> cases{
      {"not initialised", nullptr, "queue not initialised"},
      {"missing", [](auto& app) { std::filesystem::remove_all(app / "queue"); }, "No such file or directory (os error 2)"},
      {"a file", [](auto& app) {
         std::filesystem::remove_all(app / "queue");
         std::ofstream(app / "queue") << "x";
       }, "invalid queue directory"},
  };
  for (const auto& c : cases) {
    test_support::TempDir tmp;
    utils::FakeClock clock;
    queue::Queue q(clock);
    // A null arrange leaves out init altogether, which is the "not initialised" case.
    if (c.arrange) {
      q.init(tmp.path());
      c.arrange(tmp.path());
    }
    EXPECT_TRUE(q.list().empty()) << c.name;
    auto saved = q.save(item(ID_A));
    ASSERT_FALSE(saved) << c.name;
    EXPECT_EQ(saved.error().to_string(), c.error) << c.name;
  }
}

// A link in place of the queue folder is refused, and nothing outside our folders changes.
TEST(QueueFolder, SymlinkedFolderIsRefusedAndItsTargetKeepsItsMode) {
  test_support::TempDir tmp;
  auto decoy = tmp.path() / "decoy";
  std::filesystem::create_directories(decoy);
  ::chmod(decoy.c_str(), 0755);
  std::ofstream(decoy / "keep.txt") << "user data";
  ::chmod((decoy / "keep.txt").c_str(), 0644);
  auto app = tmp.path() / "app";
  std::filesystem::create_directories(app);
  ::symlink(decoy.c_str(), (app / "queue").c_str());

  // The sink has to exist before init, because the refusal is logged during that call.
  logging::CaptureSink logs;
  utils::FakeClock clock;
  queue::Queue q(clock);
  q.init(app);

  // chmod follows links, so narrowing the folder to 0700 without checking it first would change
  // the decoy's mode from 0755.
  EXPECT_EQ(mode_of(decoy), 0755u);
  EXPECT_EQ(mode_of(decoy / "keep.txt"), 0644u);
  EXPECT_TRUE(logs.contains("queue dir: invalid queue directory"));
  EXPECT_TRUE(q.list().empty());
  auto saved = q.save(item(ID_A));
  ASSERT_FALSE(saved);
  EXPECT_EQ(saved.error().to_string(), "invalid queue directory");
  auto enq = q.enqueue({.samples = std::vector<float>{0.5f}});
  ASSERT_FALSE(enq);
  // The one entry is keep.txt; a save or an enqueue that followed the link would have added more.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(decoy), {}), 1);
}

TEST(QueueFolder, InitMakesAPrivateFolderAndNarrowsAWideOne) {
  test_support::TempDir tmp;
  utils::FakeClock clock;
  queue::Queue fresh(clock);
  // Neither "new" nor "app" exists yet, so init has to create the whole path, and it makes the app
  // folder private as well as the queue's.
  fresh.init(tmp.path() / "new" / "app");
  EXPECT_EQ(mode_of(tmp.path() / "new" / "app" / "queue"), 0700u);
  EXPECT_EQ(mode_of(tmp.path() / "new" / "app"), 0700u);

  std::filesystem::create_directories(tmp.path() / "old" / "queue");
  ::chmod((tmp.path() / "old" / "queue").c_str(), 0755);
  queue::Queue older(clock);
  older.init(tmp.path() / "old");
  EXPECT_EQ(mode_of(tmp.path() / "old" / "queue"), 0700u);
  // The first folder stays the queue's.
  older.init(tmp.path() / "new" / "app");
  // A second init with another path has no effect on the folder, so items already queued stay
  // where the queue looks for them.
  EXPECT_EQ(older.folder(), tmp.path() / "old" / "queue");
}

// The size limit is inclusive: with 10, ten bytes are read and eleven refused. The link points to
// the acceptable file "exact" and is still refused, so the check is on the name itself and not on
// what it leads to.
TEST(QueueFiles, PrivateReadRefusesWhatIsNotAFileOfItsSize) {
  QueueFixture f;
  f.put("exact", std::string(10, 'a'));
  f.put("long", std::string(11, 'a'));
  ::symlink("exact", f.file("link").c_str());
  std::filesystem::create_directory(f.file("folder"));
  struct Case {
    std::string name;
    // A single field serves both outcomes, because the check below turns either the content or the
    // error into text.
    std::string expected;  // the bytes, or the error text
  };
  const std::vector<Case> cases{
      {"exact", std::string(10, 'a')},
      {"long", "invalid queue file size"},
      {"link", "invalid queue file"},
      {"folder", "invalid queue file"},
      {"missing", "No such file or directory (os error 2)"},
  };
  for (const auto& c : cases) {
    auto got = queue::read_private(f.file(c.name), 10);
    EXPECT_EQ(got ? *got : got.error().to_string(), c.expected) << c.name;
  }
}

// Writing the same bytes again succeeds, so a repeated step does no harm. Different bytes for the
// same id are refused and the first payload stays, which keeps one operation tied to one audio.
TEST(QueueFiles, BatchAudioIsWrittenOnceAndNeverChanges) {
  QueueFixture f;
  const std::string pcm = "\x01\x02\x03\x04";
  ASSERT_TRUE(queue::write_batch_pcm(f.dir, ID_A, pcm));
  ASSERT_TRUE(queue::write_batch_pcm(f.dir, ID_A, pcm));
  // Two bytes are a valid length, so this is refused for its content and not for its size.
  auto conflict = queue::write_batch_pcm(f.dir, ID_A, "\x09\x09");
  ASSERT_FALSE(conflict);
  EXPECT_EQ(conflict.error().to_string(), "batch payload conflicts with stored operation");
  EXPECT_EQ(conflict.error().kind, utils::IoErrorKind::InvalidData);
  EXPECT_EQ(f.bytes(ID_A + ".batch.pcm"), pcm);
  EXPECT_EQ(mode_of(f.file(ID_A + ".batch.pcm")), 0600u);

  // The three lengths fail for different reasons: empty, half a two-byte sample at the end, and
  // whole samples but over the limit.
  for (std::size_t len : {std::size_t{0}, std::size_t{3}, queue::PCM_LIMIT + 2}) {
    auto bad = queue::write_batch_pcm(f.dir, ID_B, std::string(len, '\0'));
    ASSERT_FALSE(bad) << len;
    EXPECT_EQ(bad.error().to_string(), "invalid queued PCM length") << len;
  }
  // The limit itself is allowed. ID_B has no stored payload after the refusals above, so this
  // write meets no conflict.
  EXPECT_TRUE(queue::write_batch_pcm(f.dir, ID_B, std::string(queue::PCM_LIMIT, '\0')));
  // Only the two stored payloads remain: no temporaries.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.dir), {}), 2);
}

}  // namespace

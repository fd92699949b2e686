// The recording journal: what reaches the disk while a dictation is recorded, and what is
// left after it ends in each way, a crash included.
#include <sys/stat.h>

#include <csignal>

#include <gtest/gtest.h>

#include "logging/facility.hpp"
#include "queue/capture/capture.hpp"
#include "queue/files.hpp"
#include "queue_fixture.hpp"
#include "support/child_process.hpp"
#include "support/file_size_limit.hpp"

namespace {

using namespace queue_test;
using queue::capture::Capture;

queue::QueueItem recording_item(const std::string& id) {
  auto it = item(id);
  it.operation_id = "op-1";
  it.last_error = "recording";
  return it;
}

std::vector<float> tone(std::size_t n, float level) { return std::vector<float>(n, level); }

std::size_t files_in(const std::filesystem::path& dir) {
  return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
}

// Whether a thread of this process has the name (as the OS keeps it: 15 bytes at most).
bool thread_named(std::string_view name) {
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string line;
    std::getline(comm, line);
    if (line == name.substr(0, 15)) return true;
  }
  return false;
}

ino_t inode_of(const std::filesystem::path& p) {
  struct stat st {};
  ::stat(p.c_str(), &st);
  return st.st_ino;
}

TEST(Journal, NothingTouchesTheDiskBeforeApproval) {
  struct Case {
    std::string name;
    std::function<void(Capture&)> end;
  };
  const std::vector<Case> cases{
      {"discarded", [](Capture& c) { c.discard(); }},
      {"closed", [](Capture&) {}},
      {"bound", [](Capture& c) { (void)c.bind("op-2", 4); }},
  };
  for (const auto& c : cases) {
    QueueFixture f;
    std::shared_future<void> ended;
    {
      auto journal = Capture::start(f.q, recording_item(ID_A));
      ASSERT_TRUE(journal);
      EXPECT_TRUE(f.q.held(ID_A));
      journal->push(tone(16'000, 0.5f));
      ended = journal->ended();
      c.end(*journal);
    }
    ended.wait();
    EXPECT_EQ(files_in(f.dir), 0u) << c.name;
    EXPECT_FALSE(f.q.held(ID_A)) << c.name;
  }
}

TEST(Journal, FinishBeforeApprovalIsRefused) {
  QueueFixture f;
  auto journal = Capture::start(f.q, recording_item(ID_A));
  ASSERT_TRUE(journal);
  auto reply = journal->finish(tone(10, 0.1f), std::nullopt).recv();
  ASSERT_TRUE(reply);
  ASSERT_FALSE(*reply);
  EXPECT_EQ(reply->error().to_string(), "capture not approved");
  EXPECT_EQ(reply->error().kind, utils::IoErrorKind::PermissionDenied);
  journal->ended().wait();
  EXPECT_EQ(files_in(f.dir), 0u);
}

TEST(Journal, AudioBeforeApprovalComesFirstAndAClosedJournalKeepsItForRetry) {
  QueueFixture f;
  logging::CaptureSink logs;
  std::shared_future<void> ended;
  {
    auto journal = Capture::start(f.q, recording_item(ID_A));
    ASSERT_TRUE(journal);
    journal->push(std::vector<float>{0.5f, 1.5f});
    journal->allow();
    journal->push(std::vector<float>{-0.5f});
    ended = journal->ended();
  }  // dropped unfinished: closed
  ended.wait();
  EXPECT_EQ(f.bytes(ID_A + ".pcm"), std::string("\xff\x3f\xff\x7f\x01\xc0", 6));
  EXPECT_EQ(mode_of(f.file(ID_A + ".pcm")), 0600u);
  auto items = f.q.list();
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], recording_item(ID_A));
  EXPECT_FALSE(f.q.held(ID_A));  // the retry worker may take it up
  EXPECT_TRUE(f.q.due(items[0], T0 + 5, false, false));
}

// At exit the dictation may still hold its journal: the queue closes it, keeping its
// audio for the retry worker, and waits for it; no recording starts afterwards.
TEST(Journal, AtExitARunningJournalIsClosedAndWaitedFor) {
  QueueFixture f;
  auto journal = Capture::start(f.q, recording_item(ID_A));
  ASSERT_TRUE(journal);
  journal->allow();
  journal->push(std::vector<float>{0.5f});
  f.q.end_journals();
  EXPECT_EQ(journal->ended().wait_for(std::chrono::seconds(0)), std::future_status::ready);
  EXPECT_EQ(f.bytes(ID_A + ".pcm"), std::string("\xff\x3f", 2));
  EXPECT_FALSE(f.q.held(ID_A));
  // The handle ends later, as the dictation's state does: nothing is left to tell.
  auto later = Capture::start(f.q, recording_item(ID_B));
  ASSERT_FALSE(later);
  EXPECT_FALSE(f.q.held(ID_B));
}

TEST(Journal, ClosingAnEmptyJournalRemovesItsRecord) {
  QueueFixture f;
  std::shared_future<void> ended;
  {
    auto journal = Capture::start(f.q, recording_item(ID_A));
    ASSERT_TRUE(journal);
    journal->allow();
    ended = journal->ended();
  }
  ended.wait();
  EXPECT_EQ(files_in(f.dir), 0u);
}

TEST(Journal, DiscardAfterApprovalDeletesEverything) {
  QueueFixture f;
  auto journal = Capture::start(f.q, recording_item(ID_A));
  ASSERT_TRUE(journal);
  journal->allow();
  journal->push(tone(48'000, 0.2f));
  journal->discard();
  journal->ended().wait();
  EXPECT_EQ(files_in(f.dir), 0u);
  EXPECT_FALSE(f.q.held(ID_A));
}

TEST(Journal, FinishWritesTheWholeRecordingAndHandsTheItemBack) {
  QueueFixture f;
  auto journal = Capture::start(f.q, recording_item(ID_A));
  ASSERT_TRUE(journal);
  journal->allow();
  journal->push(tone(100, 0.2f));
  auto reply = journal->finish(std::vector<float>{0.5f, -0.5f}, queue::capture::Binding{"sess-1", 42}).recv();
  ASSERT_TRUE(reply && *reply);
  journal->ended().wait();
  auto expected = recording_item(ID_A);
  expected.retry_of = "sess-1";
  expected.history_id = 42;
  expected.last_error = "processing";
  EXPECT_EQ(**reply, expected);
  EXPECT_EQ(f.q.list(), std::vector<queue::QueueItem>{expected});
  EXPECT_EQ(f.bytes(ID_A + ".pcm"), std::string("\xff\x3f\x01\xc0", 4));
  EXPECT_FALSE(f.exists(ID_A + ".pcm.tmp"));
  EXPECT_TRUE(f.q.held(ID_A));  // the pipeline owns it now
}

TEST(Journal, RepeatedBindRewritesTheRecordOnce) {
  QueueFixture f;
  auto journal = Capture::start(f.q, recording_item(ID_A));
  ASSERT_TRUE(journal);
  journal->allow();
  journal->push(tone(10, 0.1f));
  ASSERT_TRUE(journal->bind("sess-2", 9).recv().value());
  auto first = inode_of(f.file(ID_A + ".json"));
  ASSERT_TRUE(journal->bind("sess-2", 9).recv().value());
  EXPECT_EQ(inode_of(f.file(ID_A + ".json")), first);
  ASSERT_TRUE(journal->bind("sess-2", 10).recv().value());
  EXPECT_NE(inode_of(f.file(ID_A + ".json")), first);
  auto listed = f.q.list().at(0);
  // The recording keeps its operation id for life; the bind names the speech session
  // that a retry refers to.
  EXPECT_EQ(listed.operation_id, "op-1");
  EXPECT_EQ(listed.retry_of, "sess-2");
  EXPECT_EQ(listed.history_id, 10);
  EXPECT_TRUE(thread_named("mirn-audio-journal"));
  journal->discard();
  journal->ended().wait();
}

TEST(Journal, AudioIsCappedAtSixHundredSeconds) {
  struct Case {
    std::string name;
    bool before_approval;
  };
  for (const auto& c : std::vector<Case>{{"eleven minutes before approval", true}, {"while journaling", false}}) {
    QueueFixture f;
    std::shared_future<void> ended;
    {
      auto journal = Capture::start(f.q, recording_item(ID_A));
      ASSERT_TRUE(journal);
      if (!c.before_approval) journal->allow();
      for (int minute = 0; minute < 11; ++minute) journal->push(tone(960'000, static_cast<float>(minute) / 20));
      journal->allow();
      ended = journal->ended();
    }
    ended.wait();
    auto pcm = f.bytes(ID_A + ".pcm");
    ASSERT_EQ(pcm.size(), queue::PCM_LIMIT) << c.name;
    // The first ten minutes are kept, the eleventh dropped.
    EXPECT_EQ(pcm.substr(pcm.size() - 2), queue::to_pcm(std::vector<float>{9.0f / 20})) << c.name;
  }
}

TEST(Journal, WriteFailureIsReportedAndKeepsWhatWasWritten) {
  QueueFixture f;
  logging::CaptureSink logs;
  std::vector<float> audio(40'000);
  for (std::size_t i = 0; i < audio.size(); ++i) audio[i] = static_cast<float>(i % 50) / 50.0f;
  utils::IoResult<queue::QueueItem> finished;
  {
    test_support::FileSizeLimit full(48'000);
    auto journal = Capture::start(f.q, recording_item(ID_A));
    ASSERT_TRUE(journal);
    journal->allow();
    for (std::size_t at = 0; at < audio.size(); at += 1600) {
      journal->push(std::span<const float>(audio).subspan(at, 1600));
    }
    finished = journal->finish(audio, queue::capture::Binding{"sess-1", 3}).recv().value();
    journal->ended().wait();
  }
  ASSERT_FALSE(finished);
  EXPECT_TRUE(logs.contains("recording journal IO failed: "));
  // The audio that reached the disk stays readable, for a retry.
  auto pcm = f.bytes(ID_A + ".pcm");
  EXPECT_EQ(pcm.size(), 48'000u);
  EXPECT_EQ(pcm, queue::to_pcm(std::span<const float>(audio).first(24'000)));
  EXPECT_EQ(f.q.list(), std::vector<queue::QueueItem>{recording_item(ID_A)});
  // The asker heard of the failure and decides what becomes of it: the retry worker must
  // not take it up meanwhile.
  EXPECT_TRUE(f.q.held(ID_A));
}

// A process killed in the middle of a recording leaves its audio for the next start.
TEST(Journal, KilledRecordingIsFoundAndQueuedAtTheNextStart) {
  test_support::TempDir tmp;
  auto app = tmp.path() / "app";
  constexpr int FRAMES = 25;  // 2.5 s: two flushed seconds and an unflushed half
  test_support::ChildProcess child({QUEUE_JOURNAL_CHILD, app.string(), std::to_string(FRAMES)}, {},
                                   tmp.path() / "child.err");
  ASSERT_TRUE(child.wait_for_file(app / "ready", std::chrono::seconds(30))) << child.stderr_text();
  child.signal(SIGKILL);
  EXPECT_EQ(child.wait(), 128 + SIGKILL);

  utils::FakeClock clock;
  queue::Queue next(clock);
  next.init(app);
  auto items = next.list();
  ASSERT_EQ(items.size(), 1u);
  const auto& found = items[0];
  EXPECT_EQ(found.last_error, "recording");
  EXPECT_EQ(found.operation_id, "op-crash");
  EXPECT_FALSE(next.held(found.id));
  EXPECT_TRUE(next.due(found, found.recorded_at + 5, false, false));
  std::vector<float> expected(FRAMES * 1600);
  for (std::size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<float>(static_cast<int>(i % 200) - 100) / 100.0f;
  EXPECT_EQ(queue::read_private(*next.folder() / (found.id + ".pcm"), queue::PCM_LIMIT).value(),
            queue::to_pcm(expected));
  // The orphan sweep keeps it: it belongs to a listed item.
  next.purge_orphans(items);
  EXPECT_EQ(next.list().size(), 1u);
}

}  // namespace

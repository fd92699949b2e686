// The retry worker's passes on a fake clock, against a real history database and a host
// that plays scripted attempt outcomes: which items a pass tries, what reaches the
// history row the user sees, what stays queued and what the user is told.
#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

#include "chunked/manifest.hpp"
#include "logging/facility.hpp"
#include "managers/history/history_manager.hpp"
#include "queue/texts.hpp"
#include "queue/worker.hpp"
#include "queue_fixture.hpp"
#include "runtime/runtime.hpp"

namespace {

using namespace queue_test;
using managers::history::HistoryEntry;
using managers::history::HistoryManager;
using queue::AttemptResult;
using queue::RetryResult;
using queue::Transcription;

const std::string ID_D = "9b2f4a0e-2c1d-4e8f-a7b6-5d4c3b2a1f0e";
const std::string CHUNK_1 = "11111111-2222-4333-8444-555555555555";
const std::string CHUNK_2 = "66666666-7777-4888-9999-aaaaaaaaaaaa";

class ScriptedHost final : public queue::RetryHost {
 public:
  explicit ScriptedHost(std::shared_ptr<HistoryManager> rows) : rows_(std::move(rows)) {}

  bool offline() override {
    ++probes;
    return is_offline;
  }
  runtime::Task<AttemptResult> run_recorded(queue::RecordedRun run) override {
    {
      std::lock_guard lock(runs_mutex_);
      runs.push_back(run);
    }
    runs_changed_.notify_all();
    if (during_run) during_run(run);
    AttemptResult next = queue::Failure{};
    if (!outcomes.empty()) {
      next = outcomes.front();
      outcomes.pop_front();
    }
    co_return next;
  }
  std::optional<std::uint64_t> unsettled_audio_ms(const std::string& session_id) override {
    auto it = book.find(session_id);
    if (it == book.end()) return std::nullopt;
    return it->second;
  }
  runtime::Task<void> settle_abandoned(std::string session_id, std::uint64_t audio_ms) override {
    settled.emplace_back(std::move(session_id), audio_ms);
    co_return;
  }
  std::shared_ptr<HistoryManager> history() override { return rows_; }
  void notify(std::string_view body) override { notices.emplace_back(body); }
  void record_retry(RetryResult result) override { results.push_back(result); }

  // For a worker on its own thread: the attempts it has made once there are `count` of them.
  std::vector<std::string> wait_for_runs(std::size_t count) {
    std::unique_lock lock(runs_mutex_);
    runs_changed_.wait_for(lock, std::chrono::seconds(10), [&] { return runs.size() >= count; });
    std::vector<std::string> ids;
    for (const auto& run : runs) ids.push_back(run.item_id);
    return ids;
  }
  void emit(const std::vector<queue::QueueItem>& items) override { emitted.push_back(items); }

  bool is_offline = false;
  int probes = 0;
  std::deque<AttemptResult> outcomes;
  std::function<void(const queue::RecordedRun&)> during_run;
  std::map<std::string, std::uint64_t> book;
  std::vector<queue::RecordedRun> runs;
  std::vector<std::pair<std::string, std::uint64_t>> settled;
  std::vector<std::string> notices;
  std::vector<RetryResult> results;
  std::vector<std::vector<queue::QueueItem>> emitted;

 private:
  std::shared_ptr<HistoryManager> rows_;
  std::mutex runs_mutex_;
  std::condition_variable runs_changed_;
};

struct WorkerFixture : QueueFixture {
  runtime::Runtime rt;
  std::shared_ptr<HistoryManager> rows = *HistoryManager::create(tmp.path() / "app");
  ScriptedHost host{rows};

  // A waiting item with audio on disk, recorded `age_s` before now.
  queue::QueueItem queued(const std::string& id, std::int64_t age_s = 60, std::optional<std::int64_t> row = {}) {
    auto it = item(id, T0 - age_s);
    it.last_error = "failed";
    it.history_id = row;
    // Audio first, as the queue itself writes: a worker passing meanwhile sees the whole item or none.
    put(id + ".pcm", std::string(3'200, '\0'));
    EXPECT_TRUE(q.save(it));
    return it;
  }
  std::int64_t waiting_row() {
    auto row = rows->save_entry("mirn-1.wav", "", true, std::nullopt, std::nullopt);
    EXPECT_TRUE(row);
    return row->id;
  }
  std::optional<HistoryEntry> row(std::int64_t id) { return *rows->get_entry_by_id(id); }
  std::vector<HistoryEntry> all_rows() { return rows->get_entries_page(std::nullopt, 50)->entries; }
  std::vector<std::string> attempted() const {
    std::vector<std::string> ids;
    for (const auto& run : host.runs) ids.push_back(run.item_id);
    return ids;
  }
  void pass() { runtime::block_on(rt, queue::run_pass(q, host)); }
  std::optional<queue::QueueItem> record(const std::string& id) const {
    return queue::Queue::read_item(file(id + ".json"));
  }
  // A two-piece plan whose first piece says `said`; complete when the second one is done too.
  void plan(const std::string& id, std::int64_t recorded_at, const std::string& said, bool complete) {
    chunked::Manifest m;
    m.parent = id;
    m.recorded_at = recorded_at;
    m.len = 128'000;
    m.chunks = {{0, 64'000, CHUNK_1, chunked::Done{"s-1", said, 2'000}},
                {64'000, 128'000, CHUNK_2,
                 complete ? chunked::State(chunked::Done{"s-2", "", 2'000}) : chunked::State(chunked::Pending{})}};
    put(id + ".chunks.json", chunked::manifest_json(m));
  }
};

TEST(RetryPass, TriesDueItemsOldestFirstAndStopsAtAFailure) {
  struct Case {
    std::string name;
    std::vector<std::pair<std::string, std::int64_t>> items = {};  // id, seconds since recorded
    std::int64_t next_at_offset = -1;                          // relative to now, for every item
    bool offline = false;
    bool was_offline = false;
    std::deque<AttemptResult> outcomes = {};
    std::vector<std::string> attempted = {};
    std::vector<std::string> left = {};  // still queued afterwards
    int probes = 1;
    bool emitted = true;
  };
  const Transcription ok{"hi", "Hi."};
  const std::vector<Case> cases{
      {.name = "empty queue: no probe, nothing announced", .probes = 0, .emitted = false},
      {.name = "a failure leaves the rest for the next pass",
       .items = {{ID_C, 30}, {ID_A, 90}, {ID_B, 60}},
       .attempted = {ID_A},
       .left = {ID_A, ID_B, ID_C}},
      {.name = "a success goes on with the next",
       .items = {{ID_C, 30}, {ID_A, 90}, {ID_B, 60}},
       .outcomes = {ok, ok},
       .attempted = {ID_A, ID_B, ID_C},
       .left = {ID_C}},
      {.name = "not due yet", .items = {{ID_A, 60}}, .next_at_offset = 10, .left = {ID_A}, .emitted = false},
      {.name = "offline: nothing is tried",
       .items = {{ID_A, 60}},
       .offline = true,
       .left = {ID_A},
       .emitted = false},
      {.name = "back online: tried before its time",
       .items = {{ID_A, 60}},
       .next_at_offset = 500,
       .was_offline = true,
       .outcomes = {ok},
       .attempted = {ID_A}},
      {.name = "24 hours old: given up, even offline",
       .items = {{ID_A, 86'400}, {ID_B, 86'399}},
       .offline = true,
       .left = {ID_B}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerFixture f;
    for (const auto& [id, age] : c.items) {
      auto it = f.queued(id, age);
      it.next_at = T0 + c.next_at_offset;
      ASSERT_TRUE(f.q.save(it));
    }
    f.host.is_offline = c.offline;
    f.host.outcomes = c.outcomes;
    (void)f.q.swap_offline(c.was_offline);
    f.pass();
    EXPECT_EQ(f.attempted(), c.attempted);
    std::vector<std::string> left;
    for (const auto& it : f.q.list()) left.push_back(it.id);
    std::sort(left.begin(), left.end());
    auto expected_left = c.left;
    std::sort(expected_left.begin(), expected_left.end());
    EXPECT_EQ(left, expected_left);
    EXPECT_EQ(f.host.probes, c.probes);
    EXPECT_EQ(f.host.emitted.size(), c.emitted ? 1U : 0U);
    // The verdict is remembered for the next pass; an empty queue counts as online.
    EXPECT_EQ(f.q.swap_offline(false), c.offline && !c.items.empty());
  }
}

TEST(RetryPass, AFailedAttemptBacksOffAndNamesTheNewSession) {
  WorkerFixture f;
  f.queued(ID_A);
  f.host.outcomes = {queue::Failure{false, "sess-2"}};
  f.pass();
  auto after = f.record(ID_A);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->attempts, 1U);
  EXPECT_EQ(after->next_at, T0 + 30);
  EXPECT_EQ(after->last_error, "failed");
  EXPECT_EQ(after->retry_of, "sess-2");
  EXPECT_EQ(f.host.results, std::vector<RetryResult>{RetryResult::Failed});
  // The next pass within the back-off tries nothing, even when woken early.
  f.host.runs.clear();
  f.clock.advance(std::chrono::seconds(29));
  f.pass();
  EXPECT_TRUE(f.host.runs.empty());
  f.clock.advance(std::chrono::seconds(1));
  f.pass();
  EXPECT_EQ(f.attempted(), std::vector<std::string>{ID_A});
}

TEST(RetryPass, RetriedTextLandsInTheWaitingRow) {
  struct Case {
    std::string name;
    Transcription said;
    bool has_row = true;
    bool row_deleted = false;
    // What the row holds before the attempt: (text, prompt); waiting when empty.
    std::pair<std::string, std::optional<std::string>> before = {};
    std::optional<std::string> text = {};  // the waiting row's text afterwards; none: no such row
    std::optional<std::string> polished = {};
    std::size_t rows_after = 1;
    bool notified = true;
  };
  const std::vector<Case> cases{
      {.name = "raw and polished", .said = {"hello there", "Hello there."}, .text = "hello there", .polished = "Hello there."},
      {.name = "same text once", .said = {"ok", "ok"}, .text = "ok"},
      {.name = "nothing said: the row goes", .said = {"", ""}, .text = std::nullopt, .rows_after = 0, .notified = false},
      {.name = "row deleted meanwhile: not brought back",
       .said = {"hi", "Hi."},
       .row_deleted = true,
       .text = std::nullopt,
       .rows_after = 0,
       .notified = false},
      {.name = "no row: a new one", .said = {"hi", "Hi."}, .has_row = false, .text = std::nullopt},
      {.name = "a draft row takes the text",
       .said = {"hi there", "Hi there."},
       .before = {"hi", std::string(managers::history::RECOVERY_PROMPT)},
       .text = "hi there",
       .polished = "Hi there."},
      // Audio kept after a failed write may be cut short: the text it gives never
      // replaces a dictation's final text.
      {.name = "a row with its final text keeps it",
       .said = {"hello", "Hello."},
       .before = {"hello world", std::nullopt},
       .text = "hello world",
       .notified = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerFixture f;
    std::optional<std::int64_t> row;
    if (c.has_row) row = f.waiting_row();
    if (row && !c.before.first.empty()) {
      ASSERT_TRUE(f.rows->update_transcription(*row, c.before.first, std::nullopt, c.before.second));
    }
    if (c.row_deleted) {
      ASSERT_TRUE(f.rows->delete_entry(*row));
    }
    f.queued(ID_A, 60, row);
    f.host.outcomes = {c.said};
    f.pass();
    EXPECT_EQ(f.attempted(), std::vector<std::string>{ID_A});
    EXPECT_TRUE(f.q.list().empty());
    EXPECT_FALSE(f.exists(ID_A + ".pcm"));
    EXPECT_EQ(f.host.results, std::vector<RetryResult>{RetryResult::Ok});
    EXPECT_EQ(f.host.notices, c.notified ? std::vector<std::string>{std::string(queue::TEXT_READY)}
                                         : std::vector<std::string>{});
    auto rows = f.all_rows();
    ASSERT_EQ(rows.size(), c.rows_after);
    if (row && c.text) {
      EXPECT_EQ(rows[0].id, *row);
      EXPECT_EQ(rows[0].transcription_text, *c.text);
      EXPECT_EQ(rows[0].post_processed_text, c.polished);
    }
    if (!c.has_row) {
      EXPECT_EQ(rows[0].file_name, "mirn-" + std::to_string(T0 - 60) + ".wav");
      EXPECT_EQ(rows[0].transcription_text, "hi");
      EXPECT_EQ(rows[0].post_processed_text, "Hi.");
    }
  }
}

TEST(RetryPass, AStoredResultIsDeliveredWithoutRunningAgain) {
  WorkerFixture f;
  auto row = f.waiting_row();
  auto it = f.queued(ID_A, 60, row);
  it.retry_of = "sess-old";
  ASSERT_TRUE(f.q.save(it));
  ASSERT_TRUE(f.q.store_result(ID_A, {"raw words", "Raw words."}));
  f.host.book["sess-old"] = 1'500;
  f.pass();
  EXPECT_TRUE(f.host.runs.empty());
  EXPECT_EQ(f.host.settled, (std::vector<std::pair<std::string, std::uint64_t>>{{"sess-old", 1'500}}));
  EXPECT_EQ(f.row(row)->post_processed_text, "Raw words.");
  EXPECT_TRUE(f.q.list().empty());
}

TEST(RetryPass, AnItemDeletedDuringItsRunIsLeftAlone) {
  WorkerFixture f;
  auto row = f.waiting_row();
  f.queued(ID_A, 60, row);
  f.host.outcomes = {Transcription{"late", "Late."}};
  f.host.during_run = [&](const queue::RecordedRun& run) { (void)f.q.delete_files(run.item_id); };
  f.pass();
  EXPECT_EQ(f.row(row)->transcription_text, "");
  EXPECT_TRUE(f.host.notices.empty());
  EXPECT_TRUE(f.host.results.empty());
}

TEST(RetryPass, UnreadableInputsBackOffWithoutEndingThePass) {
  WorkerFixture f;
  f.queued(ID_A, 90);
  std::filesystem::remove(f.file(ID_A + ".pcm"));  // audio gone
  f.queued(ID_B, 80);
  f.put(ID_B + ".chunks.json", "{\"parent\":");  // a damaged plan
  f.queued(ID_D, 60);
  f.host.outcomes = {Transcription{"fine", "Fine."}};
  logging::CaptureSink logs;
  f.pass();
  EXPECT_EQ(f.attempted(), std::vector<std::string>{ID_D});
  EXPECT_TRUE(logs.contains("queue input unavailable; retaining item (not found)"));
  EXPECT_TRUE(logs.contains("chunk manifest unavailable; retaining item (corrupt: true)"));
  EXPECT_EQ(f.record(ID_A)->next_at, T0 + 30);
  EXPECT_EQ(f.record(ID_A)->last_error, "failed");
  EXPECT_EQ(f.record(ID_B)->last_error, "operation_limit");  // never tried again by itself
}

// A recording cut in the middle of a sample is retried with the samples it has; one
// without a single sample ends at once, its waiting row with it, instead of waiting a day.
TEST(RetryPass, AudioCutShortIsRetriedWithItsWholeSamplesAndEmptyAudioEndsAtOnce) {
  struct Row {
    const char* name;
    std::size_t bytes;
    std::size_t sent;  // bytes the run receives; 0 = no run
  } rows[] = {
      {"whole samples", 3'200, 3'200},
      {"half a sample at the end", 3'201, 3'200},
      {"half a sample only", 1, 0},
      {"nothing", 0, 0},
  };
  for (const auto& r : rows) {
    WorkerFixture f;
    auto waiting = f.waiting_row();
    f.queued(ID_A, 60, waiting);
    f.put(ID_A + ".pcm", std::string(r.bytes, '\x01'));
    f.host.outcomes = {Transcription{"fine", "Fine."}};
    logging::CaptureSink logs;
    f.pass();
    EXPECT_FALSE(f.record(ID_A)) << r.name << ": the item ended";
    if (r.sent != 0) {
      ASSERT_EQ(f.host.runs.size(), 1u) << r.name;
      EXPECT_EQ(f.host.runs[0].pcm.size(), r.sent) << r.name;
      EXPECT_EQ(f.row(waiting)->transcription_text, "fine") << r.name;
      continue;
    }
    EXPECT_TRUE(f.host.runs.empty()) << r.name;
    EXPECT_FALSE(f.exists(ID_A + ".pcm")) << r.name;
    EXPECT_FALSE(f.row(waiting)) << r.name << ": an empty row would wait for ever";
    EXPECT_EQ(f.host.results, std::vector<RetryResult>{RetryResult::Failed}) << r.name;
    EXPECT_TRUE(logs.contains("queued audio of " + ID_A + " holds no sample; giving up the item")) << r.name;
  }
}

TEST(RetryPass, TheServiceRefusingForGoodDeliversThePartialText) {
  WorkerFixture f;
  auto row = f.waiting_row();
  f.queued(ID_A, 60, row);
  f.plan(ID_A, T0 - 60, "first half", false);
  f.host.outcomes = {queue::Failure{true, std::nullopt}};
  f.pass();
  auto after = f.record(ID_A);
  ASSERT_TRUE(after);
  EXPECT_EQ(after->last_error, "operation_limit");
  EXPECT_EQ(after->history_id, row);
  EXPECT_EQ(f.row(row)->transcription_text, "first half");
  EXPECT_EQ(f.row(row)->post_process_prompt, "mirn:partial");
  EXPECT_EQ(f.host.notices, std::vector<std::string>{std::string(queue::PARTIAL_READY)});
}

TEST(RetryPass, GivingUpDeliversWhatThePlanHoldsAndSettlesTheSession) {
  struct Case {
    std::string name;
    std::string row_text;  // the waiting row's text before; "-" for no row
    bool complete;
    std::size_t rows_after;
    std::optional<std::string> prompt;  // of the row holding the plan text
    std::string notice;
  };
  const std::vector<Case> cases{
      {"into the waiting row", "", false, 1, "mirn:partial", std::string(queue::PARTIAL_READY)},
      {"a whole plan is no partial text", "", true, 1, std::nullopt, std::string(queue::TEXT_READY)},
      {"a row with other text is kept", "typed by the user", false, 2, "mirn:partial",
       std::string(queue::PARTIAL_READY)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WorkerFixture f;
    auto row = f.waiting_row();
    if (!c.row_text.empty()) {
      ASSERT_TRUE(f.rows->update_transcription(row, c.row_text, std::nullopt, std::nullopt));
    }
    auto it = f.queued(ID_A, 86'400, row);
    it.retry_of = "sess-9";
    ASSERT_TRUE(f.q.save(it));
    f.plan(ID_A, T0 - 86'400, "spoken part", c.complete);
    f.host.book["sess-9"] = 4'000;
    f.host.is_offline = true;
    f.pass();
    EXPECT_TRUE(f.host.runs.empty());
    EXPECT_TRUE(f.q.list().empty());
    EXPECT_FALSE(f.exists(ID_A + ".chunks.json"));
    EXPECT_EQ(f.host.settled, (std::vector<std::pair<std::string, std::uint64_t>>{{"sess-9", 4'000}}));
    EXPECT_EQ(f.host.results, std::vector<RetryResult>{RetryResult::Expired});
    EXPECT_EQ(f.host.notices, std::vector<std::string>{c.notice});
    auto rows = f.all_rows();
    ASSERT_EQ(rows.size(), c.rows_after);
    EXPECT_EQ(rows[0].transcription_text, "spoken part");  // newest first
    EXPECT_EQ(rows[0].post_process_prompt, c.prompt);
    if (c.rows_after == 2) {
      EXPECT_EQ(rows[1].transcription_text, c.row_text);
    }
  }
}

TEST(RetryPass, AbandoningSettlesOnlyASessionTheBookHolds) {
  WorkerFixture f;
  auto a = f.queued(ID_A);
  a.retry_of = "sess-open";
  auto b = f.queued(ID_B);
  b.retry_of = "sess-unknown";
  f.host.book["sess-open"] = 700;
  runtime::block_on(f.rt, queue::abandon_queue_item(f.q, f.host, a, RetryResult::Deleted));
  runtime::block_on(f.rt, queue::abandon_queue_item(f.q, f.host, b, RetryResult::Deleted));
  EXPECT_EQ(f.host.settled, (std::vector<std::pair<std::string, std::uint64_t>>{{"sess-open", 700}}));
  EXPECT_TRUE(f.q.list().empty());
  EXPECT_FALSE(f.exists(ID_A + ".pcm"));
  EXPECT_EQ(f.host.results, (std::vector<RetryResult>{RetryResult::Deleted, RetryResult::Deleted}));
}

// The worker on the clock: while the folder holds an item it waits at most the period,
// and once the folder is empty only a wake-up (as every way in gives) brings a pass.
// Each step waits for the attempt it expects: a timer can be armed before the wake-up
// already stored is taken, so a pending timer alone does not mean the pass is over.
TEST(RetryWorker, WaitsOnTheClockOnlyWhileSomethingIsQueued) {
  WorkerFixture f;
  auto worker = runtime::spawn(f.rt, queue::queue_worker(f.q, f.host), "queue-worker");
  ASSERT_TRUE(f.clock.wait_for_pending(1));  // launch: the first pass is timed
  f.queued(ID_A);
  f.clock.advance(std::chrono::seconds(5));
  EXPECT_EQ(f.host.wait_for_runs(1), std::vector<std::string>{ID_A});
  ASSERT_TRUE(f.clock.wait_for_pending(1));  // the attempt failed: A waits, and so does the timer

  ASSERT_TRUE(f.q.delete_files(ID_A));
  f.clock.advance(std::chrono::seconds(5));  // an empty pass; from now on nothing is timed
  f.queued(ID_B);
  f.q.wake().notify_one();
  EXPECT_EQ(f.host.wait_for_runs(2), (std::vector<std::string>{ID_A, ID_B}));
  worker.abort();
  worker.wait();
}

}  // namespace

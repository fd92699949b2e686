// The stop task from the key release to the hand-off to the main thread: what reaches the
// history, the retry queue and the user for each way a session ends, and that the
// coordinator hears exactly once that processing finished.
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "pipeline/notices.hpp"
#include "pipeline/start.hpp"
#include "pipeline/stop_task.hpp"
#include "pipeline/texts.hpp"
#include "pipeline_fixture.hpp"
#include "queue/capture/capture.hpp"
#include "support/file_size_limit.hpp"

namespace pipeline::testing {
namespace {

using namespace std::chrono_literals;

// Sets only the two texts and the notice. The row stays at its default, so a case about an
// existing draft row assigns it afterwards.
Done done_with(std::string raw, std::string text, std::optional<std::string> notice = std::nullopt) {
  Done done;
  done.raw = std::move(raw);
  done.text = std::move(text);
  done.notice = std::move(notice);
  return done;
}

// Puts the state a started dictation leaves behind together by hand, then runs the real stop task
// over it. Order matters: host settings and journaled_ come first, then live_dictation(), then
// stop(). The host records what it was told as text lines, and the cases compare those lines with
// the history and the queue.
class StopTaskTest : public PipelineTest {
 protected:
  // A live dictation whose session will end with `result` (none: the session task never
  // answers), its capture journal approved and holding the recording.
  void live_dictation(std::optional<SessionResult> result, bool with_journal = true) {
    (void)router_.begin();
    // The folder is checked first because the value() calls below would throw on a refused one.
    // After queue_unusable() the dictation therefore runs without a journal, even when one was
    // asked for.
    if (with_journal && queue_.checked_folder()) {
      queue::QueueItem item;
      item.id = queue::new_id().value();
      // The operation id is the router's current capture, so begin() has to run before this.
      item.operation_id = router_.capture_id();
      item.app_bundle_id = "com.example.editor";
      item.recorded_at = queue_.now_s();
      item.next_at = item.recorded_at + 5;
      item.last_error = std::string(queue::STATE_RECORDING);
      // Noted before the journal moves into the router, because block_write() needs the id to name
      // the journal's files.
      journal_id_ = item.id;
      auto journal = queue::capture::Capture::start(queue_, item).value();
      journal.allow();
      // Stands for audio captured before the key release. With journaled_ at 0 the journal exists
      // but holds no samples yet.
      if (journaled_ > 0) journal.push(std::vector<float>(journaled_, 0.25F));
      router_.put_journal(std::move(journal));
    }
    LiveRecord record;
    record.abort = new_flag();
    record.key_up = std::make_shared<KeyUpSlot>();
    // fetch_add returns the old value, so adding 1 gives the generation now current: from GEN 0
    // the record gets 1 and GEN reads 1 too. If the two differed, the record would not belong to
    // the current dictation.
    record.gen = state_.GEN.fetch_add(1) + 1;
    auto [tx, rx] = utils::oneshot<SessionResult>();
    // The extras carry the same generation as the record and are stored before LIVE is set. The
    // generation is also read here because the record is moved away below.
    core_->put_extras(LiveExtras{record.gen, std::make_shared<utils::Receiver<SessionResult>>(std::move(rx)), nullptr});
    {
      // LIVE is shared with tasks on other threads and is written under live_mutex.
      std::lock_guard lock(state_.live_mutex);
      state_.LIVE = std::move(record);
    }
    // The answer is sent before the stop task starts. The oneshot holds it, so the task finds the
    // transcript ready and needs no timing from the test.
    if (result) {
      (void)tx.send(std::move(*result));
    } else {
      // The sender is kept alive on purpose. Dropping it would close the channel, and the stop
      // task would see a session that ended instead of one that is still silent.
      pending_ = std::make_shared<utils::OneshotSender<SessionResult>>(std::move(tx));
    }
  }

  // Plays the key release and drives the stop task to its end, so the checks after it see the
  // final state. Both bundle ids name the same app, which is why delivered lines end in "to
  // com.example.editor".
  void stop() {
    actions::StopRequest request;
    request.binding_id = "transcribe";
    request.bundle_id_at_stop = "com.example.editor";
    request.destination_bundle_id = "com.example.editor";
    request.key_up = utils::real_clock().now();
    run(finish_recording(*core_, std::move(request)));
  }

  // A fresh host (and a pipeline borrowing it) for the next case.
  RecordingHost& reset_host() {
    // The core borrows the host by plain pointer, so both are replaced together. History, queue
    // and live state belong to the fixture and carry over, so a case that counts rows or items has
    // to clear them itself. The returned reference is good until the next reset.
    host_ = std::make_unique<RecordingHost>();
    core_ = make_core(host_.get());
    return *host_;
  }

  // A folder where the queue would write one of the journal item's files.
  void block_write(const std::string& suffix) {
    // A directory already standing at the file's name makes opening it for writing fail. It needs
    // journal_id_, so it can only be used after live_dictation() has created the journal.
    std::filesystem::create_directory(*queue_.folder() / (journal_id_ + suffix));
  }
  // The folder is swapped for a link to another folder, which the queue refuses.
  void queue_unusable() {
    // A copy of the path, used both as the source of the rename and as the place for the link. The
    // contents survive under "elsewhere"; only the way to them is now a link.
    const auto folder = *queue_.folder();
    std::filesystem::rename(folder, home_.path() / "elsewhere");
    std::filesystem::create_directory_symlink(home_.path() / "elsewhere", folder);
  }

  // Declared before core_, so it is built first and destroyed last; the core points to it for its
  // whole life.
  std::unique_ptr<RecordingHost> host_ = std::make_unique<RecordingHost>();
  std::unique_ptr<Core> core_ = make_core(host_.get());
  // Set only for a session that never answers, and held until the fixture goes.
  std::shared_ptr<utils::OneshotSender<SessionResult>> pending_;
  std::string journal_id_;
  std::size_t journaled_ = 0;  // samples the journal has written before the key release
};

// Each row runs a whole dictation on a fresh host, then compares four things: the history, the
// queue size, the host's lines, and the single report to the coordinator.
TEST_F(StopTaskTest, EachEndOfASessionReachesHistoryQueueAndUserAsExpected) {
  struct Row {
    std::string name;
    std::optional<SessionResult> result;
    bool journal;
    // Expected: history rows as (transcription, post-processed), queued items, lines
    // the host must have seen, and lines it must not have seen.
    std::vector<std::pair<std::string, std::optional<std::string>>> history;
    std::size_t queued;
    std::vector<std::string> seen;
    std::vector<std::string> unseen;
  };
  Failure kept = stt_failed("ws read failed", "sess-9");
  // Only the message is set. Unlike the failure above it names no session to retry, and its row
  // expects nothing in the history.
  Failure dropped;
  dropped.message = "ออกจากเครื่องนี้แล้ว — เปิดหน้าบัญชีเพื่อใช้บัญชีเดิม";
  // In the expected history the second text is none when the final text equals the raw one, as
  // with "hello" and "hello". A failed recognition is expected as a row with an empty
  // transcription.
  const std::vector<Row> rows_table = {
      {"polished text is delivered and kept in the history",
       done_with("hello there", "Hello there."),
       true,
       {{"hello there", "Hello there."}},
       0,
       {"deliver Hello there. to com.example.editor", "tray 0", "done Hello there. +chip", "stats Hello there. pasted",
        "timing"},
       {"hide"}},
      {"a notice comes with a copy button instead of the done card",
       done_with("hello", "hello", std::string(texts::UNPOLISHED)),
       true,
       {{"hello", std::nullopt}},
       0,
       {"copy notice " + std::string(texts::UNPOLISHED) + " | hello"},
       {"done hello +chip"}},
      {"an empty transcript shows its notice and keeps nothing",
       done_with("", "", std::string(texts::NO_SPEECH)),
       true,
       {},
       0,
       {"notice " + std::string(texts::NO_SPEECH), "tray 0"},
       {"timing"}},
      {"a failed recognition keeps the audio under a waiting history row",
       kept,
       true,
       {{"", std::nullopt}},
       1,
       {"transcription-error \"" + std::string(texts::STT_FAILED) + "\"", "notice " + std::string(texts::STT_FAILED)},
       {"deliver"}},
      {"a failure without a journal still queues the recording",
       kept,
       false,
       {{"", std::nullopt}},
       1,
       {"notice " + std::string(texts::STT_FAILED)},
       {}},
      {"a failure that keeps nothing shows its message only",
       dropped,
       true,
       {},
       1,
       {"notice ออกจากเครื่องนี้แล้ว — เปิดหน้าบัญชีเพื่อใช้บัญชีเดิม"},
       {}},
  };
  for (const auto& row : rows_table) {
    SCOPED_TRACE(row.name);
    // Rows and queued items outlive a case. Without this clearing, the item left by the fourth
    // case would make the fifth count two instead of one.
    for (const auto& e : rows()) ASSERT_TRUE(history_->delete_entry(e.id));
    for (const auto& item : queue_.list()) queue_.discard(item.id);
    // Must come before live_dictation(), which stores the session's extras in the current core; a
    // later reset would lose them.
    reset_host();
    live_dictation(row.result, row.journal);
    stop();
    std::vector<std::pair<std::string, std::optional<std::string>>> history;
    for (const auto& e : rows()) history.emplace_back(e.transcription_text, e.post_processed_text);
    EXPECT_EQ(history, row.history);
    EXPECT_EQ(queue_.list().size(), row.queued);
    for (const auto& line : row.seen) EXPECT_TRUE(host_->saw(line)) << line;
    for (const auto& line : row.unseen) EXPECT_EQ(host_->count(line), 0U) << line;
    // Counted instead of merely looked for, so a second report fails the case as well as a missing
    // one.
    EXPECT_EQ(host_->count("processing finished"), 1U);
  }
}

// Declared ahead because the two types need each other: the case's functions take the fixture, and
// the fixture's base class is built on the case.
class StopTaskLoss;

// Where the text and the audio end up when a write fails on the way.
struct LossCase {
  // Also becomes the test's name in the generated suite, so it may hold only letters, digits and
  // underscores.
  std::string name;
  std::function<void(StopTaskLoss&)> arrange;  // before the dictation starts
  // A function and not a value, because the cases are built without a fixture, while one of them
  // needs the running fixture's history to make its row.
  std::function<SessionResult(StopTaskLoss&)> result;
  // Runs after live_dictation() and before stop(), the span in which the journal exists and its id
  // is known.
  std::function<void(StopTaskLoss&)> meanwhile = {};  // while it records
  bool disk_full = false;  // writes past 300,000 bytes fail from the key release on
  // Expected: history rows as (transcription, post-processed); the queued items (each
  // left to the retry worker) and the text stored beside their audio; lines the host must
  // have seen, and lines it must not have seen.
  std::vector<std::pair<std::string, std::optional<std::string>>> history;
  std::size_t queued;
  // None means that no text lies beside the audio. It is compared for each queued item, so with
  // nothing queued it has no effect.
  std::optional<std::string> stored_text;
  std::vector<std::string> seen;
  std::vector<std::string> unseen;
};

// The using lines make the protected helpers public, since the case functions are free lambdas and
// can't reach them otherwise.
class StopTaskLoss : public StopTaskTest, public ::testing::WithParamInterface<LossCase> {
 public:
  using StopTaskTest::block_write;
  using StopTaskTest::queue_unusable;
  void history_fails() { history_fails_ = true; }
  // Takes effect in live_dictation(), so it belongs in arrange; called later, the journal would
  // already be written.
  void journal_writes(std::size_t samples) { journaled_ = samples; }
  // The samples the host hands back at the key release, separate from what the journal has written
  // so far.
  void recording_of(std::size_t samples) { host_->samples = std::vector<float>(samples, 0.25F); }
  // A draft row that the user deletes before the final text arrives.
  std::int64_t deleted_row() {
    // Saving and then deleting gives an id that was once valid but now matches no row.
    auto row = history_->save_entry("draft-sess-1.txt", "hel", true, std::nullopt, "mirn:recovery").value();
    EXPECT_TRUE(history_->delete_entry(row.id));
    return row.id;
  }
};

const std::string HELLO_DELIVERED = "deliver Hello. to com.example.editor";

// Ignores the fixture; the parameter is there to fit LossCase::result.
SessionResult polished_hello(StopTaskLoss&) { return done_with("hello", "Hello."); }
SessionResult failed_recognition(StopTaskLoss&) { return stt_failed("ws read failed", "sess-9"); }
// The journal wrote 100,000 bytes; the whole recording needs 480,000.
void journal_then_full_disk(StopTaskLoss& t) {
  // At two bytes a sample this is 100,000 bytes, under the 300,000 limit, so this part is on disk
  // whatever happens later.
  t.journal_writes(50'000);
  // 240,000 samples make 480,000 bytes, over the limit, so no single file can take the whole
  // recording.
  t.recording_of(240'000);
}

// The steps follow the dictation: arrange, go live with the result, interfere while it records,
// then stop. The result is made after arrange, so it sees the arranged state.
TEST_P(StopTaskLoss, TextAndAudioEndUpWhereTheUserCanGetThem) {
  const LossCase& c = GetParam();
  if (c.arrange) c.arrange(*this);
  live_dictation(c.result(*this));
  if (c.meanwhile) c.meanwhile(*this);
  {
    // The limit holds only inside this block. It starts after the journal's early writes and is
    // lifted before the history and the queue are read back.
    std::optional<test_support::FileSizeLimit> full;
    if (c.disk_full) full.emplace(300'000);
    stop();
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> history;
  for (const auto& e : rows()) history.emplace_back(e.transcription_text, e.post_processed_text);
  EXPECT_EQ(history, c.history);
  const auto items = queue_.list();
  // Asserted, so a wrong number of items ends the test before the loop checks their contents.
  ASSERT_EQ(items.size(), c.queued);
  for (const auto& item : items) {
    EXPECT_FALSE(queue_.held(item.id));  // the retry worker may take it up
    // Two levels: the outer one says whether reading worked, the inner one whether a text was
    // stored. A missing text is a valid answer here; a failed read is not.
    auto stored = queue_.read_result(item.id);
    ASSERT_TRUE(stored);
    EXPECT_EQ(*stored ? std::optional<std::string>((*stored)->text) : std::nullopt, c.stored_text);
  }
  for (const auto& line : c.seen) EXPECT_TRUE(host_->saw(line)) << line;
  for (const auto& line : c.unseen) EXPECT_EQ(host_->count(line), 0U) << line;
  EXPECT_EQ(host_->count("processing finished"), 1U);
}

// Designated initialisers have to follow the order of the members in LossCase. Members left out
// keep their defaults, so most cases have no meanwhile step and no full disk.
INSTANTIATE_TEST_SUITE_P(
    WritesFail, StopTaskLoss,
    ::testing::Values(
        LossCase{.name = "history_write_fails_the_text_waits_beside_the_audio",
                 .arrange = [](StopTaskLoss& t) { t.history_fails(); },
                 .result = polished_hello,
                 .history = {},
                 .queued = 1,
                 .stored_text = "Hello.",
                 .seen = {HELLO_DELIVERED, "done Hello. +chip"},
                 .unseen = {"copy notice"}},
        LossCase{.name = "history_and_checkpoint_fail_the_audio_waits_and_the_user_copies_the_text",
                 .arrange = [](StopTaskLoss& t) { t.history_fails(); },
                 .result = polished_hello,
                 .meanwhile = [](StopTaskLoss& t) { t.block_write(".result.json.tmp"); },
                 .history = {},
                 .queued = 1,
                 .stored_text = std::nullopt,
                 .seen = {HELLO_DELIVERED, "copy notice " + std::string(texts::HISTORY_SAVE_FAILED) + " | Hello."},
                 .unseen = {"done Hello."}},
        LossCase{.name = "history_fails_and_nothing_is_queued_the_user_copies_the_text",
                 .arrange =
                     [](StopTaskLoss& t) {
                       t.history_fails();
                       // Done before the dictation starts, so there is no journal either. With the
                       // history failing too, the copy notice is the user's remaining way back to
                       // the text.
                       t.queue_unusable();
                     },
                 .result = polished_hello,
                 .history = {},
                 .queued = 0,
                 .stored_text = std::nullopt,
                 .seen = {HELLO_DELIVERED, "copy notice " + std::string(texts::HISTORY_SAVE_FAILED) + " | Hello."},
                 .unseen = {}},
        // The event says what became of the audio, as the notice does.
        LossCase{.name = "enqueue_fails_the_user_hears_the_audio_is_lost",
                 .arrange = [](StopTaskLoss& t) { t.queue_unusable(); },
                 .result = failed_recognition,
                 .history = {{"", std::nullopt}},
                 .queued = 0,
                 .stored_text = std::nullopt,
                 .seen = {"transcription-error \"" + std::string(texts::NOT_QUEUED) + "\"",
                          "notice " + std::string(texts::NOT_QUEUED)},
                 .unseen = {"transcription-error \"" + std::string(texts::STT_FAILED) + "\"", "deliver"}},
        LossCase{.name = "row_deleted_meanwhile_the_text_is_delivered_and_nothing_waits",
                 .arrange = {},
                 .result =
                     [](StopTaskLoss& t) {
                       // The final text points at a row that is gone. The expected history is
                       // empty: the text is still delivered, but the row the user deleted does not
                       // come back.
                       Done done = done_with("hello", "Hello.");
                       done.row = t.deleted_row();
                       return SessionResult(std::move(done));
                     },
                 .history = {},
                 .queued = 0,
                 .stored_text = std::nullopt,
                 .seen = {HELLO_DELIVERED},
                 .unseen = {"copy notice"}},
        // A journal whose finish fails keeps what it wrote; the recording stored anew
        // replaces it, so a finished dictation leaves nothing to retry.
        LossCase{.name = "journal_finish_fails_the_whole_recording_is_kept_once",
                 .arrange = [](StopTaskLoss& t) { t.journal_writes(1'600); },
                 .result = failed_recognition,
                 .meanwhile = [](StopTaskLoss& t) { t.block_write(".pcm.tmp"); },
                 .history = {{"", std::nullopt}},
                 .queued = 1,
                 .stored_text = std::nullopt,
                 .seen = {"notice " + std::string(texts::STT_FAILED)},
                 .unseen = {}},
        // A full disk: neither the journal's finish nor a fresh copy stores the
        // recording. What the journal wrote before is all there is.
        LossCase{.name = "disk_full_a_finished_dictation_leaves_nothing_to_retry",
                 .arrange = journal_then_full_disk,
                 .result = polished_hello,
                 .disk_full = true,
                 .history = {{"hello", "Hello."}},
                 .queued = 0,
                 .stored_text = std::nullopt,
                 .seen = {HELLO_DELIVERED, "done Hello. +chip"},
                 .unseen = {}},
        LossCase{.name = "disk_full_a_failed_dictation_keeps_what_the_journal_wrote",
                 .arrange = journal_then_full_disk,
                 .result = failed_recognition,
                 .disk_full = true,
                 .history = {{"", std::nullopt}},
                 .queued = 1,
                 .stored_text = std::nullopt,
                 .seen = {"notice " + std::string(texts::STT_FAILED)},
                 .unseen = {}}),
    [](const ::testing::TestParamInfo<LossCase>& info) { return info.param.name; });

// A dictation that ends without text leaves its draft row unmarked, so the row is not
// taken for a dictation still under way.
TEST_F(StopTaskTest, ADictationEndingWithoutTextClearsItsDraftMark) {
  // Each case saves a draft row first and then ends the dictation with no text to deliver, once
  // through a failed command and once through an empty transcript.
  struct Row {
    std::string name;
    // Takes the row id because the draft is saved inside the loop, after the table is built.
    std::function<Done(std::int64_t)> done;
  };
  const std::vector<Row> table = {
      {"a command that cannot run",
       [](std::int64_t row) {
         return Done::command_failed(row, std::nullopt, "make it formal", std::string(texts::COMMAND_NO_SELECTION));
       }},
      {"an empty final text after a saved draft",
       [](std::int64_t row) {
         // Empty texts alone would leave no history row; the row id is what connects this ending
         // to the saved draft.
         Done done = done_with("", "", std::string(texts::NO_SPEECH));
         done.row = row;
         return done;
       }},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    for (const auto& e : rows()) ASSERT_TRUE(history_->delete_entry(e.id));
    reset_host();
    // The last argument is the mark. It is read back below as post_process_prompt, which has to be
    // none at the end.
    auto draft = history_->save_entry("draft-sess-1.txt", "make it formal", true, std::nullopt, "mirn:recovery");
    ASSERT_TRUE(draft);
    live_dictation(row.done(draft->id));
    stop();
    // One row means the draft itself was updated and no second one added. It also guards the
    // indexing below.
    ASSERT_EQ(rows().size(), 1U);
    EXPECT_EQ(rows()[0].transcription_text, "make it formal");
    EXPECT_EQ(rows()[0].post_process_prompt, std::nullopt);
    EXPECT_TRUE(queue_.list().empty());
    EXPECT_EQ(host_->count("deliver"), 0U);
  }
}

// The queued audio has to lead back to both the session that failed and the history row that waits
// for its text.
TEST_F(StopTaskTest, QueuedFailureNamesItsSessionAndItsWaitingRow) {
  live_dictation(stt_failed("ws read failed", "sess-9"));
  stop();
  auto items = queue_.list();
  // Both sizes are asserted because the checks below index the first item and the first row.
  ASSERT_EQ(items.size(), 1U);
  ASSERT_EQ(rows().size(), 1U);
  EXPECT_EQ(items[0].retry_of, std::optional<std::string>("sess-9"));
  EXPECT_EQ(items[0].history_id, std::optional<std::int64_t>(rows()[0].id));
  EXPECT_FALSE(queue_.held(items[0].id));  // released to the retry worker
}

TEST_F(StopTaskTest, CancelWhileWaitingForTheTranscriptDeliversNothingAndReleasesTheAudio) {
  live_dictation(std::nullopt);
  // Esc arrives while the transcript is awaited: the cancel moves the generation on and
  // wakes the waiting stop task, as aborting the live dictation does in the app.
  std::thread esc([this] {
    // Waits until the stop task is really waiting, for at most 10 s. A cancel sent earlier would
    // test the early exit during the stop, not the wait for the transcript.
    EXPECT_TRUE(state_.finish_waiters.wait_for_waiting(1, 10s));
    // Changed before the wake-up, so the woken task already sees the new generation. The other way
    // round it could look, find nothing changed and go back to waiting.
    host_->cancel_gen.store(1);
    state_.finish_waiters.wake_all();
  });
  stop();
  // Joined before the checks, because the thread uses this fixture and has an expectation of its
  // own.
  esc.join();
  EXPECT_EQ(host_->count("deliver"), 0U);
  EXPECT_TRUE(host_->saw("hide"));
  EXPECT_TRUE(host_->saw("tray 0"));
  EXPECT_TRUE(rows().empty());
  // The cancelled recording is still on the queue with no history row, and its hold is released.
  ASSERT_EQ(queue_.list().size(), 1U);
  EXPECT_FALSE(queue_.held(queue_.list()[0].id));
  EXPECT_TRUE(logs_.contains("Transcription cancelled"));
  EXPECT_EQ(host_->count("processing finished"), 1U);
}

// In each case the session has "Hi." ready, so a missing delivery comes from the early exit and
// not from a missing transcript.
TEST_F(StopTaskTest, EveryEarlyEndTellsTheCoordinatorOnce) {
  struct Row {
    std::string name;
    std::function<void(RecordingHost&)> arrange;
  };
  const std::vector<Row> table = {
      {"no samples came back", [](RecordingHost& h) { h.samples.reset(); }},
      {"an empty recording", [](RecordingHost& h) { h.samples = std::vector<float>{}; }},
      {"a cancel during the stop", [](RecordingHost& h) { h.cancel_gen.store(7); }},
      {"the main loop is gone", [](RecordingHost& h) { h.main_loop_alive = false; }},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    // Arranged on the fresh host before the dictation begins, so no setting from the case before
    // leaks in.
    row.arrange(reset_host());
    live_dictation(done_with("hi", "Hi."));
    stop();
    EXPECT_EQ(host_->count("processing finished"), 1U);
    EXPECT_EQ(host_->count("deliver"), 0U);
    EXPECT_TRUE(host_->saw("hide"));
    EXPECT_TRUE(host_->saw("tray 0"));
  }
}

// Only the router's capture is begun: there is no live record, no extras and no journal. The
// queued item must therefore come from the samples the host returns at the stop.
TEST_F(StopTaskTest, NoLiveSessionStillQueuesTheRecording) {
  (void)router_.begin();
  stop();
  EXPECT_EQ(queue_.list().size(), 1U);
  EXPECT_TRUE(host_->saw("notice " + std::string(texts::STT_FAILED)));
  EXPECT_TRUE(logs_.contains("STT failure: no live session"));
}

// The same text is delivered three ways. Only a real paste gets the chip and counts as pasted, a
// delivery inside the app is counted as not pasted, and a handled one shows and counts nothing
// here.
TEST_F(StopTaskTest, DeliveryOutcomeDecidesWhatTheCapsuleShowsAndWhatIsCounted) {
  struct Row {
    Delivered outcome;
    std::vector<std::string> seen;
    std::vector<std::string> unseen;
  };
  const std::vector<Row> table = {
      {Delivered::Pasted, {"done Hello. +chip", "stats Hello. pasted"}, {}},
      {Delivered::InApp, {"done Hello.", "stats Hello. not pasted"}, {"done Hello. +chip"}},
      {Delivered::Handled, {}, {"done", "stats"}},
  };
  // History rows pile up over the cases, which does no harm because only the fresh host's lines
  // are checked.
  for (const auto& row : table) {
    SCOPED_TRACE(static_cast<int>(row.outcome));
    reset_host().outcome = row.outcome;
    live_dictation(done_with("hello", "Hello."));
    stop();
    for (const auto& line : row.seen) EXPECT_TRUE(host_->saw(line)) << line;
    for (const auto& line : row.unseen) EXPECT_EQ(host_->count(line), 0U) << line;
    EXPECT_EQ(host_->count("processing finished"), 1U);
  }
}

// Two conditions must both hold: the dictation came from the pet, and the text was pasted or tried
// in the app. The last two cases break one condition each.
TEST_F(StopTaskTest, OnlyADictationFromThePetTellsThePetItIsOverOnceTheTrayIsIdle) {
  struct Row {
    const char* name;
    bool from_pet;
    Delivered outcome;
    bool told;
  };
  const Row table[] = {
      {"pasted from the pet", true, Delivered::Pasted, true},
      {"tried in the app from the pet", true, Delivered::InApp, true},
      {"copied instead from the pet", true, Delivered::Handled, false},
      {"pasted from the key", false, Delivered::Pasted, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    auto& host = reset_host();
    host.outcome = row.outcome;
    host.from_pet_widget = row.from_pet;
    live_dictation(done_with("hello", "Hello."));
    stop();
    EXPECT_EQ(host_->count("pet dictation done"), row.told ? 1U : 0U);
    // Without the pet's line there is no order left to compare.
    if (!row.told) continue;
    // One copy of the list, so both searches below give positions in the same sequence.
    const auto calls = host_->calls();
    const auto idle = std::find(calls.begin(), calls.end(), "tray 0");
    const auto told = std::find(calls.begin(), calls.end(), "pet dictation done");
    // A missing "tray 0" fails as well: the search then gives the end position, which is not
    // before the pet's line.
    EXPECT_LT(idle, told) << "the pet hears it after the tray went idle";
  }
}

// The row keeps a final text only if it differs from the raw one. With no raw text the final one
// takes its place: "" and "ok" give "ok" and none, so the row is not left without a transcription.
TEST(ForHistory, RawAndFinalTextBecomeTheRowsTwoTexts) {
  struct Row {
    std::string raw, text, want_raw;
    std::optional<std::string> want_final;
  };
  const std::vector<Row> table = {
      {"hello", "Hello!", "hello", "Hello!"},
      {"hello", "hello", "hello", std::nullopt},
      {"", "ok", "ok", std::nullopt},
  };
  for (const auto& row : table) {
    Done done;
    done.raw = row.raw;
    done.text = row.text;
    auto [raw, final_text] = for_history(done);
    EXPECT_EQ(raw, row.want_raw);
    EXPECT_EQ(final_text, row.want_final);
  }
}

}  // namespace
}  // namespace pipeline::testing

// The stop task from the key release to the hand-off to the main thread: what reaches the
// history, the retry queue and the user for each way a session ends, and that the
// coordinator hears exactly once that processing finished.
#include <thread>

#include <gtest/gtest.h>

#include "pipeline/notices.hpp"
#include "pipeline/start.hpp"
#include "pipeline/stop_task.hpp"
#include "pipeline/texts.hpp"
#include "pipeline_fixture.hpp"
#include "queue/capture/capture.hpp"

namespace pipeline::testing {
namespace {

using namespace std::chrono_literals;

Done done_with(std::string raw, std::string text, std::optional<std::string> notice = std::nullopt) {
  Done done;
  done.raw = std::move(raw);
  done.text = std::move(text);
  done.notice = std::move(notice);
  return done;
}

class StopTaskTest : public PipelineTest {
 protected:
  // A live dictation whose session will end with `result` (none: the session task never
  // answers), its capture journal approved and holding the recording.
  void live_dictation(std::optional<SessionResult> result, bool with_journal = true) {
    (void)router_.begin();
    if (with_journal) {
      queue::QueueItem item;
      item.id = queue::new_id().value();
      item.operation_id = router_.capture_id();
      item.app_bundle_id = "com.example.editor";
      item.recorded_at = queue_.now_s();
      item.next_at = item.recorded_at + 5;
      item.last_error = std::string(queue::STATE_RECORDING);
      auto journal = queue::capture::Capture::start(queue_, item).value();
      journal.allow();
      router_.put_journal(std::move(journal));
    }
    LiveRecord record;
    record.abort = new_flag();
    record.key_up = std::make_shared<KeyUpSlot>();
    record.gen = state_.GEN.fetch_add(1) + 1;
    auto [tx, rx] = utils::oneshot<SessionResult>();
    core_->put_extras(LiveExtras{record.gen, std::make_shared<utils::Receiver<SessionResult>>(std::move(rx)), nullptr});
    {
      std::lock_guard lock(state_.live_mutex);
      state_.LIVE = std::move(record);
    }
    if (result) {
      (void)tx.send(std::move(*result));
    } else {
      pending_ = std::make_shared<utils::OneshotSender<SessionResult>>(std::move(tx));
    }
  }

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
    host_ = std::make_unique<RecordingHost>();
    core_ = make_core(host_.get());
    return *host_;
  }

  std::unique_ptr<RecordingHost> host_ = std::make_unique<RecordingHost>();
  std::unique_ptr<Core> core_ = make_core(host_.get());
  std::shared_ptr<utils::OneshotSender<SessionResult>> pending_;
};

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
  Failure dropped;
  dropped.message = "ออกจากเครื่องนี้แล้ว — เปิดหน้าบัญชีเพื่อใช้บัญชีเดิม";
  const std::vector<Row> rows_table = {
      {"polished text is delivered and kept in the history",
       done_with("hello there", "Hello there."),
       true,
       {{"hello there", "Hello there."}},
       0,
       {"deliver Hello there. to com.example.editor", "tray 0", "done Hello there. +chip",
        "stats Hello there. pasted", "timing"},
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
       {"transcription-error \"" + std::string(texts::STT_FAILED) + "\"", "notice " + std::string(texts::STT_FAILED),
        "hide after 2400"},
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
    for (const auto& e : rows()) ASSERT_TRUE(history_->delete_entry(e.id));
    for (const auto& item : queue_.list()) queue_.discard(item.id);
    reset_host();
    live_dictation(row.result, row.journal);
    stop();
    std::vector<std::pair<std::string, std::optional<std::string>>> history;
    for (const auto& e : rows()) history.emplace_back(e.transcription_text, e.post_processed_text);
    EXPECT_EQ(history, row.history);
    EXPECT_EQ(queue_.list().size(), row.queued);
    for (const auto& line : row.seen) EXPECT_TRUE(host_->saw(line)) << line;
    for (const auto& line : row.unseen) EXPECT_EQ(host_->count(line), 0U) << line;
    EXPECT_EQ(host_->count("processing finished"), 1U);
  }
}

TEST_F(StopTaskTest, QueuedFailureNamesItsSessionAndItsWaitingRow) {
  live_dictation(stt_failed("ws read failed", "sess-9"));
  stop();
  auto items = queue_.list();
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
    EXPECT_TRUE(state_.finish_waiters.wait_for_waiting(1, 10s));
    host_->cancel_gen.store(1);
    state_.finish_waiters.wake_all();
  });
  stop();
  esc.join();
  EXPECT_EQ(host_->count("deliver"), 0U);
  EXPECT_TRUE(host_->saw("hide"));
  EXPECT_TRUE(host_->saw("tray 0"));
  EXPECT_TRUE(rows().empty());
  ASSERT_EQ(queue_.list().size(), 1U);
  EXPECT_FALSE(queue_.held(queue_.list()[0].id));
  EXPECT_TRUE(logs_.contains("Transcription cancelled"));
  EXPECT_EQ(host_->count("processing finished"), 1U);
}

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
    row.arrange(reset_host());
    live_dictation(done_with("hi", "Hi."));
    stop();
    EXPECT_EQ(host_->count("processing finished"), 1U);
    EXPECT_EQ(host_->count("deliver"), 0U);
    EXPECT_TRUE(host_->saw("hide"));
    EXPECT_TRUE(host_->saw("tray 0"));
  }
}

TEST_F(StopTaskTest, NoLiveSessionStillQueuesTheRecording) {
  (void)router_.begin();
  stop();
  EXPECT_EQ(queue_.list().size(), 1U);
  EXPECT_TRUE(host_->saw("notice " + std::string(texts::STT_FAILED)));
  EXPECT_TRUE(logs_.contains("STT failure: no live session"));
}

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

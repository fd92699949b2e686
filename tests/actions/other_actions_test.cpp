// Cancel keeping its audio for paste-last, paste-last choosing between the kept audio and
// the latest text on the fake clock, the open-notes and test actions, and the commands.
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "actions/action_map.hpp"
#include "actions/dictation_commands.hpp"
#include "actions/dictation_state.hpp"
#include "actions/other_actions.hpp"
#include "actions/texts.hpp"
#include "fake_neighbours.hpp"
#include "logging/facility.hpp"

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using Journal = std::vector<std::string>;

// Whole journal lines, prefix included, for comparison with what the fake's show_notice writes.
// The text says: cancelled, press ⌃⌘V within 15 s to transcribe again.
const std::string CANCEL_NOTICE = "show_notice ยกเลิกแล้ว · กด ⌃⌘V ภายใน 15 วิ เพื่อถอดใหม่";
// The text says that there is no latest text yet.
const std::string NO_TEXT_NOTICE = "show_notice ยังไม่มีข้อความล่าสุด";

struct ActionsTest : ::testing::Test {
  // Plays a recording of the given length and cancels it through the action map. Settings and
  // state flags that affect whether the audio is kept must be set before the call.
  void cancel(std::size_t samples) {
    h.fakes.samples_to_cancel = std::vector<float>(samples, 0.25f);
    action_for("cancel")->start(h.ctx, "cancel", "escape");
  }
  Harness h;
};

// The limit is 16,000 samples, one second of audio: exactly that many are kept and 15,999 are not.
// The later rows use 32,000 samples, so length cannot be the reason those are dropped.
TEST_F(ActionsTest, CancelKeepsTheAudioOnlyWhenPasteLastCanUseIt) {
  struct Row {
    const char* name;
    std::size_t samples;
    bool command_mode;
    bool paste_last_enabled;
    std::string paste_last_key;
    bool kept;
  };
  const std::vector<Row> rows = {
      {"one second of audio is kept", 16'000, false, true, "ctrl+cmd+v", true},
      {"0.9 s of speech is dropped", 14'400, false, true, "ctrl+cmd+v", false},
      {"15,999 samples are dropped", 15'999, false, true, "ctrl+cmd+v", false},
      {"a command dictation is never kept", 32'000, true, true, "ctrl+cmd+v", false},
      {"paste-last switched off", 32'000, false, false, "ctrl+cmd+v", false},
      {"paste-last without a key", 32'000, false, true, "", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    h.fakes.clear();
    // The rows share one harness, so audio kept by an earlier row has to be removed or it could
    // answer this row's paste-last.
    h.state.CANCELLED.replace(std::nullopt);
    h.settings.paste_last_enabled = row.paste_last_enabled;
    h.settings.bindings["paste_last"].current_binding = row.paste_last_key;
    h.state.COMMAND_MODE = row.command_mode;
    cancel(row.samples);
    // The recording is cancelled and its samples taken in every row; just the notice depends on
    // whether they are kept.
    Journal expected{"cancel_and_take_samples"};
    if (row.kept) expected.push_back(CANCEL_NOTICE);
    EXPECT_EQ(h.fakes.journal(), expected);
    h.fakes.clear();
    // Shows from outside whether audio was kept. With it, paste-last starts a transcription and
    // returns no notice; without it, and with `latest` unset, it returns the notice text and
    // touches no neighbour.
    const auto notice = paste_last(h.ctx);
    EXPECT_EQ(notice, row.kept ? std::nullopt : std::optional<std::string>(NO_LATEST_TEXT));
    const Journal after_kept{"show transcribing", "tray 2",
                             "esc_undo " + std::to_string(row.samples) + " com.example.editor com.example.editor"};
    EXPECT_EQ(h.fakes.journal(), row.kept ? after_kept : Journal{});
  }
}

// The fake gave its samples away in the first cancel, so the second finds nothing recording. It
// must neither show a notice nor overwrite the audio kept before.
TEST_F(ActionsTest, CancelWithNothingRecordingChangesNothing) {
  cancel(20'000);
  h.fakes.clear();
  action_for("cancel")->start(h.ctx, "cancel", "escape");  // nothing recording now
  EXPECT_EQ(h.fakes.journal(), (Journal{"cancel_and_take_samples"}));
  EXPECT_EQ(paste_last(h.ctx), std::nullopt) << "the earlier record is still there";
}

TEST_F(ActionsTest, PasteLastTranscribesTheCancelledAudioThenFallsBackToTheLatestText) {
  h.fakes.latest = "hello";
  cancel(20'000);
  // Changed between cancel and paste, so the two bundle ids in the esc_undo line differ and a swap
  // of them would show.
  h.fakes.frontmost = "com.example.chat";
  h.clock.advance(5s);
  h.fakes.clear();
  EXPECT_EQ(paste_last(h.ctx), std::nullopt);
  EXPECT_EQ(h.fakes.journal(),
            (Journal{"show transcribing", "tray 2", "esc_undo 20000 com.example.editor com.example.chat"}));
  h.fakes.clear();
  // The first paste used up the kept audio, so this one goes to the latest text although the 15
  // seconds are not over.
  EXPECT_EQ(paste_last(h.ctx), std::nullopt);
  EXPECT_EQ(h.fakes.journal(), (Journal{"paste_soon hello"}));
}

// The end of the window is exclusive: at 14,999 ms the audio is still transcribed, at exactly
// 15,000 ms it is gone and the latest text is pasted.
TEST_F(ActionsTest, CancelledAudioExpiresAfterFifteenSeconds) {
  struct Row {
    std::chrono::milliseconds wait;
    bool transcribes;
  };
  for (const Row row : {Row{14'999ms, true}, Row{15'000ms, false}, Row{16'000ms, false}}) {
    SCOPED_TRACE(row.wait.count());
    h.fakes.latest = "hello";
    cancel(20'000);
    h.clock.advance(row.wait);
    h.fakes.clear();
    EXPECT_EQ(paste_last(h.ctx), std::nullopt);
    // Looks at the last line because the transcribing path logs the capsule and tray changes
    // before it.
    EXPECT_EQ(h.fakes.journal().back(),
              row.transcribes ? "esc_undo 20000 com.example.editor com.example.editor" : "paste_soon hello");
    h.state.CANCELLED.replace(std::nullopt);
  }
}

// The cancels fall at 0 s and 10 s and the paste at 24 s. The first record's time ran out at 15 s,
// but the second is just 14 s old. A timer that cleared whatever is kept, without checking whose
// record it is, would lose the 30,000 samples.
TEST_F(ActionsTest, ALaterCancelSurvivesTheEarlierRecordsTimer) {
  cancel(20'000);
  h.clock.advance(10s);
  cancel(30'000);
  h.clock.advance(14s);  // the first record's timer has run, 5 s after the second cancel
  h.fakes.clear();
  EXPECT_EQ(paste_last(h.ctx), std::nullopt);
  EXPECT_EQ(h.fakes.journal().back(), "esc_undo 30000 com.example.editor com.example.editor");
}

// The clock is the process's and may outlive the dictation's state: the kept audio's
// timer then runs against nothing (an address-sanitised build reports the old fault).
TEST_F(ActionsTest, TheKeptAudiosTimerOutlivesTheDictationsState) {
  // Held by pointer so that it can be destroyed while the harness's clock lives on.
  auto state = std::make_unique<DictationState>();
  Context ctx{h.clock, h.ctx.settings, h.ctx.spawn, h.fakes, h.fakes, h.fakes, h.fakes, h.fakes, h.fakes, *state};
  h.fakes.samples_to_cancel = std::vector<float>(20'000, 0.25f);
  action_for("cancel")->start(ctx, "cancel", "escape");
  // Without a scheduled timer the rest would prove nothing, hence the assert. The zero at the end
  // shows that the timer did run after the state was gone.
  ASSERT_EQ(h.clock.pending(), 1u);
  state.reset();
  h.clock.advance(CANCELLED_VALID_FOR);
  EXPECT_EQ(h.clock.pending(), 0u);
}

// The action defers its work to a spawned job, so the journal stays empty until run_jobs. Unlike
// the plain paste_last function, which returns the notice, the action shows it.
TEST_F(ActionsTest, PasteLastWithNothingToPasteShowsTheNotice) {
  action_for("paste_last")->stop(h.ctx, "paste_last", "ctrl+cmd+v");
  h.run_jobs();
  EXPECT_EQ(h.fakes.journal(), (Journal{NO_TEXT_NOTICE}));
}

// Modifiers released after 100 ms allow the paste. Held for 2 s they outlast the limit, and the
// job gives up with neither a paste nor a notice.
TEST_F(ActionsTest, PasteLastWaitsForTheModifiersAtMostOneAndAHalfSeconds) {
  struct Row {
    std::chrono::milliseconds held_for;
    bool pastes;
  };
  for (const Row row : {Row{100ms, true}, Row{2s, false}}) {
    SCOPED_TRACE(row.held_for.count());
    h.fakes.clear();
    h.fakes.latest = "hello";
    h.fakes.set_held(true);
    action_for("paste_last")->stop(h.ctx, "paste_last", "ctrl+cmd+v");
    std::atomic<bool> done{false};
    // The job blocks on the fake clock while the modifiers are held, so it needs a thread of its
    // own; this thread moves the clock.
    std::thread paster([&] {
      h.run_jobs();
      done = true;
    });
    // The paster sleeps 20 ms of fake time per poll while the modifiers are held.
    auto waited = 0ms;
    while (!done) {
      // The 50 ms are real time. When the paster has finished and sleeps no more, the wait times
      // out and the loop checks `done` again instead of hanging.
      if (!h.clock.wait_for_pending(1, 50ms)) continue;
      // For the 100 ms row this happens after five steps of 20 ms. In the 2 s row the job gives up
      // at about 1.5 s, before the release is due.
      if (waited >= row.held_for) h.fakes.set_held(false);
      h.clock.advance(20ms);
      waited += 20ms;
    }
    paster.join();
    EXPECT_EQ(h.fakes.journal(), row.pastes ? Journal{"paste_soon hello"} : Journal{});
  }
}

TEST_F(ActionsTest, OpenNotesAndTestActions) {
  logging::CaptureSink logs;
  action_for("open_notes")->stop(h.ctx, "open_notes", "cmd+n");
  // The window is shown before the page is told to navigate. The payload is JSON, hence the quotes
  // around the word.
  EXPECT_EQ(h.fakes.journal(), (Journal{"run_on_main", "show_main_window", "emit navigate \"notes\""}));
  action_for("test")->start(h.ctx, "test", "f5");
  action_for("test")->stop(h.ctx, "test", "f5");
  EXPECT_TRUE(logs.contains("Shortcut ID 'test': Started - f5 (App: mirn)"));
  EXPECT_TRUE(logs.contains("Shortcut ID 'test': Stopped - f5 (App: mirn)"));
}

TEST_F(ActionsTest, DictationCommands) {
  EXPECT_EQ(get_last_transcript(h.ctx), std::nullopt);
  EXPECT_EQ(paste_last_transcript(h.ctx), std::string(NO_LATEST_TEXT));
  cancel(20'000);
  h.fakes.clear();
  // Uses up the kept audio, so the checks after this start without any.
  EXPECT_EQ(paste_last_transcript(h.ctx), std::nullopt);
  EXPECT_EQ(h.fakes.journal().front(), "show transcribing");
  h.fakes.latest = "สวัสดี";
  EXPECT_EQ(get_last_transcript(h.ctx), "สวัสดี");

  h.fakes.clear();
  // At 20,000 samples this is long enough to be kept, so the missing notice and the later text
  // paste come from cancel_operation itself and not from the length.
  h.fakes.samples_to_cancel = std::vector<float>(20'000, 0.0f);
  cancel_operation(h.ctx);
  EXPECT_EQ(h.fakes.journal(), (Journal{"cancel_and_take_samples"}));
  h.fakes.clear();
  EXPECT_EQ(paste_last(h.ctx), std::nullopt);
  EXPECT_EQ(h.fakes.journal(), (Journal{"paste_soon สวัสดี"})) << "the cancelled samples were discarded";
}

// The in-app button stands in for the hotkeys when they are not initialised or accessibility is
// not trusted. When both hold, a press and a release are ignored, so one dictation is not driven
// from two sides.
TEST_F(ActionsTest, TryDictationActsOnlyWithoutWorkingShortcuts) {
  struct Row {
    bool initialised;
    bool trusted;
    bool forwarded;
  };
  for (const Row row : {Row{false, true, true}, Row{true, false, true}, Row{true, true, false}}) {
    h.fakes.clear();
    h.fakes.initialised = row.initialised;
    h.fakes.trusted = row.trusted;
    try_dictation(h.ctx, true);
    try_dictation(h.ctx, false);
    const Journal forwarded{"shortcut_event transcribe in-app pressed", "shortcut_event transcribe in-app released"};
    EXPECT_EQ(h.fakes.journal(), row.forwarded ? forwarded : Journal{});
  }
}

// The event is recorded before the cancel. An unknown binding makes `start` return false and
// leaves no line in the journal.
TEST_F(ActionsTest, ChordCancelRecordsTheEventAndCancels) {
  CoordinatorDispatch dispatch(h.ctx);
  dispatch.chord_cancel();
  dispatch.emit_overlay_lock(false);
  EXPECT_FALSE(dispatch.start("nothing", "f5"));
  EXPECT_EQ(h.fakes.journal(), (Journal{"event chord_cancel", "cancel_and_take_samples", "emit overlay-lock false"}));
}

}  // namespace

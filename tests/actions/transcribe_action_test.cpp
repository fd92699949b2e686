// The dictation action: what a start does in which order, how a failed start reaches the
// pages, the start feedback once the microphone is live, the chord detector, and the stop.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "actions/action_map.hpp"
#include "actions/dictation_state.hpp"
#include "actions/transcribe_action.hpp"
#include "chord/chord.hpp"
#include "fake_neighbours.hpp"
#include "logging/facility.hpp"
#include "transcription_coordinator/coordinator.hpp"

namespace {

using namespace actions_test;
using namespace std::chrono_literals;
using Journal = std::vector<std::string>;

// The tray, probe and pipeline are started before the recording is tried, so a failure has to undo
// them: abort the live session, hide the overlay and reset the tray, and only then tell the page.
TEST(TranscribeAction, StartFailuresBecomeRecordingErrors) {
  using audio_toolkit::audio::CaptureErrorCode;
  struct Row {
    CaptureErrorCode code;
    // The StreamFailed row contains "permission denied" and still maps to "unknown"; matching on
    // the text would get it wrong.
    std::string failure;
    std::string error_type;
  };
  // The code alone decides the class; the text reaches the page unchanged.
  const std::vector<Row> rows = {
      {CaptureErrorCode::AlreadyRecording, "Already recording", "unknown"},
      {CaptureErrorCode::Internal, "Recorder not available", "unknown"},
      {CaptureErrorCode::Internal, "Failed to start recorder: Recorder is not open", "unknown"},
      {CaptureErrorCode::PermissionDenied, "Failed to open recorder: Failed to build input stream: Access denied",
       "microphone_permission_denied"},
      {CaptureErrorCode::NoInputDevice, "Failed to open recorder: No input device found", "no_input_device"},
      {CaptureErrorCode::ServerUnavailable, "Failed to open recorder: No input device found", "no_input_device"},
      {CaptureErrorCode::DeviceGone, "Failed to open recorder: Failed to build input stream: no such source",
       "unknown"},
      {CaptureErrorCode::Busy, "Failed to open recorder: Failed to build input stream: Device or resource busy",
       "unknown"},
      {CaptureErrorCode::StreamFailed,
       "Failed to open recorder: Failed to start microphone stream: permission denied by a plug-in", "unknown"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.failure);
    logging::CaptureSink logs;
    // Fresh for each row, so flags set by one failed start cannot reach the next.
    Harness h;
    h.fakes.start_failure = audio_toolkit::audio::CaptureError{row.code, row.failure};
    action_for("transcribe")->start(h.ctx, "transcribe", "option_right");
    // The detail is joined in without escaping, which works because no row's text has a quote or
    // backslash. A new row with one needs the escaped form here. The cancel shortcut is absent, as
    // it is registered only after a successful start.
    EXPECT_EQ(h.fakes.journal(), (Journal{"tray 1", "start_probe", "pipeline start", "try_start_recording transcribe",
                                          "abort_live", "hide_recording_overlay", "tray 0",
                                          "emit recording-error {\"error_type\":\"" + row.error_type +
                                              "\",\"detail\":\"" + row.failure + "\"}"}));
    EXPECT_TRUE(logs.contains("Failed to start recording: " + row.failure));
    EXPECT_TRUE(h.jobs.empty()) << "no start feedback without a recording";
  }
}

TEST(TranscribeAction, StartGivesFeedbackOnlyOnceTheMicrophoneIsLive) {
  Harness h;
  h.settings.audio_feedback = true;
  h.settings.mute_while_recording = true;
  action_for("transcribe")->start(h.ctx, "transcribe", "option_right");
  // The start itself neither marks the recording ready nor plays or mutes anything; that waits in
  // a spawned job.
  EXPECT_EQ(h.fakes.journal(), (Journal{"tray 1", "start_probe", "pipeline start", "try_start_recording transcribe",
                                        "register_cancel_shortcut"}));
  h.fakes.clear();
  (void)h.fakes.ready_tx->send(audio_toolkit::audio::Ready{});
  // Ready was sent first because the job runs on this same thread, where nobody could send it
  // later.
  h.run_jobs();
  // Fixes the order of sound before mute. The plain "apply_mute" also shows that the job passed
  // the current recording's epoch, since the fake words a stale one differently.
  EXPECT_EQ(h.fakes.journal(), (Journal{"recording_ready", "play start sound", "apply_mute"}));

  // Stopped before the microphone delivered audio: no sound, no mute, no ready mark.
  Harness early;
  early.settings.audio_feedback = true;
  early.settings.mute_while_recording = true;
  action_for("transcribe")->start(early.ctx, "transcribe", "option_right");
  // The stop advances the recording epoch, so the feedback job queued by the start now belongs to
  // a recording that is over. Both jobs are still in the queue, since clearing the fake empties
  // just the journal.
  action_for("transcribe")->stop(early.ctx, "transcribe", "option_right");
  early.fakes.clear();
  (void)early.fakes.ready_tx->send(audio_toolkit::audio::Ready{});
  early.run_jobs();  // the stop's sound thread, then the stale feedback
  EXPECT_EQ(early.fakes.journal(), (Journal{"play stop sound"}));
}

// Starts through each kind of shortcut and checks the session flags, the generation counters and
// whether the chord detector was armed.
TEST(TranscribeAction, FlagsAndChordDetectorFollowTheShortcut) {
  struct Row {
    std::string binding;
    std::string shortcut;
    bool in_app;
    bool pet_widget;
    bool command;
    bool chord_armed;
  };
  // The detector is armed when the fake says the shortcut has no real key, as for "option_right"
  // and "in-app". "ctrl+space" has one, and "pet-widget" is no hotkey, so both leave it unarmed.
  const std::vector<Row> rows = {
      {"transcribe", "in-app", true, false, false, true},
      {"transcribe", "pet-widget", false, true, false, false},
      {"transcribe", "option_right", false, false, false, true},
      {"transcribe_2", "ctrl+space", false, false, false, false},
      {"command", "option_right", false, false, true, true},
  };
  std::atomic<std::uint64_t> events{0};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.shortcut + " " + row.binding);
    Harness h;
    // Set before the start so that the detector has a count to compare with. Raising `events`
    // afterwards then reads as an interruption if the detector was armed, and as nothing if it was
    // not.
    h.state.chord.set_counter([&] { return events.load(); });
    // Compared as a difference, so the test does not depend on the counter's first value.
    const auto gen = h.state.DELIVERY_GEN.load();
    action_for(row.binding)->start(h.ctx, row.binding, row.shortcut);
    EXPECT_EQ(h.state.IN_APP_TRY, row.in_app);
    EXPECT_EQ(h.state.PET_WIDGET_SESSION, row.pet_widget);
    EXPECT_EQ(h.state.COMMAND_MODE, row.command);
    EXPECT_EQ(h.state.DELIVERY_GEN, gen + 1);
    EXPECT_EQ(h.fakes.learn_generation, 1);
    ++events;  // a letter key or a click after the dictation key went down
    EXPECT_EQ(h.state.chord.interrupted(), row.chord_armed);
  }
}

// Both styles do the same work at a stop; Live merely skips the switch to the transcribing view.
TEST(TranscribeAction, StopHandsTheRecordingToTheStopTask) {
  struct Row {
    settings::OverlayStyle style;
    bool shows_transcribing;
  };
  for (const Row row : {Row{settings::OverlayStyle::Live, false}, Row{settings::OverlayStyle::Minimal, true}}) {
    Harness h;
    h.settings.overlay_style = row.style;
    action_for("transcribe")->start(h.ctx, "transcribe", "option_right");
    // Changed after the start, so the request's bundle ids show which moment each was read at. The
    // destination stays the app that was in front at the start.
    h.fakes.frontmost = "com.example.other";
    h.fakes.clear();
    const auto epoch = h.fakes.epoch;
    // Moves the clock off the start time, so a key-up equal to `now` cannot be the start instant
    // by accident.
    h.clock.advance(2s);
    action_for("transcribe")->stop(h.ctx, "transcribe", "option_right");
    // The order matters to the comparison: the cancel shortcut goes first, and the mute is removed
    // before the recording is handed over.
    Journal expected{"unregister_cancel_shortcut", "tray 2"};
    if (row.shows_transcribing) expected.push_back("show transcribing");
    expected.insert(expected.end(), {"remove_mute", "finish_recording transcribe"});
    EXPECT_EQ(h.fakes.journal(), expected);
    // Advancing the epoch is what marks feedback still waiting from the start as out of date.
    EXPECT_EQ(h.fakes.epoch, epoch + 1);
    const StopRequest& request = *h.fakes.stop_request;
    EXPECT_EQ(request.key_up, h.clock.now()) << "no key-up instant outside the coordinator: now";
    // The fake's fixed cancel generation, passed through unchanged.
    EXPECT_EQ(request.cancel_generation, 7u);
    EXPECT_EQ(request.bundle_id_at_stop, "com.example.other");
    EXPECT_EQ(request.bundle_id_at_start, "com.example.editor");
    EXPECT_EQ(request.destination_bundle_id, "com.example.editor");
    // The probe made at the start has moved out of the shared state into the request, so a later
    // dictation cannot pick it up.
    EXPECT_TRUE(request.probe);
    EXPECT_FALSE(h.state.AX_PROBE.take()) << "the stop empties the probe slot";
  }
}

// The style chooses the view: Minimal shows "recording", Live shows "streaming". With None, a
// pet-widget session still gets the recording view, while any other session shows nothing and
// releases the panel.
TEST(TranscribeAction, ListeningOverlayByCapsuleStyle) {
  struct Row {
    settings::OverlayStyle style;
    bool pet_widget;
    Journal expected;
  };
  const std::vector<Row> rows = {
      {settings::OverlayStyle::Minimal, false, {"show recording", "recording_ready"}},
      {settings::OverlayStyle::Live, false, {"show streaming", "recording_ready"}},
      {settings::OverlayStyle::None, true, {"show recording", "recording_ready"}},
      {settings::OverlayStyle::None, false, {"release_panel_from_pet"}},
  };
  for (const Row& row : rows) {
    Harness h;
    h.settings.overlay_style = row.style;
    // Set directly, since no start runs here to derive it from the shortcut.
    h.state.PET_WIDGET_SESSION = row.pet_widget;
    show_listening_overlay(h.ctx, true);
    EXPECT_EQ(h.fakes.journal(), row.expected);
  }
}

// The coordinator thread, the action map and the dictation action together: a toggle
// press starts a dictation through the map and the capsule hears that it is locked on.
TEST(TranscribeAction, CoordinatorDrivesTheActionsThroughTheMap) {
  Harness h;
  actions::CoordinatorDispatch dispatch(h.ctx);
  chord::Detector detector{nullptr};
  {
    // The inner scope ends the coordinator before the journal is read; the test relies on both
    // inputs having been handled by then.
    transcription_coordinator::TranscriptionCoordinator coordinator(dispatch, h.clock, detector);
    coordinator.send_input("transcribe", "option_right", true, settings::ShortcutActivation::Toggle, 300);
    // In toggle mode the release does not stop the dictation, so the lock event stays the last
    // line of the journal.
    coordinator.send_input("transcribe", "option_right", false, settings::ShortcutActivation::Toggle, 300);
  }
  const Journal journal = h.fakes.journal();
  // Guards the index below. Entry 3 is the recording attempt, after the tray, the probe and the
  // pipeline start.
  ASSERT_GE(journal.size(), 5u);
  EXPECT_EQ(journal[3], "try_start_recording transcribe");
  EXPECT_EQ(journal.back(), "emit overlay-lock true");
  EXPECT_FALSE(action_for("nothing"));
  EXPECT_FALSE(h.state.KEY_UP_AT) << "the key-up instant is there only during the stop call";
}

// A stop the coordinator decided carries the instant the key went up, not the instant
// the action ran; the instant is gone once the stop returns.
TEST(TranscribeAction, CoordinatorStopCarriesTheKeyUpInstant) {
  Harness h;
  actions::CoordinatorDispatch dispatch(h.ctx);
  ASSERT_TRUE(dispatch.start("transcribe", "option_right"));
  // The release lies at 100 ms and the stop runs at 160 ms. Taking the clock's time in the action
  // would be 60 ms late, and the comparison would fail.
  const auto released = h.clock.now() + 100ms;
  h.clock.advance(160ms);
  ASSERT_TRUE(dispatch.stop("transcribe", "option_right", released));
  // Stops the test here if no request arrived, because the next line dereferences it.
  ASSERT_TRUE(h.fakes.stop_request);
  EXPECT_EQ(h.fakes.stop_request->key_up, released);
  EXPECT_FALSE(h.state.KEY_UP_AT);
}

}  // namespace

/*
 * Turns a press into a running dictation and a release into a hand-over to the pipeline. The press
 * records the session flags, retires older deliveries, notes the destination, starts the pipeline
 * and only then opens the microphone; sound and mute follow on a separate thread once audio flows.
 * The recording epoch ties that thread to its recording, so a stop that advances the epoch
 * silences late feedback. The release picks up what the press left in DictationState and packs it
 * into a StopRequest, without waiting for the transcription.
 */
#include "actions/transcribe_action.hpp"

#include <nlohmann/json.hpp>

#include "actions/capsule.hpp"
#include "actions/context.hpp"
#include "actions/delivery.hpp"
#include "actions/dictation_state.hpp"
#include "actions/pipeline.hpp"
#include "actions/recording_manager.hpp"
#include "actions/shell.hpp"
#include "actions/shortcuts.hpp"
#include "bridge/command_id.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "utils/debug_fmt.hpp"

namespace actions {

namespace {

// Only modifier-only shortcuts (and the in-window try) can be chords: a keyed shortcut
// already names its own key.
void arm_or_reset_chord(Context& ctx, const std::string& shortcut) {
  chord::Detector& chord = ctx.state.chord;
  if (shortcut == "in-app") {
    chord.arm();
    return;
  }
  const std::optional<bool> has_key = ctx.shortcuts.hotkey_has_key(shortcut);
  // The optional has three outcomes: a modifier-only shortcut gives false and arms the detector,
  // while a keyed one (true) and a text that is no hotkey, such as "pet-widget" (none), both reset
  // it.
  if (has_key && !*has_key) {
    chord.arm();
  } else {
    chord.reset();
  }
}

// Undoes what start has already set up by the time the microphone fails: the running pipeline and
// the recording tray state. The cancel key is not registered yet at that point, so it needs no
// undoing.
void report_start_failure(Context& ctx, const audio_toolkit::audio::CaptureError& failure) {
  LOG_DEBUG("Failed to start recording: {}", failure.text);
  ctx.pipeline.abort_live();
  ctx.capsule.hide_recording_overlay();
  ctx.capsule.set_tray_state(TrayState::Idle);
  json::OrderedValue payload = json::OrderedValue::object();
  payload["error_type"] = recording_error_type(failure.code);
  payload["detail"] = failure.text;
  ctx.shell.emit(bridge::event_names::RECORDING_ERROR, json::dump(payload));
}

// Runs on a thread of its own: the start sound and the mute come only once the
// microphone is live, and never after the recording already stopped.
void give_start_feedback(Context& ctx, audio_toolkit::audio::ReadySignal ready, std::uint64_t epoch) {
  if (!ready.recv()) return;
  // If the recording began with epoch 7 and a stop has moved the counter on, the numbers differ
  // and nothing is shown or played. The test is repeated below because reading settings and
  // playing the sound take time.
  if (ctx.recording.recording_epoch() != epoch) return;
  ctx.capsule.emit_recording_ready();
  const settings::AppSettings settings = ctx.settings();
  if (ctx.recording.recording_epoch() == epoch && settings.audio_feedback) {
    // This blocks until the sound ends, which keeps it ahead of the mute that would otherwise
    // swallow it.
    ctx.recording.play_sound(audio_feedback::SoundKind::Start, settings.sound_theme);
  }
  // The stop may land between this check and the mute; the manager checks again.
  if (ctx.recording.recording_epoch() == epoch && settings.mute_while_recording) ctx.recording.apply_mute(epoch);
}

}  // namespace

std::string recording_error_type(audio_toolkit::audio::CaptureErrorCode code) {
  using audio_toolkit::audio::CaptureErrorCode;
  switch (code) {
    case CaptureErrorCode::PermissionDenied:
      return "microphone_permission_denied";
    // Without its sound server the app reaches no microphone at all.
    case CaptureErrorCode::NoInputDevice:
    case CaptureErrorCode::ServerUnavailable:
      return "no_input_device";
    // Codes without a class of their own still reach the page with their text, which
    // report_start_failure sends as the detail.
    default:
      return "unknown";
  }
}

void retire_deliveries(Context& ctx) {
  ctx.shell.advance_learn_generation();
  ++ctx.state.DELIVERY_GEN;
}

void TranscribeAction::start(Context& ctx, const std::string& binding_id, const std::string& shortcut) {
  const auto t0 = ctx.clock.now();
  DictationState& state = ctx.state;
  // Each start overwrites all three session flags, so none survives from an earlier dictation.
  // show_listening_overlay reads the pet flag later.
  state.PET_WIDGET_SESSION = shortcut == "pet-widget";
  state.IN_APP_TRY = shortcut == "in-app";
  LOG_DEBUG("TranscribeAction::start called for binding: {}", binding_id);
  state.COMMAND_MODE = binding_id == "command";
  retire_deliveries(ctx);
  arm_or_reset_chord(ctx, shortcut);
  ctx.capsule.set_tray_state(TrayState::Recording);

  auto destination = ctx.delivery.new_destination();
  std::string bundle_id = ctx.pipeline.frontmost_bundle_id();
  // Probe and pipeline share one destination object. The bundle id is kept beside the probe
  // because the user may switch applications before the stop.
  state.AX_PROBE.put(AxProbe{std::move(bundle_id), ctx.delivery.start_probe(destination)});
  // The pipeline is listening before the first frame can arrive.
  ctx.pipeline.start(destination, state.COMMAND_MODE);

  auto started = ctx.recording.try_start_recording(binding_id);
  if (!started) {
    report_start_failure(ctx, started.error());
  } else {
    // The signal sits in a shared_ptr so that the closure stays copyable. The context is captured
    // by reference and has to outlive the thread.
    ctx.spawn([&ctx, ready = std::make_shared<audio_toolkit::audio::ReadySignal>(std::move(started->ready)),
               epoch = started->epoch] { give_start_feedback(ctx, std::move(*ready), epoch); });
    ctx.shortcuts.register_cancel_shortcut();
  }
  LOG_DEBUG("TranscribeAction::start completed in {}", utils::debug_duration(ctx.clock.now() - t0));
}

void TranscribeAction::stop(Context& ctx, const std::string& binding_id, const std::string& /*shortcut*/) {
  // Advancing comes before remove_mute below; the other way round, a late feedback thread could
  // mute the output again after the recording ended.
  ctx.recording.advance_recording_epoch();
  ctx.shortcuts.unregister_cancel_shortcut();
  const auto key_up = ctx.state.KEY_UP_AT.value_or(ctx.clock.now());
  std::string bundle_now = ctx.pipeline.frontmost_bundle_id();
  std::optional<AxProbe> probe = ctx.state.AX_PROBE.take();
  // With a press in application A and a release in B, the destination is A and bundle_id_at_stop
  // is B. Without a stored probe, B serves as both.
  std::string destination_bundle = probe ? probe->bundle_id : bundle_now;

  const settings::AppSettings settings = ctx.settings();
  ctx.capsule.set_tray_state(TrayState::Transcribing);
  // The live capsule keeps showing the streamed text.
  if (settings.overlay_style != settings::OverlayStyle::Live) ctx.capsule.show("transcribing");
  ctx.recording.remove_mute();
  if (settings.audio_feedback) {
    // Playing blocks until the sound ends, so it gets its own thread; the mute is already lifted,
    // which lets it be heard.
    ctx.spawn(
        [&ctx, theme = settings.sound_theme] { ctx.recording.play_sound(audio_feedback::SoundKind::Stop, theme); });
  }

  StopRequest request;
  request.binding_id = binding_id;
  // Read at hand-over, so that a cancel arriving later leaves the request with an outdated number.
  request.cancel_generation = ctx.recording.cancel_generation();
  request.bundle_id_at_stop = std::move(bundle_now);
  request.key_up = key_up;
  if (probe) {
    request.bundle_id_at_start = probe->bundle_id;
    request.probe = probe->probe;
  }
  request.destination_bundle_id = std::move(destination_bundle);
  ctx.pipeline.finish_recording(std::move(request));
}

void show_listening_overlay(Context& ctx, bool ready) {
  const settings::OverlayStyle style = ctx.settings().overlay_style;
  const bool pet_widget = ctx.state.PET_WIDGET_SESSION;
  // The pet widget gets the small capsule even when the overlay style is None; None without the
  // widget falls through to the last branch.
  if (style == settings::OverlayStyle::Minimal || (style == settings::OverlayStyle::None && pet_widget)) {
    ctx.capsule.show("recording");
  } else if (style == settings::OverlayStyle::Live) {
    ctx.capsule.show("streaming");
  } else {
    ctx.capsule.release_panel_from_pet();
    return;
  }
  // Sent after the capsule is shown, for the case where audio began flowing before there was a
  // capsule to tell.
  if (ready) ctx.capsule.emit_recording_ready();
}

}  // namespace actions

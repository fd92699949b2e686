/*
 * Carries out the cancel, paste-last, open-notes and test shortcuts. A cancel can park its audio
 * in the shared cancelled slot for 15 seconds; paste-last looks there first and sends that audio
 * to the pipeline, and only without it falls back to the latest history text. Cancel does its work
 * in start, paste-last and open-notes in stop, with the wait for modifiers on a spawned thread and
 * the window work on the main thread.
 */
#include "actions/other_actions.hpp"

#include <nlohmann/json.hpp>

#include "actions/capsule.hpp"
#include "actions/context.hpp"
#include "actions/delivery.hpp"
#include "actions/dictation_state.hpp"
#include "actions/pipeline.hpp"
#include "actions/shell.hpp"
#include "actions/shortcuts.hpp"
#include "actions/texts.hpp"
#include "bridge/command_id.hpp"
#include "json/write.hpp"
#include "logging/log.hpp"
#include "settings/binding.hpp"

namespace actions {

namespace {

using namespace std::chrono_literals;

constexpr std::size_t MIN_KEPT_SAMPLES = 16'000;  // one second at 16 kHz
constexpr auto MODIFIER_WAIT = 1'500ms;
constexpr auto MODIFIER_POLL = 20ms;

std::string json_text(std::string_view text) {
  return json::dump(json::Value(std::string(text)));
}

// An absent binding and an inactive one both count as off.
bool paste_last_active(const settings::AppSettings& settings) {
  auto it = settings.bindings.find("paste_last");
  return it != settings.bindings.end() && !settings::binding_is_inactive(settings, it->second);
}

}  // namespace

void CancelAction::start(Context& ctx, const std::string& /*binding_id*/, const std::string& /*shortcut*/) {
  std::string bundle_id = ctx.pipeline.frontmost_bundle_id();
  std::optional<std::vector<float>> samples = ctx.shell.cancel_and_take_samples();
  // No samples means there is nothing to keep, and a record kept earlier is left in place.
  if (!samples) return;
  CancelledSlot& cancelled = ctx.state.CANCELLED;
  // All three must hold: at least 16,000 samples, not a command dictation, and an active
  // paste-last shortcut to fetch the record with. A recording of 15,999 samples is dropped.
  const bool keep = samples->size() >= MIN_KEPT_SAMPLES && !ctx.state.COMMAND_MODE && paste_last_active(ctx.settings());
  if (!keep) {
    // Emptying the slot stops paste-last from bringing back an older recording after this newer
    // cancel.
    cancelled.replace(std::nullopt);
    return;
  }
  // One reading serves as the start of the record's age, its identity for the expiry and the base
  // of the timer.
  const auto kept_at = ctx.clock.now();
  cancelled.replace(CancelledRecording{std::move(*samples), kept_at, std::move(bundle_id)});
  // The timer may outlive the dictation's state (the clock is the process's): the expiry
  // holds the slot only weakly.
  ctx.clock.call_at(kept_at + CANCELLED_VALID_FOR, cancelled.expiry(kept_at));
  ctx.capsule.show_notice(std::string(CANCELLED_NOTICE));
}

std::optional<std::string> paste_last(Context& ctx) {
  // Taking empties the slot, so a second paste-last goes on to the history text.
  if (std::optional<CancelledRecording> record = ctx.state.CANCELLED.take_valid(ctx.clock.now())) {
    std::string bundle_now = ctx.pipeline.frontmost_bundle_id();
    ctx.capsule.show("transcribing");
    ctx.capsule.set_tray_state(TrayState::Transcribing);
    ctx.pipeline.spawn_esc_undo(std::move(record->samples), std::move(record->bundle_id), std::move(bundle_now));
    return std::nullopt;
  }
  std::optional<std::string> text = ctx.capsule.latest_transcript();
  if (!text) return std::string(NO_LATEST_TEXT);
  ctx.delivery.paste_soon(std::move(*text));
  return std::nullopt;
}

void PasteLastAction::stop(Context& ctx, const std::string& /*binding_id*/, const std::string& /*shortcut*/) {
  // The job holds only a reference to the context, which must outlive the thread.
  ctx.spawn([&ctx] {
    // A paste while the user still holds the shortcut's modifiers would become a chord.
    const auto deadline = ctx.clock.now() + MODIFIER_WAIT;
    while (ctx.shortcuts.modifiers_held()) {
      // Once the modifiers have been held past 1.5 s, polled every 20 ms, the paste is given up
      // without a notice.
      if (ctx.clock.now() > deadline) return;
      ctx.clock.sleep_for(MODIFIER_POLL);
    }
    if (std::optional<std::string> notice = paste_last(ctx)) ctx.capsule.show_notice(*notice);
  });
}

void OpenNotesAction::stop(Context& ctx, const std::string& /*binding_id*/, const std::string& /*shortcut*/) {
  ctx.shell.run_on_main([&ctx] {
    ctx.shell.show_main_window();
    ctx.shell.emit(bridge::event_names::NAVIGATE, json_text("notes"));
  });
}

void TestAction::start(Context& ctx, const std::string& binding_id, const std::string& shortcut) {
  LOG_INFO("Shortcut ID '{}': Started - {} (App: {})", binding_id, shortcut, ctx.shell.app_name());
}

void TestAction::stop(Context& ctx, const std::string& binding_id, const std::string& shortcut) {
  LOG_INFO("Shortcut ID '{}': Stopped - {} (App: {})", binding_id, shortcut, ctx.shell.app_name());
}

}  // namespace actions

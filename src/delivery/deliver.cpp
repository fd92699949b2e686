/*
 * Decides where a dictated text goes: pasted into the application in front, sent to this
 * application's own window as an event, or offered for copying with a notice. deliver reads the
 * front application once, settles the destination, and tries the cases in a fixed order; the first
 * that applies ends the delivery. The refusals after the own-window cases share copy_instead, and
 * a text that passes them all reaches paste_external, which may join it to the last paste or split
 * it. The flags, the last paste and the receipt counter live in the shared Core.
 */
#include "delivery/deliver.hpp"

#include <algorithm>

#include "actions/dictation_state.hpp"
#include "delivery/core.hpp"
#include "delivery/delivery_threads.hpp"
#include "delivery/log_targets.hpp"
#include "delivery/paste_routine.hpp"
#include "delivery/text_focus.hpp"
#include "delivery/texts.hpp"
#include <nlohmann/json.hpp>

#include "json/value.hpp"
#include "json/write.hpp"
#include "platform/clipboard.hpp"
#include "utils/debug_fmt.hpp"

namespace delivery {

namespace {

std::string json_text(const std::string& text) { return json::dump(json::Value(text)); }

// A role as the diagnostic line prints it: unchanged when it looks like a role name.
std::string role_for_log(const StringRead& role) {
  // A failed read and a missing or empty role are logged alike.
  if (!role || !*role) return "none";
  const std::string& r = **role;
  // "AXTextField" is printed as it is; anything with a space, a sign or more than 40 characters
  // becomes "other". The role comes from another application, so this keeps free text out of the
  // log.
  const bool plain = r.size() >= 2 && r.size() <= 40 && r.starts_with("AX") &&
                     std::all_of(r.begin(), r.end(), [](char c) {
                       return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                     });
  return plain ? r : "other";
}

// Serves the log alone and has no effect on the delivery's outcome. The level is tested first, so
// no thread starts for a line that would not be written. The thread shares ownership of the core
// and the destination because deliver may return before it has finished.
void field_changed_probe(const std::shared_ptr<delivery::Core>& core, std::shared_ptr<const Destination> d) {
  if (!logging::wanted(logging::Level::Info, "mirn_app_lib::actions")) return;
  delivery::spawn_thread(core, [core, d] {
    platform::Accessibility& ax = core->desktop.accessibility;
    const Destination now = focused_now(ax);
    const std::optional<bool> still = is_focused(ax, d->element);
    LOG_ACTIONS_INFO("paste_delivery field_changed original_role={} current_role={} original_still_focused={}",
                     role_for_log(string_attribute(ax, d->element, "AXRole")),
                     role_for_log(now.element ? string_attribute(ax, now.element, "AXRole")
                                              : StringRead(std::optional<std::string>())),
                     utils::debug_option(still));
  });
}

// Ends a delivery that must not paste. The timing record is moved out of the request, so the
// caller has to return straight after this call and not use the span again.
DeliveryOutcome copy_instead(delivery::Core& core, DeliveryRequest& request, const char* notice,
                             std::string_view event, std::optional<std::string_view> reason) {
  const std::string& text = request.text;
  core.host.telemetry_event(event, reason);
  if (request.span) core.host.record_span(std::move(*request.span));
  const bool copied = core.clipboard.write_text(text).has_value();
  core.host.set_tray_idle();
  // When the copy failed, the notice's copy button is the user's only way to the text.
  core.host.show_copy_notice(notice, text, !copied);
  return DeliveryOutcome::Handled;
}

const char* destination_notice(DestinationCheck check) {
  switch (check) {
    case DestinationCheck::FieldChanged:
    case DestinationCheck::WindowChanged:
      return delivery::texts::FIELD_CHANGED;
    case DestinationCheck::Secure:
      return delivery::texts::SECURE_FIELD;
    default:
      return delivery::texts::FIELD_UNKNOWN;
  }
}

DeliveryOutcome paste_external(const std::shared_ptr<delivery::Core>& core, const DeliveryRequest& request,
                               const std::string& frontmost, const PasteTarget& target) {
  delivery::Core& c = *core;
  std::string text = request.text;
  if (request.may_join) {
    // The lock covers the comparison alone and is released before the paste starts.
    std::lock_guard lock(c.last_paste.mutex);
    if (joins_last_paste(c.last_paste.value, frontmost, c.clock.now(), c.host.input_event_count(), text)) {
      text = " " + text;
    }
  }
  if (request.span) c.host.begin_span(*request.span, request.released);
  c.host.classify_destination_app(frontmost);
  const settings::AppSettings s = c.settings();
  const bool clipboard_method = s.paste_method == settings::PasteMethod::CtrlV ||
                                s.paste_method == settings::PasteMethod::ShiftInsert ||
                                s.paste_method == settings::PasteMethod::CtrlShiftV;
  const bool terminal = is_terminal_app(frontmost);
  std::vector<std::string> chunks;
  // Only a terminal gets the text in pieces, and only with a clipboard paste method and the
  // reliable setting on. A voice edit stays whole because it replaces one selection.
  if (s.reliable_paste && clipboard_method && !request.expected_selection && terminal) {
    chunks = split_chunks(text);
  } else {
    chunks.push_back(text);
  }
  // front() on an empty vector is undefined, so a split that yields nothing still leaves one empty
  // piece.
  if (chunks.empty()) chunks.emplace_back();
  std::string first = chunks.front();
  chunks.erase(chunks.begin());
  // Taken after the first piece was removed, so an empty list means the whole text goes in one
  // paste. With three pieces two remain, and nothing is learned. It must also be read before the
  // list is moved away below.
  const bool may_learn = chunks.empty() && !request.expected_selection && !terminal;
  // Read before the first paste, so that a receipt for that very piece already shows as a rise
  // over this number. Read afterwards, a fast receipt could be counted in and missed.
  const std::uint64_t baseline = c.receipts.load();

  auto pasted = clipboard::paste_transcript(core, first, chunks.empty(), target);
  if (!pasted) {
    LOG_ACTIONS_ERROR("Failed to paste transcription: {}", pasted.error());
    c.host.finish_span(std::nullopt, false);
    // Offers the whole text, with the joining space if one was added, and not just the first
    // piece.
    c.host.show_copy_notice(delivery::texts::PASTE_BY_HAND, text, true);
    return DeliveryOutcome::Handled;
  }
  LOG_ACTIONS_INFO("paste_delivery outcome=dispatched route=external");
  paste_rest(core, std::move(first), std::move(chunks), target, baseline);
  record_paste(core, frontmost);
  if (may_learn && !c.state->COMMAND_MODE.load()) c.host.learn_after_paste(text, target.destination);
  c.host.telemetry_once("first_paste", "first_paste");
  return DeliveryOutcome::Pasted;
}

}  // namespace

bool is_terminal_app(const std::string& bundle_id) {
  return std::any_of(std::begin(TERMINAL_APPS), std::end(TERMINAL_APPS),
                     [&](const char* id) { return bundle_id == id; });
}

// The order of the cases is part of the behaviour, since each one relies on the earlier ones
// having been ruled out. From the Accessibility test on, a refusal copies the text and shows the
// notice of the first reason that applies.
DeliveryOutcome deliver(const std::shared_ptr<delivery::Core>& core, DeliveryRequest request) {
  delivery::Core& c = *core;
  platform::Accessibility& ax = c.desktop.accessibility;
  const std::string frontmost = frontmost_bundle_id(c.desktop.workspace);
  std::shared_ptr<const Destination> destination = request.destination;
  // Without a captured destination, the focus at this moment stands in for it, and later checks
  // compare against that.
  if (!destination) destination = std::make_shared<const Destination>(focused_now(ax));
  PasteTarget target;
  target.bundle_id = frontmost;
  target.expected_selection = request.expected_selection;
  target.destination = destination;
  target.state = c.state;
  // Every delivery takes a new number, even one that ends in a copy, so a target made earlier
  // holds a number below the counter.
  target.generation = ++c.state->DELIVERY_GEN;
  const std::string& text = request.text;

  // 1. A voice edit whose selection changed meanwhile.
  if (request.expected_selection && !target.guard_paste(c.desktop)) {
    LOG_ACTIONS_INFO("paste_delivery outcome=copy reason=selection_or_destination_changed");
    const bool copied = c.clipboard.write_text(text).has_value();
    c.host.show_copy_notice(delivery::texts::SELECTION_CHANGED, text, !copied);
    return DeliveryOutcome::Handled;
  }
  // 2. The onboarding's try, still in this application.
  if (c.state->IN_APP_TRY.exchange(false) && frontmost == c.own_bundle_id) {
    (void)c.host.emit("in-app-result", json_text(text));
    // The flag is cleared before the front application is compared, so one delivery uses it up
    // even when another application is in front and the text goes on to the cases below.
    return DeliveryOutcome::InApp;
  }
  // 3. Dictated into this application's own window.
  if (!request.captured_bundle_id.empty() && request.captured_bundle_id == c.own_bundle_id &&
      frontmost == c.own_bundle_id) {
    // The event takes the place of a paste here, so no keys are sent; a sent event is recorded as
    // a paste so that the next dictation can join it.
    if (c.host.emit("own-window-dictation", json_text(text))) {
      LOG_ACTIONS_INFO("paste_delivery outcome=dispatched route=own_window");
      record_paste(core, frontmost);
      return DeliveryOutcome::Pasted;
    }
    LOG_ACTIONS_INFO("paste_delivery outcome=copy reason=own_window_unavailable");
    c.host.show_copy_notice(delivery::texts::PASTE_BY_HAND, text, true);
    return DeliveryOutcome::Handled;
  }
  // Checked here but acted on later, so that a more exact reason wins. Switching from one
  // application to another usually changes the focused field too, yet the user is told that the
  // application changed.
  const DestinationCheck check = check_destination(ax, destination->element, destination->window);
  if (!ax.trusted()) {
    LOG_ACTIONS_INFO("paste_delivery outcome=copy reason=no_accessibility");
    // exchange returns the old value, so the window comes forward for the first such delivery on
    // this core and later ones only copy.
    if (!c.shown_for_accessibility.exchange(true)) {
      c.host.show_main_window();
      (void)c.host.emit("navigate", json_text("general"));
    }
    return copy_instead(c, request, delivery::texts::NO_ACCESSIBILITY, "paste_failed", "no_accessibility");
  }
  if (focused_is_secure(ax)) {
    LOG_ACTIONS_INFO("paste_delivery outcome=copy reason=secure_field");
    return copy_instead(c, request, delivery::texts::SECURE_FIELD, "paste_failed", "secure_field");
  }
  // An empty captured id means the starting application is not known, so there is nothing to
  // compare and the delivery goes on.
  if (!request.captured_bundle_id.empty() && request.captured_bundle_id != frontmost) {
    LOG_ACTIONS_INFO("paste_delivery outcome=copy reason=app_changed from={} to={}", request.captured_bundle_id,
                     frontmost);
    return copy_instead(c, request, delivery::texts::APP_CHANGED, "app_switched_before_paste", std::nullopt);
  }
  if (check != DestinationCheck::Ready) {
    LOG_ACTIONS_INFO("paste_delivery outcome=copy reason=destination_{}", check_name(check));
    if (check == DestinationCheck::FieldChanged) field_changed_probe(core, destination);
    return copy_instead(c, request, destination_notice(check), "app_switched_before_paste", std::nullopt);
  }
  // The last gate: the destination is unchanged by now, but it may still be something that takes
  // no text.
  if (!text_focus_test(c.desktop)) {
    LOG_ACTIONS_INFO("paste_delivery outcome=copy reason=no_text_field");
    return copy_instead(c, request, delivery::texts::NO_TEXT_FIELD, "paste_failed", "no_text_field");
  }
  return paste_external(core, request, frontmost, target);
}

}  // namespace delivery

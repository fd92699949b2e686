/*
 * Captures the focused field through the accessibility interface and later decides whether it is
 * still the field in front of the user. A probe fills a DestinationSlot once, and a PasteTarget
 * then carries that destination through the steps of a delivery. focused_now supplies the current
 * focus, check_destination compares it with the captured one, and the readers of selection and
 * value call that check both before and after reading. PasteTarget adds the frontmost application
 * and the delivery generation, so a newer dictation invalidates older targets.
 */
#include "delivery/destination.hpp"

#include <array>

#include "actions/dictation_state.hpp"
#include "platform/desktop.hpp"
#include "platform/workspace.hpp"

namespace delivery {

namespace {

using platform::AxElement;
using platform::AxError;
using platform::AxValue;

constexpr double MESSAGING_TIMEOUT_S = 0.1;

// These errors mean the element simply has no such attribute, which string_attribute reports as an
// absent value rather than a failure.
bool is_quiet_error(AxError error) {
  return error == AxError::NoValue || error == AxError::AttributeUnsupported;
}

// A failed read and a value of another type both give a null element.
AxElement element_attribute(platform::Accessibility& ax, AxElement element, const char* name) {
  auto value = ax.attribute(element, name);
  if (!value) return {};
  if (const auto* e = std::get_if<AxElement>(&*value)) return *e;
  return {};
}

}  // namespace

bool DestinationSlot::fill(std::shared_ptr<const Destination> destination) {
  {
    std::lock_guard lock(mutex_);
    // The first destination wins; a non-null pointer is what marks the slot as filled.
    if (destination_) return false;
    destination_ = std::move(destination);
  }
  filled_.notify_all();
  return true;
}

std::shared_ptr<const Destination> DestinationSlot::get() const {
  std::lock_guard lock(mutex_);
  return destination_;
}

std::shared_ptr<const Destination> DestinationSlot::wait_until(utils::Clock& clock,
                                                               utils::Clock::Instant deadline) const {
  std::unique_lock lock(mutex_);
  // The predicate covers a slot filled before the wait began and spurious wake-ups. Past the
  // deadline the result is null unless a fill came in.
  clock.wait_until(lock, filled_, deadline, [this] { return destination_ != nullptr; });
  return destination_;
}

CapturedDestination CapturedDestination::make_default(const platform::Workspace& workspace) {
  CapturedDestination captured;
  // Only the bundle id is read here; the destination slot starts empty and is filled separately.
  captured.bundle_id = std::make_shared<const std::string>(frontmost_bundle_id(workspace));
  return captured;
}

std::string_view check_name(DestinationCheck check) {
  // Indexed by the enumerator's value, so the order must match DestinationCheck and a new
  // enumerator needs its name at the same position.
  static constexpr std::array<std::string_view, 7> NAMES = {
      "Ready", "OriginalUnavailable", "CurrentUnavailable", "FieldChanged", "WindowChanged", "Secure",
      "SecurityUnavailable"};
  return NAMES[static_cast<std::size_t>(check)];
}

std::string frontmost_bundle_id(const platform::Workspace& workspace) {
  auto app = workspace.frontmost();
  return app ? app->bundle_id : std::string();
}

Destination focused_now(platform::Accessibility& ax) {
  AxElement system = ax.system_wide();
  if (!system) return {};
  // Set before the first query, because it limits how long that query may block; the focused
  // element gets its own limit below, before its window is asked for.
  ax.set_messaging_timeout(system, MESSAGING_TIMEOUT_S);
  AxElement element = element_attribute(ax, system, "AXFocusedUIElement");
  if (!element) return {};
  ax.set_messaging_timeout(element, MESSAGING_TIMEOUT_S);
  return Destination{element, element_attribute(ax, element, "AXWindow")};
}

// Keeps "there is no text" apart from "could not ask": check_destination accepts a field without a
// subrole but rejects one whose subrole read failed.
StringRead string_attribute(platform::Accessibility& ax, AxElement element, const std::string& name) {
  auto value = ax.attribute(element, name);
  if (!value) {
    if (is_quiet_error(value.error())) return std::optional<std::string>();
    return std::unexpected(value.error());
  }
  if (const auto* text = std::get_if<std::string>(&*value)) return std::optional<std::string>(*text);
  return std::optional<std::string>();
}

bool is_text_role(platform::Accessibility& ax, AxElement element) {
  auto role = string_attribute(ax, element, "AXRole");
  if (!role || !*role) return false;
  return **role == "AXTextField" || **role == "AXTextArea" || **role == "AXComboBox";
}

std::optional<platform::AxRange> selected_range(platform::Accessibility& ax, AxElement element) {
  auto value = ax.attribute(element, "AXSelectedTextRange");
  if (!value) return std::nullopt;
  const auto* range = std::get_if<platform::AxRange>(&*value);
  // Negative positions or lengths are treated as no range, so callers can rely on both being zero
  // or more.
  if (!range || range->location < 0 || range->length < 0) return std::nullopt;
  return *range;
}

std::optional<bool> is_focused(platform::Accessibility& ax, AxElement element) {
  auto value = ax.attribute(element, "AXFocused");
  if (!value) return std::nullopt;
  if (const auto* b = std::get_if<bool>(&*value)) return *b;
  return std::nullopt;
}

bool focused_is_secure(platform::Accessibility& ax) {
  AxElement element = focused_now(ax).element;
  if (!element) return false;
  auto subrole = string_attribute(ax, element, "AXSubrole");
  // True needs a subrole that was actually read; a missing focus or failed read gives false, where
  // check_destination would report its own result.
  return subrole && *subrole && **subrole == "AXSecureTextField";
}

// Compares identity first and asks about security only for a field that passed. The window verdict
// replaces the field verdict, so a different window reports WindowChanged even when the element
// also differs. Two null windows raise no objection, while one null and one present count as a
// change.
DestinationCheck check_destination(platform::Accessibility& ax, AxElement element, AxElement window) {
  const Destination now = focused_now(ax);
  if (!element) return DestinationCheck::OriginalUnavailable;
  if (!now.element) return DestinationCheck::CurrentUnavailable;
  DestinationCheck check = element == now.element ? DestinationCheck::Ready : DestinationCheck::FieldChanged;
  if (window && now.window && !(window == now.window)) {
    check = DestinationCheck::WindowChanged;
  } else if (static_cast<bool>(window) != static_cast<bool>(now.window)) {
    check = DestinationCheck::WindowChanged;
  }
  // Some applications hand the focus to a new element object for the same field; the
  // captured element still reporting itself focused counts as the same field.
  if (window && check == DestinationCheck::FieldChanged && is_focused(ax, element) == true) {
    check = DestinationCheck::Ready;
  }
  if (check != DestinationCheck::Ready) return check;
  // Asked of the captured element, since the exception above may have accepted it while the focus
  // reports another one.
  auto subrole = string_attribute(ax, element, "AXSubrole");
  if (!subrole) return DestinationCheck::SecurityUnavailable;
  if (*subrole && **subrole == "AXSecureTextField") return DestinationCheck::Secure;
  return DestinationCheck::Ready;
}

// An empty string means a confirmed caret with nothing selected; nullopt means the selection could
// not be established. guard_paste depends on that difference.
std::optional<std::string> selected_text(platform::Accessibility& ax, const Destination& destination) {
  if (check_destination(ax, destination.element, destination.window) != DestinationCheck::Ready) return std::nullopt;
  auto read = string_attribute(ax, destination.element, "AXSelectedText");
  if (!read) return std::nullopt;
  std::optional<std::string> candidate;
  if (*read && !(*read)->empty()) {
    candidate = **read;
  } else {
    auto range = selected_range(ax, destination.element);
    // An absent or empty selection is believed only for a text role whose range has length 0;
    // otherwise the field may just not expose its selection.
    if (!is_text_role(ax, destination.element) || !range || range->length != 0) return std::nullopt;
    candidate = std::string();
  }
  // The focus may have moved during the reads, so the text is returned only if the destination
  // still matches.
  if (check_destination(ax, destination.element, destination.window) != DestinationCheck::Ready) return std::nullopt;
  return candidate;
}

std::optional<std::string> destination_value(platform::Accessibility& ax, const Destination& destination) {
  if (check_destination(ax, destination.element, destination.window) != DestinationCheck::Ready) return std::nullopt;
  if (!is_text_role(ax, destination.element)) return std::nullopt;
  auto value = string_attribute(ax, destination.element, "AXValue");
  if (!value || !*value) return std::nullopt;
  // Repeated for the same reason as in selected_text: the value must belong to a field that stayed
  // in front throughout the read.
  if (check_destination(ax, destination.element, destination.window) != DestinationCheck::Ready) return std::nullopt;
  return **value;
}

int set_enhanced_user_interface(platform::Accessibility& ax, AxElement application) {
  auto done = ax.set_bool(application, "AXEnhancedUserInterface", true);
  return done ? 0 : static_cast<int>(done.error());
}


// A target taken at generation 4 stops being current once the counter reads 5, even if its live
// flag is still set. Without a state it is not current.
bool PasteTarget::current() const { return live->load() && state && generation == state->DELIVERY_GEN.load(); }

bool PasteTarget::is_unchanged(const platform::Desktop& desktop) const {
  if (!current()) return false;
  if (frontmost_bundle_id(desktop.workspace) != bundle_id) return false;
  // A missing destination becomes null elements, which check_destination answers with
  // OriginalUnavailable, so such a target never counts as unchanged.
  const Destination d = destination ? *destination : Destination{};
  if (check_destination(desktop.accessibility, d.element, d.window) != DestinationCheck::Ready) return false;
  // The accessibility reads take time: a newer dictation may have started meanwhile.
  return current();
}

std::expected<void, std::string> PasteTarget::guard_paste(const platform::Desktop& desktop) const {
  if (!is_unchanged(desktop)) return std::unexpected(std::string(PASTE_GUARD_ERROR));
  if (expected_selection) {
    const Destination d = destination ? *destination : Destination{};
    auto selection = selected_text(desktop.accessibility, d);
    // An unreadable selection fails like a different one. An expected empty string matches only a
    // confirmed empty selection.
    if (!selection || *selection != *expected_selection) return std::unexpected(std::string(PASTE_GUARD_ERROR));
  }
  // Reading the selection takes time too, so cancellation and generation are tested once more.
  if (!current()) return std::unexpected(std::string(PASTE_GUARD_ERROR));
  return {};
}

}  // namespace delivery

/*
 * Decides whether a paste should go ahead by trying to prove that no text field would get the
 * keys. First the focused element must be a plain control that takes no text, or there must be no
 * focused element and no focused window; then no window of another application may be in a
 * position to receive the keys. Only when both steps succeed is the answer false. Failed reads,
 * unknown roles and slow walks all count as doubt and lead to true.
 */
#include "delivery/text_focus.hpp"

#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <string>

#include "delivery/destination.hpp"
#include "delivery/log_targets.hpp"
#include "platform/desktop.hpp"
#include "platform/window_list.hpp"
#include "platform/workspace.hpp"

namespace delivery {

namespace {

using platform::AxElement;
using platform::AxError;

constexpr std::array<std::string_view, 7> PLAIN_CONTROL_ROLES = {
    "AXImage", "AXButton", "AXCheckBox", "AXMenuButton", "AXRadioButton", "AXPopUpButton", "AXDisclosureTriangle"};
constexpr int MAX_ANCESTORS = 64;
constexpr auto ANCESTOR_WALK_LIMIT = std::chrono::milliseconds(50);

// These two errors are real answers, meaning that there is nothing to report; the others mean that
// the question itself failed, and callers treat that as doubt.
bool is_quiet(AxError e) { return e == AxError::NoValue || e == AxError::AttributeUnsupported; }

// Another application's pid of the focus: unknown when the read failed.
struct FocusOwner {
  std::optional<int> pid;
};

// Walks up from the element; false when the walk does not end cleanly (web content,
// a read error, too deep or too slow).
bool ancestors_end_cleanly(platform::Accessibility& ax, AxElement element) {
  const auto start = std::chrono::steady_clock::now();
  AxElement at = element;
  for (int step = 0; step < MAX_ANCESTORS; ++step) {
    // Checked before each step, so parents that answer slowly end the walk as unclean, though the
    // read in progress may overrun the limit.
    if (std::chrono::steady_clock::now() - start > ANCESTOR_WALK_LIMIT) return false;
    auto parent = ax.attribute(at, "AXParent");
    // A quiet error means that the top was reached, which is a clean end like an empty parent.
    if (!parent) return is_quiet(parent.error());
    const auto* p = std::get_if<AxElement>(&*parent);
    if (!p || !*p) return true;
    auto role = string_attribute(ax, *p, "AXRole");
    if (!role || !*role) return false;
    if (**role == "AXWindow" || **role == "AXApplication") return true;
    if (**role == "AXWebArea") return false;
    at = *p;
  }
  return false;
}

// A failed read counts as yes and a quiet error as no. A button without a settable value or a
// selection range, whose parents lead to an AXWindow, gives false; the same button inside an
// AXWebArea gives true.
bool can_take_text(platform::Accessibility& ax, AxElement element) {
  auto settable = ax.is_settable(element, "AXValue");
  if ((settable && *settable) || (!settable && !is_quiet(settable.error()))) return true;
  auto range = ax.attribute(element, "AXSelectedTextRange");
  if ((range && !std::holds_alternative<std::monostate>(*range)) || (!range && !is_quiet(range.error()))) return true;
  return !ancestors_end_cleanly(ax, element);
}

bool is_menu_strip(const platform::WindowInfo& w, const std::vector<double>& tops) {
  // Layer and height alone aren't enough: the top must lie within 1 of a display's top. With tops
  // 0 and -900, a window at -899.5 passes and one at 30 doesn't.
  if ((w.layer != 24 && w.layer != 25) || w.height > 50) return false;
  for (double top : tops) {
    if (std::fabs(w.top - top) <= 1.0) return true;
  }
  return false;
}

bool keys_may_go_elsewhere(const platform::Desktop& desktop, std::optional<int> focus_pid) {
  auto front = desktop.workspace.frontmost();
  auto windows = desktop.windows.on_screen_windows();
  // The focused element must belong to the frontmost application; an unknown pid or a failed
  // window list settles nothing, so the keys may go elsewhere.
  if (!windows || !front || !focus_pid || *focus_pid != front->pid) return true;
  const std::vector<double> tops = desktop.windows.display_tops();
  const int own = desktop.workspace.own_pid();
  for (const auto& w : *windows) {
    // Own windows, ordinary and lower layers, and layer 20 are ignored. One remaining window that
    // isn't a menu strip is enough for true.
    if (w.owner_pid == own || w.layer <= 0 || w.layer == 20) continue;
    if (is_menu_strip(w, tops)) continue;
    return true;
  }
  return false;
}

std::optional<int> pid_of(platform::Accessibility& ax, AxElement element) {
  auto pid = ax.pid(element);
  if (!pid) return std::nullopt;
  return *pid;
}

// Step A: nullopt means paste; otherwise the pid whose windows decide.
std::optional<FocusOwner> focused_plain_control(platform::Accessibility& ax) {
  if (!ax.trusted()) return std::nullopt;
  AxElement system = ax.system_wide();
  if (!system) return std::nullopt;
  ax.set_messaging_timeout(system, 0.1);
  auto focused = ax.attribute(system, "AXFocusedUIElement");
  // A quiet error goes on as if nothing had the focus, to be settled by the window check below.
  if (!focused && !is_quiet(focused.error())) return std::nullopt;
  const AxElement* element = focused ? std::get_if<AxElement>(&*focused) : nullptr;
  if (!element || !*element) {
    auto app = ax.attribute(system, "AXFocusedApplication");
    const AxElement* a = app ? std::get_if<AxElement>(&*app) : nullptr;
    if (!a || !*a) return std::nullopt;
    auto window = ax.attribute(*a, "AXFocusedWindow");
    // A focused window without a focused element may still hold a field that isn't reported, so it
    // means paste.
    if (window && !std::holds_alternative<std::monostate>(*window)) return std::nullopt;
    if (!window && !is_quiet(window.error())) return std::nullopt;
    return FocusOwner{pid_of(ax, *a)};
  }
  auto role = string_attribute(ax, *element, "AXRole");
  if (!role || !*role) return std::nullopt;
  if (std::find(PLAIN_CONTROL_ROLES.begin(), PLAIN_CONTROL_ROLES.end(), **role) == PLAIN_CONTROL_ROLES.end()) {
    return std::nullopt;
  }
  if (can_take_text(ax, *element)) return std::nullopt;
  return FocusOwner{pid_of(ax, *element)};
}

}  // namespace

bool text_focus_test(const platform::Desktop& desktop) {
  auto owner = focused_plain_control(desktop.accessibility);
  if (!owner) return true;
  if (keys_may_go_elsewhere(desktop, owner->pid)) {
    LOG_AX_INFO("no_text_field: keys may go to another window, pasting");
    return true;
  }
  return false;
}

}  // namespace delivery

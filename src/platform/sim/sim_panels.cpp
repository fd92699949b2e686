/*
 * Keeps an in-memory panel per label and answers the panel operations from it. make_panel comes
 * first: it copies size, position and visibility from the window with that label, and until then
 * the setters, frame and is_visible fail with NOT_FOUND. The setters all go through change, which
 * records the call, finds the panel and applies one small edit under the mutex. Reads return
 * copies, so a caller never holds a reference into the map.
 */
#include "platform/sim/sim_panels.hpp"

#include <fmt/format.h>

#include "utils/error_codes.hpp"

namespace platform::sim {

namespace {
// The shared NOT_FOUND answer for a label that make_panel has not registered.
PlatformError not_a_panel(const std::string& label) {
  return PlatformError{utils::NOT_FOUND, "no panel " + label};
}
}  // namespace

// Takes a snapshot of the window: later changes to the window's size, position or visibility do
// not reach the panel. An error from the recorder or an unknown window ends the call before the
// map is touched.
PResult<void> SimPanels::make_panel(const std::string& label) {
  if (auto error = recorder_.record("panels.make_panel", label)) return std::unexpected(*error);
  auto window = windows_.state(label);
  if (!window) return std::unexpected(PlatformError{utils::NOT_FOUND, "no window " + label});
  std::lock_guard lock(mutex_);
  SimPanelState panel;
  panel.frame.size = window->spec.size;
  auto main = screens_.main_display();
  // The top-left position can only be turned into a y-up frame with the height of the main
  // display. Without a requested position or a main display, the frame keeps its default origin
  // and takes just the window's size.
  if (window->spec.position && main) {
    panel.frame = from_top_left(Rect{*window->spec.position, window->spec.size}, main->frame.size.height);
  }
  panel.ordered_in = window->visible;
  // A second make_panel for the same label succeeds but keeps the existing panel, so levels,
  // frames and masks set earlier survive.
  panels_.try_emplace(label, panel);
  return {};
}

// The call is recorded before the lookup, so an operation on an unknown label still shows up in
// the record. The recorded argument is label, a space, then value: set_level("a", 3) gives "a 3",
// and an operation with an empty value, such as order_in, leaves a trailing space after the label.
PResult<void> SimPanels::change(const std::string& op, const std::string& label, const std::string& value,
                                const std::function<void(SimPanelState&)>& fn) {
  if (auto error = recorder_.record(op, label + " " + value)) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  auto it = panels_.find(label);
  if (it == panels_.end()) return std::unexpected(not_a_panel(label));
  // Runs with mutex_ held, and that mutex is not recursive, so fn must only edit the state it is
  // given and not call back into this object.
  fn(it->second);
  return {};
}

PResult<void> SimPanels::set_level(const std::string& label, int level) {
  return change("panels.set_level", label, std::to_string(level), [&](SimPanelState& p) { p.level = level; });
}

PResult<void> SimPanels::set_has_shadow(const std::string& label, bool shadow) {
  return change("panels.set_has_shadow", label, shadow ? "true" : "false",
                [&](SimPanelState& p) { p.has_shadow = shadow; });
}

PResult<void> SimPanels::set_style_mask(const std::string& label, std::uint64_t mask) {
  return change("panels.set_style_mask", label, std::to_string(mask), [&](SimPanelState& p) { p.style_mask = mask; });
}

PResult<void> SimPanels::set_collection_behaviour(const std::string& label, std::uint64_t behaviour) {
  return change("panels.set_collection_behaviour", label, std::to_string(behaviour),
                [&](SimPanelState& p) { p.collection_behaviour = behaviour; });
}

PResult<void> SimPanels::set_corner_radius(const std::string& label, double radius) {
  return change("panels.set_corner_radius", label, fmt::format("{}", radius),
                [&](SimPanelState& p) { p.corner_radius = radius; });
}

PResult<void> SimPanels::set_clear_background(const std::string& label) {
  return change("panels.set_clear_background", label, "", [&](SimPanelState& p) { p.clear_background = true; });
}

PResult<void> SimPanels::set_ignores_mouse(const std::string& label, bool ignores) {
  return change("panels.set_ignores_mouse", label, ignores ? "true" : "false",
                [&](SimPanelState& p) { p.ignores_mouse = ignores; });
}

// No region is recorded as "whole", while an empty list is recorded as an empty value, so the two
// stay distinct in the record as well as in the state.
PResult<void> SimPanels::set_input_region(const std::string& label, std::optional<std::vector<Rect>> region) {
  std::string value = "whole";
  if (region) {
    value.clear();
    for (const Rect& r : *region) {
      // The separator depends on value being empty, so it is left out before the first rectangle:
      // two rectangles read "x,y WxH x,y WxH".
      value += fmt::format("{}{},{} {}x{}", value.empty() ? "" : " ", r.origin.x, r.origin.y, r.size.width,
                           r.size.height);
    }
  }
  // The text is built before this point because the edit moves region into the panel.
  return change("panels.set_input_region", label, value,
                [&](SimPanelState& p) { p.input_region = std::move(region); });
}

PResult<void> SimPanels::set_sharing_type(const std::string& label, SharingType type) {
  return change("panels.set_sharing_type", label, std::to_string(static_cast<int>(type)),
                [&](SimPanelState& p) { p.sharing = type; });
}

PResult<Rect> SimPanels::frame(const std::string& label) const {
  if (auto error = recorder_.record("panels.frame", label)) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  auto it = panels_.find(label);
  if (it == panels_.end()) return std::unexpected(not_a_panel(label));
  return it->second.frame;
}

PResult<void> SimPanels::set_frame(const std::string& label, Rect frame) {
  return change("panels.set_frame", label,
                fmt::format("{},{} {}x{}", frame.origin.x, frame.origin.y, frame.size.width, frame.size.height),
                [&](SimPanelState& p) { p.frame = frame; });
}

PResult<void> SimPanels::order_in(const std::string& label) {
  return change("panels.order_in", label, "", [&](SimPanelState& p) { p.ordered_in = true; });
}

PResult<void> SimPanels::order_out(const std::string& label) {
  return change("panels.order_out", label, "", [&](SimPanelState& p) { p.ordered_in = false; });
}

// Unlike frame and is_visible, this is not recorded and cannot be made to fail by the recorder, so
// looking at a panel leaves the record unchanged.
std::optional<SimPanelState> SimPanels::state(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto it = panels_.find(label);
  if (it == panels_.end()) return std::nullopt;
  return it->second;
}

}  // namespace platform::sim

namespace platform::sim {

PResult<bool> SimPanels::is_visible(const std::string& label) const {
  if (auto error = recorder_.record("panels.is_visible", label)) return std::unexpected(*error);
  std::lock_guard lock(mutex_);
  auto it = panels_.find(label);
  if (it == panels_.end()) return std::unexpected(not_a_panel(label));
  return it->second.ordered_in;
}

// Replaces the origin and keeps the size, where set_frame replaces both.
PResult<void> SimPanels::set_origin(const std::string& label, Point origin) {
  return change("panels.set_origin", label, fmt::format("{},{}", origin.x, origin.y),
                [&](SimPanelState& p) { p.frame.origin = origin; });
}

}  // namespace platform::sim

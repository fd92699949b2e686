#pragma once
// Turns a web-view window into a floating, non-activating panel and configures it.
// Numbers are the window system's own (level 25 = status bar, style mask, collection
// behaviour).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/geometry.hpp"
#include "platform/platform_error.hpp"

namespace platform {

enum class SharingType { None = 0, ReadOnly = 1 };

// All calls: main thread.
class FloatingPanels {
 public:
  virtual ~FloatingPanels() = default;
  // The window never takes the keyboard focus nor activates the app from now on.
  [[nodiscard]] virtual PResult<void> make_panel(const std::string& label) = 0;
  [[nodiscard]] virtual PResult<void> set_level(const std::string& label, int level) = 0;
  [[nodiscard]] virtual PResult<void> set_has_shadow(const std::string& label, bool shadow) = 0;
  [[nodiscard]] virtual PResult<void> set_style_mask(const std::string& label, std::uint64_t mask) = 0;
  [[nodiscard]] virtual PResult<void> set_collection_behaviour(const std::string& label, std::uint64_t behaviour) = 0;
  [[nodiscard]] virtual PResult<void> set_corner_radius(const std::string& label, double radius) = 0;
  [[nodiscard]] virtual PResult<void> set_clear_background(const std::string& label) = 0;
  [[nodiscard]] virtual PResult<void> set_ignores_mouse(const std::string& label, bool ignores) = 0;
  // Where the panel takes the mouse while it does not ignore it: rectangles in points from
  // the window's top-left corner, y growing down; clicks elsewhere reach the window below, as
  // a transparent pixel lets them through on macOS. nullopt: the whole window again.
  [[nodiscard]] virtual PResult<void> set_input_region(const std::string& label,
                                                       std::optional<std::vector<Rect>> region) = 0;
  [[nodiscard]] virtual PResult<void> set_sharing_type(const std::string& label, SharingType type) = 0;
  [[nodiscard]] virtual PResult<Rect> frame(const std::string& label) const = 0;
  [[nodiscard]] virtual PResult<void> set_frame(const std::string& label, Rect frame) = 0;
  [[nodiscard]] virtual PResult<void> order_in(const std::string& label) = 0;
  [[nodiscard]] virtual PResult<void> order_out(const std::string& label) = 0;
  // The panel is ordered in (on screen).
  [[nodiscard]] virtual PResult<bool> is_visible(const std::string& label) const = 0;
  // Moves the frame's origin, keeping its size.
  [[nodiscard]] virtual PResult<void> set_origin(const std::string& label, Point origin) = 0;
};

}  // namespace platform

/*
 * Works out where the pet can walk on one display. layout picks the screen, widens its insets for
 * the Dock, sizes the pet's box and counts how many whole cells the box can move across and up.
 * Too few steps set no_room, and perimeter() is then empty. cell_origin turns a position on that
 * perimeter back into a rectangle on the screen.
 */
#include "roam/place/layout.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace roam::place {

namespace {

constexpr std::uint32_t FEWEST_STEPS = 8;
// Far beyond any display; keeps 2 × (across + up) within 32 bits.
constexpr double MOST_STEPS = 1 << 28;

struct Insets {
  double left = 0;
  double bottom = 0;
  double right = 0;
  double largest() const { return std::max({left, bottom, right}); }
};

// The top is left out here; layout works it out from the visible area and top_inset.
Insets insets_of(const Screen& s) {
  return {s.visible.x - s.frame.x, s.visible.y - s.frame.y, (s.frame.x + s.frame.w) - (s.visible.x + s.visible.w)};
}

// The display the Dock sits on, else the primary one, else the first.
const Screen& choose_screen(std::span<const Screen> screens) {
  const Screen* best = nullptr;
  // Intrusions below one point are ignored, and of two equal ones the later screen wins.
  double best_intrusion = 1;
  for (const Screen& s : screens) {
    double intrusion = insets_of(s).largest();
    if (intrusion >= best_intrusion) {
      best = &s;
      best_intrusion = intrusion;
    }
  }
  if (best) return *best;
  auto primary = std::find_if(screens.begin(), screens.end(),
                              [](const Screen& s) { return s.frame.x == 0 && s.frame.y == 0; });
  return primary != screens.end() ? *primary : screens.front();
}

// With tilesize 48, largesize 80 and magnification, extra is 32; auto-hiding raises the side to at
// least 64 first, so an inset of 0 becomes 96.
void clear_dock(Insets& insets, const DockPrefs& dock) {
  double extra = 0;
  if (dock.magnification) {
    extra = std::min(200.0, std::max(0.0, dock.largesize.value_or(dock.tilesize) - dock.tilesize));
  }
  double* side = dock.side == DockSide::Left ? &insets.left : dock.side == DockSide::Right ? &insets.right : &insets.bottom;
  if (dock.autohide) *side = std::max(*side, dock.tilesize + 16);
  *side += extra;
}

enum class Kind { Pixel, Cartoon, Realistic };

Kind kind_of(std::string_view character) {
  if (character.empty()) return Kind::Pixel;
  return character.starts_with("real-") ? Kind::Realistic : Kind::Cartoon;
}

void size_box(Layout& out, double s, std::string_view character, std::uint8_t size) {
  static constexpr std::array<double, 5> FACTORS{1.0, 1.25, 1.5, 2.0, 2.5};
  switch (kind_of(character)) {
    case Kind::Pixel:
      out.cell = static_cast<std::uint32_t>(s);
      out.size = 17;
      break;
    case Kind::Cartoon:
      // A scale of 5 gives 60 / 22, rounded to 3, and a box of 93; scales 3 and 4 both give 2.
      out.cell = static_cast<std::uint32_t>(std::max(2.0, std::round(s * 12 / 22)));
      out.size = 31;
      break;
    case Kind::Realistic:
      // Sizes above 4 use the last factor. Scale 3 with size 1 is 3.75, rounded to 4, for a box of
      // 124.
      out.cell = static_cast<std::uint32_t>(std::round(s * FACTORS[std::min<std::size_t>(size, 4)]));
      out.size = 31;
      break;
  }
  out.box = static_cast<double>(out.size) * out.cell;
}

}  // namespace

DockSide dock_side(std::optional<std::string_view> orientation) {
  if (orientation == "left") return DockSide::Left;
  if (orientation == "right") return DockSide::Right;
  return DockSide::Bottom;
}

std::optional<Perimeter> Layout::perimeter() const {
  if (no_room) return std::nullopt;
  return Perimeter{across, up};
}

Layout layout(std::span<const Screen> screens, const DockPrefs& dock, std::string_view character, std::uint8_t size) {
  Layout out;
  // Must come before choose_screen, which falls back to the first element.
  if (screens.empty()) {
    out.no_room = NoRoom::Small;
    return out;
  }
  const Screen& screen = choose_screen(screens);
  out.screen = screen.frame;
  Insets insets = insets_of(screen);
  // Without an intrusion on this display and without auto-hiding, the Dock is elsewhere.
  if (insets.largest() >= 1 || dock.autohide) clear_dock(insets, dock);

  const Rect& f = screen.frame;
  // Rounded inwards on every side, so the area never reaches past the insets.
  double left = std::ceil(f.x + insets.left);
  double bottom = std::ceil(f.y + insets.bottom);
  double right = std::floor(f.x + f.w - insets.right);
  double top = std::floor(std::min(screen.visible.y + screen.visible.h, f.y + f.h - std::max(screen.top_inset, 0.0)));
  double w = right - left;
  double h = top - bottom;
  out.origin_x = left;
  out.origin_y = bottom;

  // A free area 900 high and wider than that gives 3.75, floored to 3; from 1200 on it stays at 5.
  double s = std::clamp(std::floor(std::min(w, h) / 240), 3.0, 5.0);
  // clamp lets a NaN through, and size_box could not convert it to an integer.
  if (std::isnan(s)) s = 3;
  size_box(out, s, character, size);
  // The box comes off first because steps count moves of its corner: width 1440, box 51 and cell 3
  // leave 463 steps.
  double across = std::floor((w - out.box) / out.cell);
  double up = std::floor((h - out.box) / out.cell);
  // Written as "not at least" so that a NaN from a damaged screen record means no room.
  if (!(across >= FEWEST_STEPS && up >= FEWEST_STEPS && across <= MOST_STEPS && up <= MOST_STEPS)) {
    out.no_room = NoRoom::Small;
    return out;
  }
  out.across = static_cast<std::uint32_t>(across);
  out.up = static_cast<std::uint32_t>(up);
  return out;
}

Rect cell_origin(const Layout& layout, std::uint32_t pos) {
  Cell c = cell_of(Perimeter{layout.across, layout.up}, pos);
  return {layout.origin_x + static_cast<double>(layout.cell) * c.x, layout.origin_y + static_cast<double>(layout.cell) * c.y,
          layout.box, layout.box};
}

}  // namespace roam::place

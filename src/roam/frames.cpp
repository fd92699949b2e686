/*
 * Composes the pet's picture and window for one pass and writes the picture as JSON for the page.
 * compose_frame copies the brain's view into the render record, then places the window by the
 * first case that applies: a walk leg, a drag, or standing at a wall. A walk leaves a PetWalk in
 * the frame, and its step_at and origin_at later turn the time into window positions. Coordinates
 * are points with y growing upward, so a rectangle's upper edge is y + h.
 */
#include "roam/frames.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

#include <nlohmann/json.hpp>

#include "roam/pet_settings.hpp"

namespace roam {

namespace {

constexpr std::uint32_t PET_CELLS = 31;
constexpr std::uint32_t BUDDY_CELLS = 17;

const char* boolean(bool b) { return b ? "true" : "false"; }

// One cell along the wall in the walk's direction (y up).
Offset along(place::Edge edge, std::int32_t dir, double cell) {
  Offset out;
  // A positive `dir` goes counter-clockwise round the screen: right along the bottom, up the right
  // wall, left along the top, down the left wall. With dir -1 and cell 2, the right wall gives {0,
  // -2}.
  switch (edge) {
    case place::Edge::Bottom: out = {cell, 0}; break;
    case place::Edge::Right: out = {0, cell}; break;
    case place::Edge::Top: out = {-cell, 0}; break;
    case place::Edge::Left: out = {0, -cell}; break;
  }
  if (dir < 0) out = {-out.dx, -out.dy};
  return out;
}

// One cell away from the wall.
Offset away(place::Edge edge, double cell) {
  switch (edge) {
    case place::Edge::Bottom: return {0, cell};
    case place::Edge::Right: return {-cell, 0};
    case place::Edge::Top: return {0, -cell};
    case place::Edge::Left: return {cell, 0};
  }
  return {};
}

// The smallest rectangle holding both: {100, 0, 62, 62} and {100, 62, 600, 40} give {100, 0, 600,
// 102}.
place::Rect union_of(const place::Rect& a, const place::Rect& b) {
  const double x = std::min(a.x, b.x);
  const double y = std::min(a.y, b.y);
  return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

bool right_of_centre(const place::Rect& box, const place::Rect& screen) {
  // A box exactly in the centre counts as left.
  return box.x + box.w / 2 > screen.x + screen.w / 2;
}

// The corner of a standing box and, with the bubble, the window holding both.
std::pair<place::Corner, place::Rect> by_wall(const place::Rect& box, place::Edge edge, const place::Rect& screen,
                                             bool bubble) {
  const double side = box.w;
  place::Corner corner;
  place::Rect b{0, 0, BUBBLE_W, BUBBLE_H};
  switch (edge) {
    case place::Edge::Bottom:
    case place::Edge::Top:
      corner.right = right_of_centre(box, screen);
      // The bubble lines up with the box's outer side and extends towards the middle of the
      // screen. On the right half, a box at x 1800 with side 62 puts it at 1262, so both end at
      // 1862.
      b.x = corner.right ? box.x + side - BUBBLE_W : box.x;
      corner.top = edge == place::Edge::Top;
      b.y = corner.top ? box.y - BUBBLE_H : box.y + side;
      break;
    case place::Edge::Right:
    case place::Edge::Left:
      corner.right = edge == place::Edge::Right;
      b.x = corner.right ? box.x - BUBBLE_W : box.x + side;
      // Centred on the box's height. A box lower than the bubble gives a negative offset: side 31
      // gives -4.5, floored to -5, so the bubble starts 5 points below the box.
      b.y = box.y + std::floor((side - BUBBLE_H) / 2);
      break;
  }
  return {corner, bubble ? union_of(box, b) : box};
}

}  // namespace

std::string to_json(const PetRoamRender& r) {
  std::string out;
  out.reserve(320);
  // The pose, flag and edge names are written between quotes as they are. Character and style are
  // free text from the settings, so they go through the JSON library, which escapes them and
  // replaces invalid UTF-8 instead of throwing. The text stops after "bubble": and the branch
  // below supplies the value.
  fmt::format_to(std::back_inserter(out),
                 R"({{"visible":{},"pose":"{}","seq":{},"flip":{},"flag":{},"calm":{},"heart":{},"cell":{},"hop":{},)"
                 R"("size":{},"edge":"{}","corner":{{"right":{},"top":{}}},"character":{},"style":{},"aura":{},"bubble":)",
                 boolean(r.visible), brain::wire_name(r.pose), r.seq, boolean(r.flip),
                 r.flag ? fmt::format("\"{}\"", brain::wire_name(*r.flag)) : std::string("null"), boolean(r.calm),
                 boolean(r.heart), r.cell, r.hop, r.size, place::wire_name(r.edge), boolean(r.corner.right),
                 boolean(r.corner.top), nlohmann::json(r.character).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace),
                 nlohmann::json(r.style).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace), r.aura);
  if (r.bubble) {
    fmt::format_to(std::back_inserter(out), R"({{"w":{},"h":{}}})", r.bubble->w, r.bubble->h);
  } else {
    out += "null";
  }
  fmt::format_to(std::back_inserter(out), R"(,"shuffle":{},"step_ms":{}}})", boolean(r.shuffle), r.step_ms);
  return out;
}

std::uint32_t PetWalk::step_at(utils::Clock::Instant now) const {
  if (now <= start) return 0;
  // At least 1 ms, so a zero step length cannot divide by zero. With 167 ms steps, 400 ms after
  // the start is step 2.
  const auto len = std::max<utils::Clock::Duration>(step_len, std::chrono::milliseconds(1));
  const auto n = (now - start) / len;
  // Capped while still 64 bits wide, so a very long delay cannot wrap when narrowed.
  return static_cast<std::uint32_t>(std::min<std::int64_t>(n, steps));
}

std::pair<double, double> PetWalk::origin_at(std::uint32_t n) const {
  // Computed from the leg's origin and not from the previous position, so skipped steps leave no
  // error behind.
  double x = from_origin.x + n * step_delta.dx;
  double y = from_origin.y + n * step_delta.dy;
  // The last step never hops, so the leg ends on the wall: with 3 steps, step 1 is raised and step
  // 3 is not.
  if (n % 2 == 1 && n < steps) {
    x += hop_delta.dx;
    y += hop_delta.dy;
  }
  return {x, y};
}

std::uint8_t aura_of(std::optional<std::uint64_t> level) {
  if (!level || *level < 2) return 0;
  // Level 2 gives 1, 4 gives 2, 8 gives 3 and 100 gives 6, capped to 3. Level 0 must be caught
  // above: its bit width of 0 would make -1, which is 255 in this type.
  return static_cast<std::uint8_t>(std::min<int>(std::bit_width(*level) - 1, 3));
}

std::pair<PetFrame, PetGeometry::Value> compose_frame(const FrameInputs& in) {
  const brain::View& v = in.view;
  PetFrame frame;
  PetRoamRender& r = frame.render;
  const bool room = in.layout && !in.layout->no_room;
  r.visible = room && v.shown && in.have_screens;
  r.pose = v.pose;
  r.seq = v.seq;
  r.flip = v.flip;
  r.flag = v.flag;
  r.calm = v.calm;
  r.heart = v.heart;
  r.edge = v.edge;
  if (v.bubble) r.bubble = PetBubble{};
  r.size = in.settings.character.empty() ? BUDDY_CELLS : PET_CELLS;
  r.character = in.settings.character;
  r.style = in.settings.style;
  r.aura = aura_of(in.level);
  // Realistic breeds draw their own hop.
  const bool real = is_real_character(in.settings.character);
  // Without a usable layout the record still carries the view's state, but invisible; the window
  // stays all zeros and the geometry says not still.
  if (!room) {
    r.cell = 2;
    r.hop = 0;
    return {frame, {}};
  }
  const place::Layout& layout = *in.layout;
  r.cell = layout.cell;
  r.hop = real ? 0 : layout.cell;
  const double side = layout.box;
  place::Rect window;
  if (v.walk && v.leg) {
    const place::Leg& leg = *v.leg;
    PetWalk walk;
    walk.tag = v.walk->start;
    // Every leg counts from the walk's own start, so the legs share one clock and one tag. A leg
    // with t = 6 is due 1002 ms after it.
    walk.start = walk.tag + leg.t * std::chrono::milliseconds(STEP_MS);
    walk.first_tick = leg.t;
    walk.steps = leg.n;
    walk.turn = leg.turn;
    walk.from_origin = place::cell_origin(layout, leg.from);
    const double cell = layout.cell;
    // A turn keeps a zero step_delta: its steps pass without moving the window along the wall.
    if (!leg.turn) walk.step_delta = along(leg.edge, v.walk->dir, cell);
    if (!v.calm && !real) walk.hop_delta = away(leg.edge, cell);
    // The leg's wall replaces the view's, which was copied above.
    r.edge = leg.edge;
    r.shuffle = leg.turn;
    window = {walk.from_origin.x, walk.from_origin.y, side, side};
    frame.walk = walk;
  } else if (in.drag_origin) {
    const place::Rect& s = layout.screen;
    // The inner max keeps the upper bound from falling below the lower one on a screen smaller
    // than the box, which std::clamp does not allow. BUBBLE_H is set aside even when no bubble
    // shows: on a screen 800 high from y 0, a box of side 62 stops at y 698.
    place::Rect box{std::clamp(in.drag_origin->x, s.x, std::max(s.x, s.x + s.w - side)),
                    std::clamp(in.drag_origin->y, s.y, std::max(s.y, s.y + s.h - side - BUBBLE_H)), side, side};
    *in.drag_origin = box;
    r.edge = place::Edge::Bottom;
    r.corner = {right_of_centre(box, s), false};
    window = box;
    // While the pet is held the window is the bare box, without bubble or heart; after release the
    // bubble may stand above it.
    if (in.drag_open) {
      r.bubble.reset();
      r.heart = false;
    } else if (r.bubble) {
      place::Rect b{r.corner.right ? box.x + side - BUBBLE_W : box.x, box.y + side, BUBBLE_W, BUBBLE_H};
      window = union_of(box, b);
    }
  } else {
    place::Rect box = place::cell_origin(layout, v.pos);
    box.w = box.h = side;
    // The corner is needed with or without a bubble; the flag only decides whether the window
    // grows to hold one.
    auto [corner, w] = by_wall(box, v.edge, layout.screen, r.bubble.has_value());
    r.corner = corner;
    window = w;
  }
  frame.x = window.x;
  frame.y = window.y;
  frame.w = window.w;
  frame.h = window.h;
  // The pose is tested besides frame.walk because the two come from separate fields of the view.
  const bool still = r.visible && !frame.walk && r.pose != brain::Pose::Walk && r.pose != brain::Pose::Sleep;
  return {frame, {still, window}};
}

}  // namespace roam

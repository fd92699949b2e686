#pragma once
// What the pet shows and where its window stands: the render record the overlay page
// draws, the frame the pet thread hands to the main thread, and the two small records
// the main thread and the pet thread share about it (the walk reached, the still window
// the mouse look aims from).
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "platform/subscription.hpp"
#include "roam/brain/types.hpp"
#include "roam/brain/view.hpp"
#include "roam/place/edge.hpp"
#include "roam/place/layout.hpp"
#include "settings/nested.hpp"
#include "utils/clock.hpp"

namespace roam {

// The action bubble's size in points.
struct PetBubble {
  std::uint32_t w = 600;
  std::uint32_t h = 40;
  bool operator==(const PetBubble&) const = default;
};

inline constexpr double BUBBLE_W = 600;
inline constexpr double BUBBLE_H = 40;
inline constexpr std::uint32_t STEP_MS = 167;

struct PetRoamRender {
  bool visible = false;
  brain::Pose pose = brain::Pose::Sit;
  std::uint32_t seq = 0;
  bool flip = false;
  std::optional<brain::Flag> flag;
  bool calm = false;
  bool heart = false;
  std::uint32_t cell = 2;
  std::uint32_t hop = 0;
  std::uint32_t size = 17;
  place::Edge edge = place::Edge::Bottom;
  place::Corner corner;
  std::string character;
  std::string style;
  std::uint8_t aura = 0;
  std::optional<PetBubble> bubble;
  bool shuffle = false;
  std::uint32_t step_ms = STEP_MS;
  bool operator==(const PetRoamRender&) const = default;
};

// The event payload: the keys in the record's order.
std::string to_json(const PetRoamRender& render);

struct Offset {
  double dx = 0;
  double dy = 0;
  bool operator==(const Offset&) const = default;
};

// One leg of a walk as the window performs it.
struct PetWalk {
  utils::Clock::Instant tag;    // the walk's start; names the walk
  utils::Clock::Instant start;  // when step 0 of this leg is due
  utils::Clock::Duration step_len = std::chrono::milliseconds(STEP_MS);
  place::Rect from_origin;  // the window at step 0 (only x, y count)
  Offset step_delta;
  Offset hop_delta;  // added on odd steps but the last
  std::uint32_t steps = 0;
  std::uint32_t first_tick = 0;
  bool turn = false;
  bool operator==(const PetWalk&) const = default;

  // The step the walk has reached at `now`: elapsed whole steps, 0 before the start,
  // at most `steps`. Late ticks skip steps instead of slowing the walk.
  std::uint32_t step_at(utils::Clock::Instant now) const;
  // The window origin at step n.
  std::pair<double, double> origin_at(std::uint32_t n) const;
  // The walk tick reached at step n.
  std::uint32_t tick_at(std::uint32_t n) const { return first_tick + n + (n == 0 && turn ? 1 : 0); }
};

struct PetFrame {
  PetRoamRender render;
  std::optional<PetWalk> walk;
  double x = 0;  // window origin, y-up points
  double y = 0;
  double w = 0;
  double h = 0;
  bool emit = false;  // the record differs from the last one the page got

  // Same picture and window (the emit flag aside).
  bool same(const PetFrame& other) const {
    return render == other.render && walk == other.walk && x == other.x && y == other.y && w == other.w &&
           h == other.h;
  }
};

// WalkProgress: written by each applied walk step on the main thread, taken by the pet
// thread when a recording starts.
class WalkProgress {
 public:
  void write(utils::Clock::Instant tag, std::uint32_t tick) {
    std::lock_guard lock(mutex_);
    tag_ = tag;
    tick_ = tick;
  }
  // The walk and the tick it reached; empty afterwards.
  std::optional<std::pair<utils::Clock::Instant, std::uint32_t>> take() {
    std::lock_guard lock(mutex_);
    if (!tag_) return std::nullopt;
    return std::pair{*std::exchange(tag_, std::nullopt), tick_};
  }

 private:
  std::mutex mutex_;
  std::optional<utils::Clock::Instant> tag_;
  std::uint32_t tick_ = 0;
};

// PetGeometry: the composed window and whether the pet stands still in it; the mouse
// handler only tries the lock, so a click never waits for the pet thread.
class PetGeometry {
 public:
  struct Value {
    bool still = false;
    place::Rect frame;
  };
  void store(Value value) {
    std::lock_guard lock(mutex_);
    value_ = value;
  }
  std::optional<Value> try_read() {
    std::unique_lock lock(mutex_, std::try_to_lock);
    if (!lock.owns_lock()) return std::nullopt;
    return value_;
  }

 private:
  std::mutex mutex_;
  Value value_;
};

// WALK_TIMER: the running walk timer, at most one. Main thread only.
class WalkTimer {
 public:
  void set(platform::Subscription timer) { timer_ = std::move(timer); }
  void stop() { timer_.reset(); }

 private:
  platform::Subscription timer_;
};

// What one frame is composed from, as the pet thread holds it.
struct FrameInputs {
  const brain::View& view;
  const std::optional<place::Layout>& layout;
  const settings::PetRoamSettings& settings;
  std::optional<std::uint64_t> level;  // the garden level
  bool have_screens = false;
  bool drag_open = false;                   // the user still holds the pet
  std::optional<place::Rect>& drag_origin;  // clamped in place
};

// The frame for this pass, without its emit flag, and the geometry the mouse look uses.
std::pair<PetFrame, PetGeometry::Value> compose_frame(const FrameInputs& in);

// 0 below level 2, else floor(log2 level) up to 3.
std::uint8_t aura_of(std::optional<std::uint64_t> level);

}  // namespace roam
